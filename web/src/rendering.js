// markdown-it and its tables make up a fifth of the page's script, and only copies need them:
// they load on their own after the first paint (the page bundle keeps this import external).

let loaded = null;
let loading = null;

/// The renderer module, loading it on the first call.
export function loadRender() {
  loading ??= import('./render.js').then((module) => {
    loaded = module;
    return module;
  });
  return loading;
}

/// Whether the renderer module has been asked for.
export function renderAsked() {
  return loading !== null;
}

/// The renderer module if it has loaded, else null.
export function renderNow() {
  return loaded;
}
