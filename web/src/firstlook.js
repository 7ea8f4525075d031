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
    applyAppearance(p.settings?.appearance ?? {});
  } catch {
    // The editor shows its own look when it starts.
  }
}
