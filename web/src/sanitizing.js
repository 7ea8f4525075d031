// DOMPurify loads after the first paint, with the renderer for copies, or when a drawing first
// needs it (the page bundle keeps this import external): nothing the first paint shows passes it.

let loaded = null;
let loading = null;

/// The sanitizer module, loading it on the first call.
export function loadSanitize() {
  loading ??= import('./sanitize.js').then((module) => {
    loaded = module;
    return module;
  });
  return loading;
}

/// The sanitizer module if it has loaded, else null.
export function sanitizeNow() {
  return loaded;
}
