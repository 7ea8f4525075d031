// The exports load on the first export only (the page bundle keeps this import external).

let loading = null;

/// The export module, loading it on the first call.
export function loadExport() {
  loading ??= import('./export.js');
  return loading;
}
