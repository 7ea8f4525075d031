// Themes on the page: the merge over built-ins, colours and fonts, user themes with their last
// good objects, presets, and the themes shown for the light and the dark appearance.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import test from 'node:test';
import { cssColor, fontOverride, indents, merge, properties, SYSTEM_COLORS, themeCss, ThemeStore } from '../src/themes.js';

const folder = new URL('../../resources/themes/', import.meta.url);
const builtIns = readdirSync(folder).filter((n) => n.endsWith('.json')).map((n) => JSON.parse(readFileSync(new URL(n, folder), 'utf8')));

test('the built-in files are all themes with the ids the application offers', () => {
  const store = new ThemeStore(builtIns);
  const ids = ['system', 'newyork', 'classic', 'github', 'jetbrains', 'folio', 'linen', 'platen', 'contrast', 'fjord', 'lilac'];
  assert.deepEqual(store.builtIns.map((t) => t.id).sort(), [...ids].sort());
  for (const theme of builtIns) {
    for (const dark of [false, true]) {
      const p = properties(theme, dark);
      assert.ok(p['--tovra-page'], `${theme.id} has a page colour`);
      assert.ok(p['--tovra-ink'], `${theme.id} has an ink`);
    }
  }
});

test('the system colours are the application\'s', () => {
  // The native table, read from its source: name, then light and dark as rgb(r, g, b[, alpha]).
  const native = readFileSync(new URL('../../Tovra/themes/ThemeColors.cpp', import.meta.url), 'utf8');
  const rows = [...native.matchAll(/\{"(\w+)", \{rgb\(([^)]*)\), rgb\(([^)]*)\)\}\}/g)];
  assert.equal(rows.length, 16);
  const css = (args) => {
    const [r, g, b, a] = args.split(',').map((s) => Number(s.trim()));
    return a === undefined ? `#${[r, g, b].map((n) => n.toString(16).padStart(2, '0')).join('')}` : `rgba(${r}, ${g}, ${b}, ${a})`;
  };
  for (const [, name, light, dark] of rows) assert.deepEqual(SYSTEM_COLORS[name], [css(light), css(dark)], name);
});

test('colour specs, fonts and indents', () => {
  const cases = [
    ['system:accent', false, '#3584e4'], ['system:textBackground', true, '#1e1e1e'], ['system:Accent', false, null],
    ['#0d1117', true, '#0d1117'], ['#fff', false, '#fff'], ['red; x: y', false, null], [3, false, null], [undefined, false, null],
  ];
  for (const [spec, dark, want] of cases) assert.equal(cssColor(spec, dark), want, String(spec));
  assert.equal(fontOverride('serif'), 'serif');
  assert.equal(fontOverride('mono'), 'monospace');
  assert.equal(fontOverride('system'), 'system-ui, sans-serif');
  assert.equal(fontOverride('theme'), null);
  assert.equal(fontOverride('Fira "Sans'), '"Fira \\"Sans", var(--tovra-theme-font)');
  assert.equal(fontOverride('A\n}\\<'), '"A\\a }\\\\\\3c ", var(--tovra-theme-font)');
  for (const [indent, want] of [['0', false], [' 0em ', false], ['+0%', false], ['1.5em', true], [2, false]])
    assert.equal(indents({ paragraph: { firstLineIndent: indent } }), want, String(indent));
  // A zero indent leaves the page's own indent for paragraphs indented by the settings.
  for (const [indent, want] of [['0', undefined], ['0px', undefined], ['1.5em', '1.5em']])
    assert.equal(properties({ paragraph: { firstLineIndent: indent } }, false)['--tovra-indent'], want, indent);
});

test('a dark heading ink serves every level without its own, and system names follow the appearance', () => {
  const theme = { id: 't', page: { background: 'system:textBackground' }, typography: { body: {} },
    headings: { ink: ['#111111', '#222222'] }, dark: { 'headings.ink.0': '#eeeeee' } };
  assert.equal(properties(theme, false)['--tovra-h2-ink'], '#222222');
  assert.equal(properties(theme, true)['--tovra-h2-ink'], '#eeeeee');
  assert.equal(properties(theme, true)['--tovra-page'], '#1e1e1e');
  assert.match(themeCss(theme, theme), /@media \(prefers-color-scheme: dark\) \{\n:root \{\n  --tovra-page: #1e1e1e;/);
});

test('families the machine lacks leave the shown stacks, never the exported ones, and never all of a stack', () => {
  const theme = { id: 't', page: {}, typography: { body: { families: ['system-ui', 'Cantarell', 'Noto Sans', 'sans-serif'] },
    headings: [{ families: ['Charter', 'Georgia'] }], code: { families: ['JetBrains Mono', 'DejaVu Sans Mono', 'monospace'] } } };
  const absent = new Set(['Cantarell', 'Noto Sans', 'JetBrains Mono', 'Charter', 'Georgia']);
  const cases = [
    ['--tovra-theme-font', 'system-ui, sans-serif'],
    ['--tovra-mono', '"DejaVu Sans Mono", monospace'],
    // Every name absent: the stack stays whole rather than falling to the page's default.
    ['--tovra-heading-font', '"Charter", "Georgia"'],
  ];
  const shown = properties(theme, false, absent);
  for (const [name, want] of cases) assert.equal(shown[name], want, name);
  assert.equal(properties(theme, false)['--tovra-theme-font'], 'system-ui, "Cantarell", "Noto Sans", sans-serif');
  assert.match(themeCss(theme, theme, absent), /--tovra-mono: "DejaVu Sans Mono", monospace;[^]*--tovra-mono: "DejaVu Sans Mono", monospace;/);
});

test('user themes merge over their built-in; a broken file keeps its last good object', () => {
  const store = new ThemeStore(builtIns);
  const mine = { $file: 'mine.json', $rev: 1, id: 'mine', extends: 'github', dark: { 'page.background': '#101010' } };
  let answer = store.takeUser({ themes: [mine], css: 'p { }', lastGood: [] });
  assert.deepEqual(answer, { loaded: ['mine'], files: ['mine.json'], errors: [], taken: [mine] });
  const shown = store.find('mine');
  assert.equal(shown.page.background, '#ffffff');
  assert.equal(shown.dark['page.background'], '#101010');
  assert.equal(shown.dark['link.ink'], store.find('github').dark['link.ink']);
  assert.equal(store.css, 'p { }');

  const broken = { $file: 'mine.json', $rev: 2, id: 'mine', extends: 'nothing' };
  const lone = { $file: 'lone.json', $rev: 2, id: 'lone' };
  answer = store.takeUser({ themes: [broken, lone], css: '', lastGood: [mine] });
  assert.deepEqual(answer.errors, [{ file: 'mine.json', error: 'missing page' }, { file: 'lone.json', error: 'missing page' }]);
  assert.deepEqual(answer.taken, [mine]);
  assert.deepEqual(answer.files, ['mine.json']);
  assert.equal(store.find('mine').page.background, '#ffffff');
  assert.equal(store.find('lone'), null);
  assert.deepEqual(merge({ a: { b: 1, c: [1, 2] } }, { a: { c: [3] }, d: null }), { a: { b: 1, c: [3] }, d: null });
});

test('presets replace built-ins by id; anything but a list of objects is refused', () => {
  const store = new ThemeStore(builtIns);
  const preset = { ...store.find('github'), page: { background: '#123456' } };
  assert.deepEqual(store.takePresets([[preset]]), {});
  assert.equal(store.find('github').page.background, '#123456');
  for (const bad of [null, {}, [1], [[preset, 'x']]]) assert.ok(store.takePresets(bad).error, JSON.stringify(bad));
  assert.equal(store.find('github').page.background, '#123456', 'a refused list leaves the presets in force');
});

test('the themes shown: themeDark in dark, an unknown id falling back', () => {
  const store = new ThemeStore(builtIns);
  const ids = (a) => { const s = store.shown(a); return [s.light.id, s.dark.id]; };
  assert.deepEqual(ids({ theme: 'github', themeDark: '' }), ['github', 'github']);
  assert.deepEqual(ids({ theme: 'github', themeDark: 'fjord' }), ['github', 'fjord']);
  assert.deepEqual(ids({ theme: 'github', themeDark: 'gone' }), ['github', 'github']);
  assert.deepEqual(ids({ theme: 'gone' }), ['system', 'system']);
});
