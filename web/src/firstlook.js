// The look of a page served with its first screen, applied before that screen paints and long
// before the editor's script runs: the themes and appearance settings the served attachment
// names, put in place by the same code the editor uses, which later puts back the same.
import { applyAppearance, pageThemes } from './themes.js';
import builtInThemes from 'tovra:themes';

const startMs = Date.now();
const served = document.getElementById('attachment');
if (served && document.querySelector('#editor > .tovra-first')) {
  try {
    const p = JSON.parse(served.textContent).payload ?? {};
    pageThemes.init(builtInThemes);
    pageThemes.store.takeUser(p.userThemes);
    pageThemes.takeAbsentFonts(p.absentFonts);
    document.documentElement.lang = typeof p.language === 'string' && p.language ? p.language : 'en';
    const appearance = p.settings?.appearance ?? {};
    applyAppearance(appearance);
    // Paragraphs after a blank line (the screen marks their first lines), indented as the
    // editor's live mode indents them.
    const indent = typeof appearance.indentFirstLine === 'boolean' ? appearance.indentFirstLine : pageThemes.indents();
    if (indent && p.mode !== 'source') {
      for (const line of document.querySelectorAll('#editor > .tovra-first .tovra-first-para')) line.classList.add('cm-live-indent');
    }
  } catch {
    // The editor shows its own look when it starts.
  }
}
// For the launch trace: the first screen's paint report carries it.
const timing = performance.timing;
globalThis.tovraFirstLook = { receivedMs: timing.responseEnd, parsedMs: timing.domInteractive, startMs, endMs: Date.now() };
