// Drops on the page: dragged text is the editor's, dragged files are the application's. The
// application takes no files yet, so the page refuses them rather than let the editor read a
// dropped file in as text, or paste its path.

/// Whether a drag carries files: from the file manager, or an image dragged out of a browser.
export function carriesFiles(dataTransfer) {
  return Array.from(dataTransfer?.types ?? []).includes('Files');
}

/// Whether a dropped URI list names a file on this computer: the sidebar and some file managers
/// drag files as `file:` addresses with their paths as the plain text. Readable only at the drop.
export function namesLocalFiles(dataTransfer) {
  if (!Array.from(dataTransfer?.types ?? []).includes('text/uri-list')) return false;
  return dataTransfer
    .getData('text/uri-list')
    .split(/\r?\n/)
    .some((line) => /^file:/i.test(line.trim()));
}

/// Refuses file drags anywhere on `target`, before the editor sees them.
export function refuseFileDrops(target) {
  for (const type of ['dragenter', 'dragover', 'drop']) {
    target.addEventListener(
      type,
      (event) => {
        const files =
          carriesFiles(event.dataTransfer) || (type === 'drop' && namesLocalFiles(event.dataTransfer));
        if (!files) return;
        event.preventDefault();
        event.stopPropagation();
        event.dataTransfer.dropEffect = 'none';
      },
      true,
    );
  }
}
