// The HTML language and the CSS and JavaScript inside it make up a quarter of the page's script,
// and their parse tables cost time when the script runs: the page paints with Markdown alone and
// takes them after its first paint. The module reads the page's editor packages from `pageShared`
// (a virtual module build.mjs makes), as facets, node props and highlight tags compare by identity.
import { PAGE_SHARED, pageShared } from 'tovra:page-shared';

let loading = null;

/// Loads the HTML language once and hands it to `use`.
export function loadHtmlTags(use) {
  loading ??= (() => {
    globalThis[PAGE_SHARED] = pageShared;
    return import('./html.js').then((module) => use(module.htmlTags));
  })();
  return loading;
}
