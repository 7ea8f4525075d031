// Builds the editor page into a folder of its own:
//
//   node build.mjs OUTDIR
//
// OUTDIR receives index.html with the page's style sheet in it and editor.js (the page and
// everything it imports, bundled), first-look.js (what puts the page's look in place before its
// served first screen paints), the renderer for copies, the HTML language and the exports the
// page loads later (render.js, html.js, export.js, links.js, linkrewrite.js, proposals.js,
// sanitize.js), the page's workers (math-worker.js, find-worker.js, backlinks-worker.js), the
// diagram page with Mermaid (diagram.html, mermaid.js), the page's strings, the theme import's
// conversion script (theme-import.js), and the previewer's renderer and style sheet (ql.js,
// ql.css). Whatever else OUTDIR held is removed.
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] ? resolve(process.argv[2]) : null;

function fail(message) {
  console.error(`build.mjs: ${message}`);
  process.exit(1);
}

if (!out) fail('usage: node build.mjs OUTDIR');
if (!relative(out, here).startsWith('..') && relative(out, here) !== '') fail(`${out} holds the page's sources`);
if (!relative(here, out).startsWith('..')) fail(`${out} lies inside the page's sources`);

// The packages must be the ones the lock file names.
const installed = join(here, 'node_modules', '.package-lock.json');
if (!existsSync(installed) || statSync(installed).mtimeMs < statSync(join(here, 'package-lock.json')).mtimeMs) {
  fail('web/node_modules is missing or older than web/package-lock.json: run scripts/install-deps.sh');
}
const esbuild = await import('esbuild');

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'strings'), { recursive: true });

// Each entry is one self-contained script: the page, what puts its look in place for a first
// screen served with it, its three workers, the diagram page's
// Mermaid, which the previewer inlines, the previewer's renderer, and the modules the page
// imports after its first paint or on first use (and so leaves out of its own script): the
// renderer for copies, the HTML language, the emoji shortcodes, the exports, the link engine of
// the document jobs, the reviews and AI proposals, and DOMPurify.
const entries = {
  editor: 'src/main.js',
  'first-look': 'src/firstlook.js',
  'math-worker': 'src/math-worker.js',
  'find-worker': 'src/find-worker.js',
  'backlinks-worker': 'src/backlinks-worker.js',
  mermaid: 'src/mermaid.js',
  render: 'src/render.js',
  html: 'src/html.js',
  emojis: 'src/emojis.js',
  ql: 'src/ql.js',
  export: 'src/export.js',
  links: 'src/links.js',
  linkrewrite: 'src/linkrewrite.js',
  'theme-import': 'src/theme-import.js',
  proposals: 'src/proposals.js',
  sanitize: 'src/sanitize.js',
};
const modules = new Set(['render', 'html', 'emojis', 'export', 'links', 'linkrewrite', 'proposals', 'sanitize']);

// The HTML language and the proposals must use the page's own editor packages: their facets,
// node props and highlight tags compare by identity, so a second copy would break them. The
// proposals also read the page's strings and share a few of its modules. The page hands over
// exactly these names (the rest of each package stays tree-shaken); the modules' imports of
// these specifiers read them, and a name missing here fails their build with esbuild's
// "No matching export". `from` is where the page imports a name from, when not the specifier.
const pageShared = {
  '@codemirror/state': { names: ['EditorSelection', 'Facet', 'StateEffect', 'StateField', 'Prec', 'RangeSet', 'RangeSetBuilder', 'Compartment', 'EditorState', 'ChangeSet', 'Text'] },
  '@codemirror/view': { names: ['EditorView', 'ViewPlugin', 'gutter', 'Decoration', 'GutterMarker', 'WidgetType', 'showPanel', 'keymap'] },
  '@codemirror/language': { names: ['syntaxTree', 'LRLanguage', 'indentNodeProp', 'foldNodeProp', 'bracketMatchingHandle', 'LanguageSupport', 'continuedIndent', 'foldInside', 'flatIndent', 'delimitedIndent', 'defineLanguageFacet', 'sublanguageProp', 'language', 'highlightingFor'] },
  '@codemirror/autocomplete': { names: ['snippetCompletion', 'ifNotIn', 'completeFromList'] },
  '@codemirror/commands': { names: ['isolateHistory'] },
  '@lezer/common': { names: ['parseMixed', 'NodeWeakMap', 'IterMode', 'Parser', 'NodeProp', 'NodeSet', 'NodeType', 'DefaultBufferLength', 'Tree'] },
  '@lezer/highlight': { names: ['styleTags', 'tags', 'highlightTree'] },
  'style-mod': { names: ['StyleModule'] },
  './strings.js': { from: './src/strings.js', names: ['t'] },
  './kinds.js': { from: './src/kinds.js', names: ['FromPage'] },
  './live.js': { from: './src/live.js', names: ['fenceLanguage'] },
  './changes.js': { from: './src/changes.js', names: ['diffTexts', 'textOf'] },
  './language.js': { from: './src/language.js', names: ['mergeHighlighting'] },
};
const PAGE_SHARED_KEY = "Symbol.for('tovra.pageShared')";
const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const sharedFilter = new RegExp(`^(${Object.keys(pageShared).map(escaped).join('|')})$`);

const pageSide = {
  name: 'page-side',
  setup(build) {
    build.onResolve({ filter: /^\.\/(render|html|emojis|export|links|linkrewrite|proposals|sanitize)\.js$/ }, (args) =>
      (/(rendering|htmltags|emoji|exporting|jobs|linking|proposing|sanitizing)\.js$/.test(args.importer) ? { path: args.path, external: true } : undefined));
    // lang-markdown imports lang-html for its default HTML language and tag completion; in the
    // page it gets a language without a parser (parseCode then skips HTML) until html.js loads.
    // Tag completion is off in the page, so the completion source is never called.
    build.onResolve({ filter: /^@codemirror\/lang-html$/ }, () => ({ path: 'lang-html', namespace: 'html-stub' }));
    build.onLoad({ filter: /.*/, namespace: 'html-stub' }, () => ({
      contents: `export const html = () => ({ support: [], language: { parser: null } });
export function htmlCompletionSource() { throw new Error('HTML tag completion is off'); }`,
    }));
    build.onResolve({ filter: /^tovra:page-shared$/ }, () => ({ path: 'page-shared', namespace: 'page-shared' }));
    build.onLoad({ filter: /.*/, namespace: 'page-shared' }, () => {
      const shared = Object.entries(pageShared);
      const imports = shared.map(([name, { from, names }], i) => `import { ${names.map((n) => `${n} as p${i}_${n}`).join(', ')} } from '${from ?? name}';`);
      const objects = shared.map(([name, { names }], i) => `  '${name}': { ${names.map((n) => `${n}: p${i}_${n}`).join(', ')} },`);
      return {
        contents: [...imports, `export const PAGE_SHARED = ${PAGE_SHARED_KEY};`, 'export const pageShared = {', ...objects, '};'].join('\n'),
        resolveDir: here,
      };
    });
  },
};

const sharedSide = {
  name: 'shared-side',
  setup(build) {
    // A page module is shared only as the page's own sources import it, never a package's file.
    build.onResolve({ filter: sharedFilter }, (args) =>
      (!args.path.startsWith('.') || dirname(args.importer) === join(here, 'src') ? { path: args.path, namespace: 'from-page' } : undefined));
    build.onLoad({ filter: /.*/, namespace: 'from-page' }, (args) => ({
      contents: [`const shared = globalThis[${PAGE_SHARED_KEY}]['${args.path}'];`,
        ...pageShared[args.path].names.map((n) => `export const ${n} = shared.${n};`)].join('\n'),
    }));
  },
};

// The built-in themes are the application's own files, so both sides read the same ones.
const themesDir = join(here, '..', 'resources', 'themes');
const builtInThemes = {
  name: 'built-in-themes',
  setup(build) {
    build.onResolve({ filter: /^tovra:themes$/ }, () => ({ path: 'themes', namespace: 'built-in-themes' }));
    build.onLoad({ filter: /.*/, namespace: 'built-in-themes' }, () => {
      const files = readdirSync(themesDir).filter((n) => n.endsWith('.json')).sort();
      const themes = files.map((n) => JSON.parse(readFileSync(join(themesDir, n), 'utf8')));
      return { contents: `export default ${JSON.stringify(themes)};`, watchFiles: files.map((n) => join(themesDir, n)) };
    });
  },
};

// @codemirror/commands makes its word segmenter as it loads, for moving by subwords only: that
// reads the engine's word rules (about 9 ms of every start). The page makes it on first use.
const segmenterMade = `const segmenter = typeof Intl != "undefined" && Intl.Segmenter ?
    /*@__PURE__*/new (Intl.Segmenter)(undefined, { granularity: "word" }) : null;`;
const segmenterOnUse = `let madeSegmenter = null;
const segmenter = typeof Intl != "undefined" && Intl.Segmenter ?
    { segment: (text) => (madeSegmenter ??= new Intl.Segmenter(undefined, { granularity: "word" })).segment(text) } : null;`;
const lazySegmenter = {
  name: 'lazy-segmenter',
  setup(build) {
    build.onLoad({ filter: /[\\/]@codemirror[\\/]commands[\\/]dist[\\/]index\.js$/ }, (args) => {
      const source = readFileSync(args.path, 'utf8');
      if (!source.includes(segmenterMade)) fail(`${args.path} no longer makes its segmenter as build.mjs expects: update lazySegmenter`);
      return { contents: source.replace(segmenterMade, () => segmenterOnUse), loader: 'js' };
    });
  },
};

const plugins = { editor: [pageSide, builtInThemes, lazySegmenter], 'first-look': [builtInThemes], html: [sharedSide], proposals: [sharedSide] };
await Promise.all(Object.entries(entries).map(([name, entry]) => esbuild.build({
  absWorkingDir: here,
  entryPoints: { [name]: entry },
  outdir: out,
  bundle: true,
  format: modules.has(name) ? 'esm' : 'iife',
  plugins: plugins[name] ?? [],
  // The docx package reaches for Node's buffer only where a page has atob.
  external: name === 'export' ? ['buffer'] : [],
  target: 'es2022',
  minify: true,
  // The page's own script escapes characters beyond ASCII: a script with even one of them is held
  // and read by the engine at two bytes a character, and it is read at every start.
  charset: name === 'editor' || name === 'first-look' ? 'ascii' : 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
})));

// esbuild leaves a regular expression literal's characters as written: those of the page's script
// are to be written as escapes.
const script = readFileSync(join(out, 'editor.js'));
const wide = script.findIndex((byte) => byte > 0x7f);
if (wide >= 0) fail(`editor.js holds a character beyond ASCII near "${script.subarray(Math.max(0, wide - 40), wide + 8).toString()}": write it as an escape`);

// The page's styles come inside its HTML: the page's script, which the application may place in
// the page as soon as it is parsed, must never run (and lay out the editor) before them.
const link = '<link rel="stylesheet" href="editor.css">';
const page = readFileSync(join(here, 'index.html'), 'utf8');
const css = readFileSync(join(out, 'editor.css'), 'utf8');
if (!page.includes(link)) fail(`index.html has no ${link}`);
if (/<\/style/i.test(css)) fail('editor.css closes a style element');
writeFileSync(join(out, 'index.html'), page.replace(link, () => `<style>${css.trim()}</style>`));
rmSync(join(out, 'editor.css'));
copyFileSync(join(here, 'diagram.html'), join(out, 'diagram.html'));
copyFileSync(join(here, 'src', 'ql.css'), join(out, 'ql.css'));
for (const name of readdirSync(join(here, 'strings')).filter((n) => n.endsWith('.json'))) {
  copyFileSync(join(here, 'strings', name), join(out, 'strings', name));
}
