// Builds the editor page into a folder of its own:
//
//   node build.mjs OUTDIR
//
// OUTDIR receives index.html, editor.js and editor.css (the page and everything it imports,
// bundled), the renderer for copies, the HTML language and the exports the page loads later
// (render.js, html.js, export.js, links.js, linkrewrite.js), the page's workers (math-worker.js,
// find-worker.js, backlinks-worker.js), the diagram page with Mermaid (diagram.html, mermaid.js),
// the page's strings, the theme import's conversion script (theme-import.js), and the
// previewer's renderer and style sheet (ql.js, ql.css). Whatever else OUTDIR held is removed.
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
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

// Each entry is one self-contained script: the page, its three workers, the diagram page's
// Mermaid, which the previewer inlines, the previewer's renderer, and four modules the page
// imports after its first paint (and so leaves out of its own script): the renderer for copies,
// the HTML language, the emoji shortcodes, the exports and the link engine of the document jobs.
const entries = {
  editor: 'src/main.js',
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
};
const modules = new Set(['render', 'html', 'emojis', 'export', 'links', 'linkrewrite']);

// The HTML language must use the page's own editor packages: their facets, node props and
// highlight tags compare by identity, so a second copy would break highlighting. The page
// hands over exactly these names (the rest of each package stays tree-shaken); the HTML
// module's imports of these packages read them, and a name missing here fails its build with
// esbuild's "No matching export".
const pageShared = {
  '@codemirror/state': ['EditorSelection'],
  '@codemirror/view': ['EditorView'],
  '@codemirror/language': ['syntaxTree', 'LRLanguage', 'indentNodeProp', 'foldNodeProp', 'bracketMatchingHandle', 'LanguageSupport', 'continuedIndent', 'foldInside', 'flatIndent', 'delimitedIndent', 'defineLanguageFacet', 'sublanguageProp'],
  '@codemirror/autocomplete': ['snippetCompletion', 'ifNotIn', 'completeFromList'],
  '@lezer/common': ['parseMixed', 'NodeWeakMap', 'IterMode', 'Parser', 'NodeProp', 'NodeSet', 'NodeType', 'DefaultBufferLength', 'Tree'],
  '@lezer/highlight': ['styleTags', 'tags'],
};
const PAGE_SHARED_KEY = "Symbol.for('tovra.pageShared')";
const sharedFilter = new RegExp(`^(${Object.keys(pageShared).join('|')})$`);

const pageSide = {
  name: 'page-side',
  setup(build) {
    build.onResolve({ filter: /^\.\/(render|html|emojis|export|links|linkrewrite)\.js$/ }, (args) =>
      (/(rendering|htmltags|emoji|exporting|jobs|linking)\.js$/.test(args.importer) ? { path: args.path, external: true } : undefined));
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
      const packages = Object.entries(pageShared);
      const imports = packages.map(([name, names], i) => `import { ${names.map((n) => `${n} as p${i}_${n}`).join(', ')} } from '${name}';`);
      const objects = packages.map(([name, names], i) => `  '${name}': { ${names.map((n) => `${n}: p${i}_${n}`).join(', ')} },`);
      return {
        contents: [...imports, `export const PAGE_SHARED = ${PAGE_SHARED_KEY};`, 'export const pageShared = {', ...objects, '};'].join('\n'),
        resolveDir: here,
      };
    });
  },
};

const htmlSide = {
  name: 'html-side',
  setup(build) {
    build.onResolve({ filter: sharedFilter }, (args) => ({ path: args.path, namespace: 'from-page' }));
    build.onLoad({ filter: /.*/, namespace: 'from-page' }, (args) => ({
      contents: [`const shared = globalThis[${PAGE_SHARED_KEY}]['${args.path}'];`,
        ...pageShared[args.path].map((n) => `export const ${n} = shared.${n};`)].join('\n'),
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

const plugins = { editor: [pageSide, builtInThemes], html: [htmlSide] };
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
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
})));

for (const name of ['index.html', 'diagram.html']) copyFileSync(join(here, name), join(out, name));
copyFileSync(join(here, 'src', 'ql.css'), join(out, 'ql.css'));
for (const name of readdirSync(join(here, 'strings')).filter((n) => n.endsWith('.json'))) {
  copyFileSync(join(here, 'strings', name), join(out, 'strings', name));
}
