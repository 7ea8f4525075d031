// Markdown as HTML and as plain text, for copies of the selection: markdown-it over the source,
// with the note's formulas (as the math settings ask) and the diagrams already drawn.
import MarkdownIt from 'markdown-it';

const renderers = new Map();

function mathInline(flags) {
  return (state, silent) => {
    const src = state.src;
    const start = state.pos;
    let open;
    let close;
    if (flags.inlineMath && src.startsWith('$$', start)) [open, close] = ['$$', '$$'];
    else if (flags.inlineMath && src[start] === '$') [open, close] = ['$', '$'];
    else if (flags.latexDelimiters && src.startsWith('\\(', start)) [open, close] = ['\\(', '\\)'];
    else if (flags.latexDelimiters && src.startsWith('\\[', start)) [open, close] = ['\\[', '\\]'];
    else return false;
    if (open === '$' && /\s/.test(src[start + 1] ?? ' ')) return false;
    let end = start + open.length;
    for (; end < state.posMax; end++) {
      if (src[end] === '\\' && open.startsWith('$')) {
        end++;
        continue;
      }
      if (src.startsWith(close, end)) break;
    }
    if (end >= state.posMax || end === start + open.length) return false;
    if (open === '$' && (/\s/.test(src[end - 1]) || /[0-9]/.test(src[end + 1] ?? ''))) return false;
    if (!silent) {
      const token = state.push('math_inline', 'math', 0);
      token.content = src.slice(start + open.length, end).trim();
      token.markup = open;
      token.meta = { display: open === '$$' || open === '\\[' };
    }
    state.pos = end + close.length;
    return true;
  };
}

// [[name#fragment|text]] and ![[name]] while the Obsidian syntax is on: a marker each, which
// `fill` turns into what its reader wants, the source as written by default.
const WIKI_LINK = /^(!?)\[\[([^[\]\n|#]*)(?:#([^[\]\n|]*))?(?:\|([^[\]\n]*))?\]\]/;

function wikiInline(state, silent) {
  const src = state.src;
  const start = state.pos;
  if (src[start] !== '[' && !(src[start] === '!' && src[start + 1] === '[')) return false;
  const found = WIKI_LINK.exec(src.slice(start, state.posMax));
  if (!found || (!found[2].trim() && !(found[3] ?? '').trim())) return false;
  if (!silent) {
    const token = state.push('wiki_link', '', 0);
    token.content = found[0];
    token.meta = { embed: found[1] === '!', name: found[2].trim(), fragment: (found[3] ?? '').trim(), label: found[4] ?? null };
  }
  state.pos += found[0].length;
  return true;
}

function mathBlock(open, close, alone) {
  return (state, startLine, endLine, silent) => {
    const begin = state.bMarks[startLine] + state.tShift[startLine];
    const first = state.src.slice(begin, state.eMarks[startLine]);
    if (state.sCount[startLine] - state.blkIndent >= 4 || !first.startsWith(open)) return false;
    const rest = first.slice(open.length);
    if (alone && rest.trim()) return false;
    if (silent) return true;
    let body = '';
    let line = startLine;
    const at = alone ? -1 : rest.lastIndexOf(close);
    if (at >= 0 && !rest.slice(at + close.length).trim()) {
      body = rest.slice(0, at);
    } else {
      const lines = [rest];
      for (line = startLine + 1; line < endLine; line++) {
        const text = state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]).trimEnd();
        if (!text) {
          line--;
          break;
        }
        if (text.endsWith(close) && (!alone || text === close)) {
          lines.push(text.slice(0, -close.length));
          break;
        }
        lines.push(text);
      }
      body = lines.join('\n');
    }
    state.line = Math.min(line, endLine - 1) + 1;
    const token = state.push('math_block', 'math', 0);
    token.block = true;
    token.content = body.trim();
    token.map = [startLine, state.line];
    token.meta = { display: true };
    return true;
  };
}

/// The markdown-it of a set of flags (markdownFlags), made once.
export function markdownRenderer(flags) {
  const key = JSON.stringify(flags);
  let md = renderers.get(key);
  if (md) return md;
  md = new MarkdownIt({ html: true, linkify: flags.autoLinks !== false, typographer: false });
  md.inline.ruler.after('escape', 'math_inline', mathInline(flags));
  if (flags.latexDelimiters) md.inline.ruler.before('escape', 'latex_inline', mathInline({ latexDelimiters: true }));
  md.block.ruler.before('fence', 'math_block', mathBlock('$$', '$$', false), { alt: ['paragraph'] });
  if (flags.latexDelimiters) md.block.ruler.before('fence', 'latex_block', mathBlock('\\[', '\\]', true), { alt: ['paragraph'] });
  if (flags.obsidian) md.inline.ruler.before('link', 'wiki_link', wikiInline);
  renderers.set(key, md);
  return md;
}

const marker = (n) => `\u2063TOVRA${n}\u2063`;
const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

/// HTML of `markdown` before sanitising, with each formula, diagram and wiki link as a marker:
/// {html, formulas [{tex, display}], diagrams [src], wikis [{source, embed, name, fragment,
/// label}]}. `fill(html, parts)` puts them in.
export function renderMarkdown(markdown, flags) {
  const md = markdownRenderer(flags);
  const formulas = [];
  const diagrams = [];
  const wikis = [];
  const env = {};
  const tokens = md.parse(markdown, env);
  const rules = {
    math_inline: (list, i) => marker(formulas.push({ tex: list[i].content, display: list[i].meta.display }) - 1),
    math_block: (list, i) => `<p>${marker(formulas.push({ tex: list[i].content, display: true }) - 1)}</p>\n`,
    // The token's own record, so that what becomes of the link can be read off the tokens.
    wiki_link: (list, i) => marker(`w${wikis.push(Object.assign(list[i].meta, { source: list[i].content })) - 1}`),
  };
  const original = md.renderer.rules.fence;
  const renderer = Object.create(md.renderer);
  renderer.rules = {
    ...md.renderer.rules,
    ...rules,
    fence(list, i, options, environment, self) {
      const language = list[i].info.trim().split(/\s+/)[0].toLowerCase();
      if (language === 'math' && flags.codeBlockMath !== false) return rules.math_block([{ content: list[i].content.trim() }], 0);
      if (language === 'mermaid' && flags.diagrams !== false) {
        diagrams.push(list[i].content);
        return `${marker(`d${diagrams.length - 1}`)}\n`;
      }
      return original(list, i, options, environment, self);
    },
  };
  return { html: renderer.render(tokens, md.options, env), formulas, diagrams, wikis, tokens };
}

/// `html` with its markers replaced: formulas[i], diagrams[i] and wikis[i] are markup (or null
/// for the source as text).
export function fill(html, { formulas = [], diagrams = [], wikis = [] }, parts) {
  return html.replace(/\u2063TOVRA([dw]?)(\d+)\u2063/g, (_, d, n) => {
    const index = Number(n);
    if (d === 'w') {
      const done = parts.wikis?.[index];
      return typeof done === 'string' ? done : escapeHtml(wikis[index]?.source ?? '');
    }
    const done = d ? parts.diagrams?.[index] : parts.formulas?.[index];
    if (typeof done === 'string') return done;
    if (d) return `<pre><code class="language-mermaid">${escapeHtml(diagrams[index] ?? '')}</code></pre>`;
    const formula = formulas[index];
    if (!formula) return '';
    return escapeHtml(formula.display ? `$$${formula.tex}$$` : `$${formula.tex}$`);
  });
}

/// The text a reader sees of `markdown`: marks, link destinations and tags gone; blocks on
/// lines of their own, paragraphs apart by a blank line (items of a tight list and table rows
/// on consecutive lines); formulas as TeX; table cells apart by tabs.
export function plainText(markdown, flags) {
  const { tokens } = renderMarkdown(markdown, flags);
  const out = [];
  let lists = 0;
  let listOpened = false;
  let row = null;
  let rows = 0;
  let text = '';
  const emit = (block, next) => {
    if (out.length) out.push(next && !listOpened ? '\n' : '\n\n');
    listOpened = false;
    out.push(block);
  };
  for (const token of tokens) {
    switch (token.type) {
      case 'bullet_list_open':
      case 'ordered_list_open':
        lists++;
        listOpened = true;
        break;
      case 'bullet_list_close':
      case 'ordered_list_close':
        lists--;
        break;
      case 'inline':
        if (row) row.push(inlineText(token.children));
        else text = inlineText(token.children);
        break;
      case 'paragraph_close':
        // A paragraph of markup alone leaves no text, nor a blank line.
        if (text) emit(text, lists > 0 && token.hidden);
        break;
      case 'heading_close':
        emit(text, false);
        break;
      case 'fence':
      case 'code_block':
      case 'math_block':
        emit(token.content.replace(/\n$/, ''), false);
        break;
      case 'table_open':
        rows = 0;
        break;
      case 'tr_open':
        row = [];
        break;
      case 'tr_close':
        emit(row.join('\t'), rows++ > 0);
        row = null;
        break;
      default:
        break;
    }
  }
  return out.join('');
}

function inlineText(children) {
  let out = '';
  let hidden = false; // inside a script or style element written in the text
  for (const token of children ?? []) {
    if (token.type === 'html_inline') {
      if (/^<(script|style)\b/i.test(token.content)) hidden = true;
      else if (/^<\/(script|style)\b/i.test(token.content)) hidden = false;
      continue;
    }
    if (hidden) continue;
    if (token.type === 'text' || token.type === 'code_inline' || token.type === 'math_inline' || token.type === 'wiki_link') out += token.content;
    else if (token.type === 'softbreak' || token.type === 'hardbreak') out += '\n';
    else if (token.type === 'image') out += inlineText(token.children);
  }
  return out;
}
