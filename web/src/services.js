// What the window asks of the page beside editing: where a link is, the text to check for
// spelling, the selection in three forms, a held layout while columns slide, and what a right
// click hit.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { linkAt } from './commands.js';
import { imageAt } from './imageforms.js';
import { embedAt } from './wiki.js';
import { loadRender, renderNow } from './rendering.js';
import { loadSanitize, sanitizeNow } from './sanitizing.js';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';
import { showSpellMarks } from './spellmarks.js';
import { anchorTarget } from './wiki.js';

/// How long the spelling text may wait for the parser before code is left in it.
const SPELL_PARSE_MS = 200;

const clamp = (n, length) => Math.min(Math.max(Number.isInteger(n) ? n : 0, 0), length);

/// Puts the caret at `from` with its line at the top of the view.
export function reveal(view, from) {
  const pos = clamp(from, view.state.doc.length);
  view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'start', yMargin: 24 }), userEvent: 'select.reveal' });
  view.focus();
}

/// Selects `match` at `line` (from 1) and `column` (UTF-16, from 0) when the text there is it,
/// else its occurrence on that line nearest the column, else puts the caret at the line's start;
/// scrolls there and focuses the editor. Answers "exact", "near" or "line".
export function revealMatch(view, { line, column, match }) {
  const doc = view.state.doc;
  const number = Number.isSafeInteger(line) ? Math.min(Math.max(line, 1), doc.lines) : 1;
  const at = doc.line(number);
  const wanted = typeof match === 'string' ? match : '';
  const col = Number.isSafeInteger(column) ? column : 0;
  let start = null;
  let found = 'line';
  if (wanted && col >= 0 && at.text.startsWith(wanted, col)) {
    start = col;
    found = 'exact';
  } else if (wanted) {
    for (let i = at.text.indexOf(wanted); i !== -1; i = at.text.indexOf(wanted, i + 1)) {
      if (start === null || Math.abs(i - col) < Math.abs(start - col)) start = i;
    }
    if (start !== null) found = 'near';
  }
  const range = start === null ? EditorSelection.cursor(at.from) : EditorSelection.range(at.from + start, at.from + start + wanted.length);
  view.dispatch({ selection: EditorSelection.create([range]), effects: EditorView.scrollIntoView(range, { y: 'center' }), userEvent: 'select.reveal' });
  view.focus();
  return found;
}

export function setSelection(view, anchor, head) {
  const length = view.state.doc.length;
  const range = EditorSelection.range(clamp(anchor, length), clamp(head ?? anchor, length));
  view.dispatch({ selection: EditorSelection.create([range]), effects: EditorView.scrollIntoView(range, { y: 'center' }), userEvent: 'select' });
  view.focus();
}

// The client rectangles of the text between two positions.
function rectsOf(view, from, to) {
  const start = view.domAtPos(from);
  const end = view.domAtPos(to);
  const range = document.createRange();
  try {
    range.setStart(start.node, start.offset);
    range.setEnd(end.node, end.offset);
  } catch {
    return [];
  }
  return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
}

/// {href, rect} of the link under page point (x, y), or {} when there is none.
export function linkAtPoint(view, x, y) {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return {};
  const pos = view.posAtCoords({ x, y });
  if (pos === null) return {};
  for (const side of [1, -1]) {
    const found = linkAt(view.state, pos, side);
    if (!found) continue;
    const hit = rectsOf(view, found.from, found.to).find((r) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);
    if (hit) return { href: found.href, rect: { x: hit.left, y: hit.top, width: hit.width, height: hit.height } };
  }
  return {};
}

const UNCHECKED = new Set(['FencedCode', 'CodeBlock', 'InlineCode', 'URL', 'Autolink', 'HTMLTag', 'HTMLBlock', 'CommentBlock',
  'InlineMath', 'BlockMath', 'FrontMatter', 'LinkLabel', 'LinkReference']);

/// The note's text with code, addresses, markup and formulas blanked (same length, so offsets
/// hold), and the offset after the selection to check from.
export function spellText(state) {
  const text = state.doc.toString();
  const tree = ensureSyntaxTree(state, state.doc.length, SPELL_PARSE_MS) ?? syntaxTree(state);
  let out = '';
  let at = 0;
  tree.iterate({
    enter(node) {
      if (!UNCHECKED.has(node.name)) return undefined;
      out += text.slice(at, node.from) + text.slice(node.from, node.to).replace(/[^\n]/g, ' ');
      at = node.to;
      return false;
    },
  });
  return { text: out + text.slice(at), from: state.selection.main.to };
}

/// The selected source: every range, one after another on lines of their own.
export function selectedMarkdown(state) {
  return state.selection.ranges.filter((r) => !r.empty).map((r) => state.sliceDoc(r.from, r.to)).join('\n');
}

/// The selection as HTML: formulas as the math settings ask ("mathml", "svg" or "tex"), the
/// diagrams drawn so far as pictures.
export async function selectionHtml(markdown, options) {
  const [render] = await Promise.all([loadRender(), loadSanitize()]);
  const rendered = render.renderMarkdown(markdown, options.flags);
  const formulas = await Promise.all(rendered.formulas.map(({ tex, display }) => formulaMarkup(options, tex, display, false)));
  return finish(render, rendered, options, formulas);
}

/// selectionHtml with only the formulas that are typeset already; the rest stay TeX. Null while
/// the renderer or the sanitizer has yet to load (a copy in the first moments after the page
/// painted).
export function selectionHtmlNow(markdown, options) {
  const render = renderNow();
  if (!render || !sanitizeNow()) return null;
  const rendered = render.renderMarkdown(markdown, options.flags);
  return finish(render, rendered, options, rendered.formulas.map(({ tex, display }) => formulaMarkup(options, tex, display, true)));
}

function formulaMarkup({ math, copyAs = 'mathml' }, tex, display, now) {
  if (!math || copyAs === 'tex') return null;
  const op = copyAs === 'svg' ? 'svg' : 'mathml';
  const take = (result) => {
    const markup = op === 'svg' ? result?.svg : result?.mathml;
    return typeof markup === 'string' && !result.error ? markup : null;
  };
  return now ? take(math.known(tex, display, op)) : math.typeset(tex, display, op).then(take);
}

function finish(render, rendered, { drawings, dark = false }, formulas) {
  const diagrams = rendered.diagrams.map((src) => {
    const result = drawings?.known(src, dark);
    return typeof result?.svg === 'string' ? `<div class="diagram">${result.svg}</div>` : null;
  });
  return sanitizeNow().sanitizeHtml(render.fill(rendered.html, rendered, { formulas, diagrams }));
}

/// The text a reader of the rendered Markdown sees.
export async function plainText(markdown, flags) {
  return (await loadRender()).plainText(markdown, flags);
}

/// The text column's place for a slide of the columns from page width `from` to `to`:
/// {from, to, held, box, margin}. The column's left edge is at `from` now and will be at `to`;
/// held at `held` within a view of any width, it keeps the width `box`, `margin` in from the
/// scroller's edge.
export function holdGeometry(view, from, to) {
  const content = view.contentDOM.getBoundingClientRect();
  const scroller = view.scrollDOM.getBoundingClientRect();
  const widest = parseFloat(getComputedStyle(view.contentDOM).maxWidth);
  const now = view.scrollDOM.clientWidth;
  const offset = (width) => (width - Math.min(Number.isFinite(widest) ? widest : width, width)) / 2;
  const left = content.left;
  return {
    from: left,
    to: left + offset(now + to - from) - offset(now),
    held: left,
    box: content.width,
    margin: left - scroller.left,
  };
}

/// Holds the text column at `box` wide, `margin` from the scroller's edge, or lets it go (null).
export function holdLayout(view, hold) {
  const style = view.contentDOM.style;
  if (!hold) {
    for (const name of ['width', 'max-width', 'margin-left', 'margin-right', 'flex-shrink', 'flex-grow']) style.removeProperty(name);
  } else {
    // A wrapping editor lets its content shrink and grow with the scroller; held, it may not.
    style.setProperty('flex-shrink', '0', 'important');
    style.setProperty('flex-grow', '0', 'important');
    style.setProperty('width', `${hold.box}px`, 'important');
    style.setProperty('max-width', 'none', 'important');
    style.setProperty('margin-left', `${hold.margin}px`, 'important');
    style.setProperty('margin-right', '0', 'important');
  }
  view.requestMeasure();
}

/// Where a right click at `event` fell in the text: the drawn image it hit, else the point, else
/// the caret (the button's press has put it there when the point cannot be read: a line that
/// just changed its height, as an image's line does when it shows its source, is not measured
/// yet).
export function contextPos(view, event) {
  const image = event.target instanceof Element ? event.target.closest('img.cm-live-image') : null;
  const pos = image ? view.posAtDOM(image) : view.posAtCoords({ x: event.clientX, y: event.clientY });
  return pos ?? view.state.selection.main.head;
}

/// What a right click at `event` hit, for the application's context menu; `pos` is where it
/// fell (`contextPos`).
export function contextAt(view, event, pos = contextPos(view, event)) {
  const state = view.state;
  const tree = syntaxTree(state);
  const names = new Set();
  let imageNode = null;
  for (const side of [1, -1]) {
    for (let node = tree.resolveInner(pos, side); node; node = node.parent) {
      names.add(node.name);
      if (node.name === 'Image' && !imageNode) imageNode = node;
    }
  }
  const embedded = event.target instanceof Element && event.target.closest('.cm-wiki-embed');
  const payload = {
    embed: Boolean(embedded) || embedAt(state, pos) !== null,
    table: names.has('Table'),
    code: names.has('FencedCode') || names.has('CodeBlock') || names.has('InlineCode'),
    selection: state.selection.ranges.some((r) => !r.empty && pos >= r.from && pos <= r.to),
    link: false,
    inlineLink: false,
    alt: false,
  };
  const found = imageNode ? null : linkAt(state, pos);
  if (found) {
    payload.link = true;
    payload.inlineLink = found.inline;
  }
  if (imageNode) {
    const url = imageNode.getChild('URL');
    const marks = imageNode.getChildren('LinkMark');
    if (url) payload.src = state.sliceDoc(url.from, url.to).replace(/^<|>$/g, '');
    payload.alt = marks.length >= 2 && !state.sliceDoc(marks[0].to, marks[1].from).trim();
  } else {
    // An image written as HTML, as the Size items leave it.
    const html = imageAt(state, pos);
    if (html?.kind === 'html' && html.src) {
      payload.src = html.src;
      payload.alt = !html.alt.trim();
      payload.link = false;
      payload.inlineLink = false;
    }
  }
  return payload;
}

/// The page's handlers of these services.
export function serviceHandlers(editor) {
  return {
    async [ToPage.reveal](p) {
      reveal(editor.view, p.from);
      return ok();
    },

    // A place named by its line, column and text, as a search result or an issue gives it.
    async [ToPage.revealMatch](p) {
      return ok({ found: revealMatch(editor.view, p) });
    },

    // The heading a followed link's fragment names, once.
    async [ToPage.revealAnchor](p) {
      const at = anchorTarget(editor.view.state, p.fragment);
      if (at !== null) reveal(editor.view, at);
      return ok({ found: at !== null });
    },

    // Three forms: {from, to} asks where the text column is and will be; {box, margin} holds it
    // there while the columns slide; {} lets it go.
    async [ToPage.viewHold](p) {
      if (Number.isFinite(p.box) && Number.isFinite(p.margin)) {
        holdLayout(editor.view, { box: p.box, margin: p.margin });
        return ok();
      }
      if (Number.isFinite(p.from) && Number.isFinite(p.to) && p.from > 0 && p.to > 0) return ok(holdGeometry(editor.view, p.from, p.to));
      holdLayout(editor.view, null);
      return ok();
    },

    async [ToPage.selectionMarkdown]() {
      return ok({ text: selectedMarkdown(editor.view.state) });
    },

    async [ToPage.selectionHtml]() {
      const markdown = selectedMarkdown(editor.view.state);
      return ok({ text: markdown ? await selectionHtml(markdown, editor.renderOptions()) : '' });
    },

    async [ToPage.selectionPlain]() {
      const markdown = selectedMarkdown(editor.view.state);
      if (!markdown) return ok({ text: '', html: '' });
      const options = { ...editor.renderOptions(), copyAs: 'tex' };
      return ok({ text: await plainText(markdown, editor.flags), html: await selectionHtml(markdown, options) });
    },

    async [ToPage.selectionSet](p) {
      setSelection(editor.view, p.anchor, p.head);
      return ok();
    },

    async [ToPage.linkAt](p) {
      return ok(linkAtPoint(editor.view, Number(p.x), Number(p.y)));
    },

    async [ToPage.spellText]() {
      editor.spellDoc = editor.view.state.doc;
      return ok(spellText(editor.view.state));
    },

    // The misspellings of the text the last spell.text handed over; refused as stale once the
    // text changed since.
    async [ToPage.spellMarks](p) {
      if (editor.view.state.doc !== editor.spellDoc) return ok({ stale: true });
      showSpellMarks(editor.view, p.ranges);
      return ok({});
    },
  };
}
