// Drops on the page: dragged text is the editor's, dragged files are the application's. The
// application takes no files yet, so the page refuses them rather than let the editor read a
// dropped file in as text.

/// Whether a drag carries files: from the file manager, or an image dragged out of a browser.
export function carriesFiles(dataTransfer) {
  return Array.from(dataTransfer?.types ?? []).includes('Files');
}

/// Refuses file drags anywhere on `target`, before the editor sees them.
export function refuseFileDrops(target) {
  for (const type of ['dragenter', 'dragover', 'drop']) {
    target.addEventListener(
      type,
      (event) => {
        if (!carriesFiles(event.dataTransfer)) return;
        event.preventDefault();
        event.stopPropagation();
        event.dataTransfer.dropEffect = 'none';
      },
      true,
    );
  }
}
