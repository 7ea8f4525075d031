// The look of a page served with its first screen, applied before that screen paints and long
// before the editor's script runs: the themes and appearance settings the served attachment
// names, put in place by the same code the editor uses, which later puts back the same.
import { applyAppearance, pageThemes } from './themes.js';
import builtInThemes from 'tovra:themes';

const served = document.getElementById('attachment');
if (served && document.querySelector('#editor > .tovra-first')) {
  try {
    const p = JSON.parse(served.textContent).payload ?? {};
    pageThemes.init(builtInThemes);
    pageThemes.store.takeUser(p.userThemes);
    document.documentElement.lang = typeof p.language === 'string' && p.language ? p.language : 'en';
    const appearance = p.settings?.appearance ?? {};
    applyAppearance(appearance);
    // Paragraphs after a blank line, indented as the editor's live mode indents them.
    const indent = typeof appearance.indentFirstLine === 'boolean' ? appearance.indentFirstLine : pageThemes.indents();
    if (indent && p.mode !== 'source') {
      const lines = [...document.querySelectorAll('#editor > .tovra-first .cm-line')];
      lines.forEach((line, i) => {
        if (i > 0 && line.textContent.trim() && !line.classList.contains('cm-live-h') && !lines[i - 1].textContent.trim()) {
          line.classList.add('cm-live-indent');
        }
      });
    }
  } catch {
    // The editor shows its own look when it starts.
  }
}
