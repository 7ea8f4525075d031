// The previewer's renderer: a note as one self-contained HTML page, made by the page's own
// renderer (render.js) so that a preview reads the Markdown switches as the editor does. It runs
// as a plain script in a bare script context: no DOM, no timers, no modules. The program calls
// tovraCollect, has the formulas typeset by the math worker in the same context and the
// diagrams drawn, then calls tovraPreview.
import { fill, renderMarkdown } from './render.js';
import { markdownFlags } from './flags.js';

const escapeHtml = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

/// {fields [[key, value]], body}: a leading block between "---" and a closing "---" or "..."
/// line, as the editor reads front matter; without its closing line there is none.
function frontMatter(text) {
  const lines = text.split('\n');
  if (!/^---\s*$/.test(lines[0] ?? '')) return { fields: null, body: text };
  const end = lines.findIndex((line, i) => i > 0 && /^(---|\.\.\.)\s*$/.test(line));
  if (end < 0) return { fields: null, body: text };
  const fields = [];
  for (const line of lines.slice(1, end)) {
    const m = /^([^\s:#][^:]*):\s?(.*)$/.exec(line);
    if (m) fields.push([m[1].trim(), m[2]]);
    else if (fields.length && line.trim()) fields[fields.length - 1][1] += `\n${line}`;
  }
  return { fields, body: lines.slice(end + 1).join('\n') };
}

function frontMatterTable(fields) {
  if (!fields || !fields.length) return '';
  const rows = fields.map(([key, value]) => `<tr><th>${escapeHtml(key)}</th><td><pre>${escapeHtml(value)}</pre></td></tr>`);
  return `<table class="ql-front-matter">${rows.join('')}</table>\n`;
}

// One render per note: tovraPreview gets the text tovraCollect got.
let last = null;

function rendered(text, options) {
  const flags = markdownFlags(options ?? {});
  const key = JSON.stringify(flags);
  if (last && last.text === text && last.key === key) return last;
  const { fields, body } = frontMatter(String(text ?? ''));
  const { html, formulas, diagrams } = renderMarkdown(body, flags);
  last = { text, key, fields, html, formulas, diagrams };
  return last;
}

// Inline SVG in HTML needs no namespace declarations; without them the page names no address.
const bareSvg = (svg) => svg.replace(/\s+xmlns(:\w+)?="[^"]*"/g, '');

function typeset(formulas) {
  const results = typeof globalThis.tovraMathResults === 'function' ? globalThis.tovraMathResults() : [];
  return formulas.map((formula, i) => {
    const svg = results?.[i]?.svg;
    if (typeof svg !== 'string') return null;
    return `<span class="md-math${formula.display ? ' md-math-display' : ''}">${bareSvg(svg)}</span>`;
  });
}

globalThis.tovraCollect = (text, options) => {
  const { formulas, diagrams } = rendered(text, options);
  return { formulas: formulas.map((f) => ({ tex: f.tex, display: f.display })), diagrams: diagrams.slice() };
};

globalThis.tovraPreview = (text, title, css, appearance, drawn, options) => {
  const page = rendered(text, options);
  const diagrams = page.diagrams.map((_, i) => {
    const svg = Array.isArray(drawn) ? drawn[i] : null;
    return typeof svg === 'string' ? `<div class="md-diagram-block">${svg}</div>` : null;
  });
  const body = fill(page.html, page, { formulas: typeset(page.formulas), diagrams });
  const scheme = appearance === 'dark' || appearance === 'light' ? appearance : 'light dark';
  // The page stands alone: it may load nothing and run nothing.
  return '<!doctype html><html><head><meta charset="utf-8">'
    + '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; img-src data:; style-src \'unsafe-inline\'">'
    + `<meta name="color-scheme" content="${scheme}">`
    + `<title>${escapeHtml(title ?? '')}</title><style>${css ?? ''}</style></head>`
    + `<body><article id="write">${frontMatterTable(page.fields)}${body}</article></body></html>`;
};
