// The exports load on the first export only (the page bundle keeps this import external).
import { ok } from './bridge.js';
import { FromPage, ToPage } from './kinds.js';
import { loadRender } from './rendering.js';
import { loadSanitize } from './sanitizing.js';
import { pageThemes } from './themes.js';

let loading = null;

/// The export module, loading it on the first call.
export function loadExport() {
  loading ??= import('./export.js');
  return loading;
}

/// The page's handlers of the exports: the note as one HTML document, and rich text and Word
/// documents written from such a document.
export function exportHandlers(editor) {
  return {
    async [ToPage.exportRender](p) {
      const [exporting, render, { sanitizeHtml, sanitizeSvg }] = await Promise.all([loadExport(), loadRender(), loadSanitize()]);
      const { flags, math, drawings } = editor.renderOptions();
      const resolveWikis = (names) => editor.post(FromPage.wikiResolve, { names }).then((body) => body?.result?.refs);
      const page = { render, sanitizeHtml, sanitizeSvg, flags, math, drawings, themes: pageThemes, resolveWikis };
      return ok(await exporting.renderDocument(editor.doc().toString(), p, page));
    },

    async [ToPage.exportRtf](p) {
      return ok(await (await loadExport()).writeRtf(p));
    },

    async [ToPage.exportDocx](p) {
      return ok(await (await loadExport()).writeDocx(p));
    },
  };
}
