// Builds the editor page into a folder of its own:
//
//   node build.mjs OUTDIR
//
// OUTDIR receives index.html, editor.js and editor.css (the page and everything it imports,
// bundled), the renderer for copies the page loads later (render.js), the page's workers
// (math-worker.js, find-worker.js), the diagram page with Mermaid (diagram.html, mermaid.js)
// and the page's strings. Whatever else OUTDIR held is removed.
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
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

// Each entry is one self-contained script: the page, its two workers, the diagram page's
// Mermaid, which the previewer inlines, and the renderer for copies, a module the page imports
// after its first paint (and so leaves out of its own script).
const entries = { editor: 'src/main.js', 'math-worker': 'src/math-worker.js', 'find-worker': 'src/find-worker.js', mermaid: 'src/mermaid.js', render: 'src/render.js' };
const renderLater = {
  name: 'render-later',
  setup(build) {
    build.onResolve({ filter: /^\.\/render\.js$/ }, (args) =>
      (args.importer.endsWith('rendering.js') ? { path: './render.js', external: true } : undefined));
  },
};
await Promise.all(Object.entries(entries).map(([name, entry]) => esbuild.build({
  absWorkingDir: here,
  entryPoints: { [name]: entry },
  outdir: out,
  bundle: true,
  format: name === 'render' ? 'esm' : 'iife',
  plugins: name === 'editor' ? [renderLater] : [],
  target: 'es2022',
  minify: true,
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
})));

for (const name of ['index.html', 'diagram.html']) copyFileSync(join(here, name), join(out, name));
for (const name of readdirSync(join(here, 'strings')).filter((n) => n.endsWith('.json'))) {
  copyFileSync(join(here, 'strings', name), join(out, 'strings', name));
}
