// Typesets TeX formulas with MathJax into SVG (and MathML for copies). One file serves two
// callers: the editor page runs it as a worker and talks to it by messages; the previewer
// evaluates it as a plain script in a bare script context (no DOM, no timers) and calls
// tovraSendFormulas, then polls tovraMathDone, each call of which typesets for a short slice.
import { mathjax } from 'mathjax-full/js/mathjax.js';
import { TeX } from 'mathjax-full/js/input/tex.js';
import { SVG } from 'mathjax-full/js/output/svg.js';
import { liteAdaptor } from 'mathjax-full/js/adaptors/liteAdaptor.js';
import { RegisterHTMLHandler } from 'mathjax-full/js/handlers/html.js';
import { SerializedMmlVisitor } from 'mathjax-full/js/core/MmlTree/SerializedMmlVisitor.js';
import { STATE } from 'mathjax-full/js/core/MathItem.js';
import 'mathjax-full/js/input/tex/base/BaseConfiguration.js';
import 'mathjax-full/js/input/tex/ams/AmsConfiguration.js';
import 'mathjax-full/js/input/tex/amscd/AmsCdConfiguration.js';
import 'mathjax-full/js/input/tex/boldsymbol/BoldsymbolConfiguration.js';
import 'mathjax-full/js/input/tex/braket/BraketConfiguration.js';
import 'mathjax-full/js/input/tex/cancel/CancelConfiguration.js';
import 'mathjax-full/js/input/tex/cases/CasesConfiguration.js';
import 'mathjax-full/js/input/tex/color/ColorConfiguration.js';
import 'mathjax-full/js/input/tex/enclose/EncloseConfiguration.js';
import 'mathjax-full/js/input/tex/extpfeil/ExtpfeilConfiguration.js';
import 'mathjax-full/js/input/tex/gensymb/GensymbConfiguration.js';
import 'mathjax-full/js/input/tex/mathtools/MathtoolsConfiguration.js';
import 'mathjax-full/js/input/tex/mhchem/MhchemConfiguration.js';
import 'mathjax-full/js/input/tex/newcommand/NewcommandConfiguration.js';
import 'mathjax-full/js/input/tex/noundefined/NoUndefinedConfiguration.js';
import 'mathjax-full/js/input/tex/physics/PhysicsConfiguration.js';
import 'mathjax-full/js/input/tex/tagformat/TagFormatConfiguration.js';
import 'mathjax-full/js/input/tex/textcomp/TextcompConfiguration.js';
import 'mathjax-full/js/input/tex/textmacros/TextMacrosConfiguration.js';
import 'mathjax-full/js/input/tex/upgreek/UpgreekConfiguration.js';

// No package that loads files or writes links, styles or ids into the output (require,
// autoload, unicode, html): a note's formulas only draw.
const PACKAGES = ['base', 'ams', 'amscd', 'boldsymbol', 'braket', 'cancel', 'cases', 'color', 'enclose', 'extpfeil',
  'gensymb', 'mathtools', 'mhchem', 'newcommand', 'noundefined', 'physics', 'tagformat', 'textcomp', 'textmacros',
  'upgreek'];
/// The previewer sends at most this many formulas; more are cut here as well.
export const MOST_FORMULAS = 500;
const NUMBERING = new Set(['none', 'all', 'ams']);

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const documents = new Map();

// One MathJax document per numbering style. Macros a formula defines stay with it alone.
function documentFor(numbering) {
  const tags = NUMBERING.has(numbering) ? numbering : 'none';
  let doc = documents.get(tags);
  if (!doc) {
    doc = mathjax.document('', {
      InputJax: new TeX({ packages: PACKAGES, tags, formatError: (jax, error) => jax.formatError(error) }),
      OutputJax: new SVG({ fontCache: 'none' }),
    });
    documents.set(tags, doc);
  }
  return doc;
}

function reset(doc) {
  doc.inputJax[0].reset?.();
}

/// {svg} for one formula, or {svg, error} when the TeX has an error (the SVG then shows it).
export function typeset({ tex, display = false, numbering = 'none' }) {
  const doc = documentFor(numbering);
  reset(doc);
  const container = doc.convert(String(tex ?? ''), { display: display === true });
  const svg = adaptor.innerHTML(container);
  const error = /data-mjx-error="([^"]*)"/.exec(svg);
  return error ? { svg, error: unescape(error[1]) } : { svg };
}

/// {mathml} for one formula: MathML that carries its TeX as an annotation, as word processors
/// read it.
export function mathml({ tex, display = false, numbering = 'none' }) {
  const doc = documentFor(numbering);
  reset(doc);
  const source = String(tex ?? '');
  const tree = doc.convert(source, { display: display === true, end: STATE.CONVERT });
  const inner = new SerializedMmlVisitor().visitTree(tree).replace(/>\s+</g, '><').replace(/^<math[^>]*>|<\/math>\s*$/g, '');
  const open = display === true ? '<math xmlns="http://www.w3.org/1998/Math/MathML" display="block">' : '<math xmlns="http://www.w3.org/1998/Math/MathML">';
  return { mathml: `${open}<semantics><mrow>${inner}</mrow><annotation encoding="application/x-tex">${escape(source)}</annotation></semantics></math>` };
}

const escape = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
const unescape = (text) => text.replace(/&#(\d+);|&quot;|&amp;|&lt;|&gt;/g, (m, n) => (n ? String.fromCharCode(Number(n)) : { '&quot;': '"', '&amp;': '&', '&lt;': '<', '&gt;': '>' }[m]));

function answer(request) {
  try {
    return request.op === 'mathml' ? mathml(request) : typeset(request);
  } catch (error) {
    return { error: String(error?.message ?? error) };
  }
}

// The previewer's side: formulas are {tex, display} or a plain string (inline TeX). The script
// context runs every pending promise job before a call returns, so work chained on promises
// would all happen inside the first call, past any deadline of the caller: instead each call
// of tovraMathDone typesets for one short slice and the caller's polling bounds the wait.
const SLICE_MS = 20;
const sent = { formulas: [], results: [] };

globalThis.tovraSendFormulas = (formulas) => {
  const list = Array.isArray(formulas) ? formulas.slice(0, MOST_FORMULAS) : [];
  sent.formulas = list.map((f) => (typeof f === 'string' ? { tex: f, display: false } : { tex: f?.tex, display: f?.display === true, numbering: f?.numbering }));
  sent.results = [];
  return sent.formulas.length;
};
globalThis.tovraMathDone = () => {
  const until = Date.now() + SLICE_MS;
  while (sent.results.length < sent.formulas.length) {
    sent.results.push(answer(sent.formulas[sent.results.length]));
    if (Date.now() >= until) break;
  }
  return sent.results.length;
};
/// What the formulas sent last became, in their order: {svg} or {svg, error} or {error}.
globalThis.tovraMathResults = () => sent.results.slice();

// The page's side.
if (typeof WorkerGlobalScope === 'function' && globalThis instanceof WorkerGlobalScope) {
  globalThis.onmessage = (event) => {
    const request = event.data ?? {};
    globalThis.postMessage({ id: request.id, ...answer(request) });
  };
}
