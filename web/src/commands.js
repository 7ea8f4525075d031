// The editing commands of the menus and the toolbar, as changes of an editor state, and the
// flags the application shows them with. Each command reads the syntax tree of the state it is
// given and answers a transaction to dispatch (or nothing), and maybe text for the clipboard or
// a link to open.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { headings, sectionHeading } from './outline.js';
import { slug } from './slug.js';
import { fenceBody, fenceLanguage } from './live.js';
import { TABLE_COMMANDS, runTableCommand, tableFlags } from './tables.js';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

export { slug };

/// What a command needs beyond the state: {flags (markdownFlags), readOnly, bulletMarker,
/// orderedDelimiter, codeIndent, defaultCodeLanguage, name (the note's file name), ai (AI actions
/// may run on this note)}.
export function commandContext(settings = {}, flags = {}, extra = {}) {
  const editor = settings.editor ?? {};
  const pick = (value, allowed, fallback) => (allowed.includes(value) ? value : fallback);
  return {
    flags,
    readOnly: false,
    name: '',
    bulletMarker: pick(editor.bulletMarker, ['-', '*', '+'], '-'),
    orderedDelimiter: pick(editor.orderedDelimiter, ['.', ')'], '.'),
    codeIndent: pick(editor.codeIndent, ['2', '4', 'tab'], '2'),
    defaultCodeLanguage: typeof editor.defaultCodeLanguage === 'string' ? editor.defaultCodeLanguage.trim() : '',
    ai: settings.ai?.actions === true,
    ...extra,
  };
}

const ALERTS = ['Note', 'Tip', 'Important', 'Warning', 'Caution'];
export const CALLOUTS = ['Abstract', 'Info', 'Todo', 'Success', 'Question', 'Failure', 'Danger', 'Bug', 'Example', 'Quote'];

const INLINE = {
  strong: { open: '**', close: '**', node: 'StrongEmphasis' },
  emphasis: { open: '*', close: '*', node: 'Emphasis' },
  code: { open: '`', close: '`', node: 'InlineCode' },
  strike: { open: '~~', close: '~~', node: 'Strikethrough' },
  highlight: { open: '==', close: '==', node: 'Highlight', flag: 'highlight' },
  superscript: { open: '^', close: '^', node: 'Superscript', flag: 'superscript' },
  subscript: { open: '~', close: '~', node: 'Subscript', flag: 'subscript' },
  underline: { open: '<u>', close: '</u>', node: null },
  inlineMath: { open: '$', close: '$', node: 'InlineMath', flag: 'inlineMath' },
};

const STYLE_MARKS = new Set(['EmphasisMark', 'StrikethroughMark', 'HighlightMark', 'SuperscriptMark', 'SubscriptMark']);

/// The ids that only read the text: usable in a read-only note.
export const READ_ONLY_SAFE = new Set(['toggleSource', 'sourceMode', 'liveMode', 'copyCode', 'jumpToSelection', 'openLink', 'copyLink']);

// Syntax nodes.

/// Longest a command waits for the parser to reach the text it works on.
const COMMAND_PARSE_MS = 100;

// The trees that the flags of a state are being read from (see commandFlags).
const flagTrees = new WeakMap();

/// The syntax tree parsed at least up to `upto`: the background parse may not have got there
/// yet (a large note, or a busy machine), and a command must not misread unparsed text.
function treeTo(state, upto = state.doc.length) {
  return flagTrees.get(state) ?? ensureSyntaxTree(state, upto, COMMAND_PARSE_MS) ?? syntaxTree(state);
}

function ancestor(state, pos, names, side = 1) {
  for (let node = treeTo(state, pos).resolveInner(pos, side); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  if (side === 1) return ancestor(state, pos, names, -1);
  return null;
}

const headingLevel = (node) => Number(/Heading(\d)$/.exec(node?.name ?? '')?.[1] ?? 0);

function headingAt(state, pos) {
  return ancestor(state, pos, ['ATXHeading1', 'ATXHeading2', 'ATXHeading3', 'ATXHeading4', 'ATXHeading5', 'ATXHeading6', 'SetextHeading1', 'SetextHeading2']);
}

/// The innermost list item, or else the top-level block, at `pos`; null on a blank line.
export function blockAt(state, pos, { items = true } = {}) {
  const line = state.doc.lineAt(pos);
  if (!line.text.trim()) return null;
  let top = null;
  for (let node = treeTo(state, line.to).resolveInner(line.from + line.text.search(/\S/), 1); node; node = node.parent) {
    if (items && node.name === 'ListItem') return node;
    if (node.parent && node.parent.name === 'Document') top = node;
  }
  return top;
}

const fullLines = (state, from, to) => ({ from: state.doc.lineAt(from).from, to: state.doc.lineAt(to).to });

// The lines the main selection touches; a selection ending at a line's start leaves that line out.
function selectedLines(state) {
  const { from, to } = state.selection.main;
  const first = state.doc.lineAt(from).number;
  let last = state.doc.lineAt(to).number;
  if (to > from && state.doc.lineAt(to).from === to) last--;
  const lines = [];
  for (let n = first; n <= Math.max(first, last); n++) lines.push(state.doc.line(n));
  return lines;
}

// A line as container marks (quote marks, list marker, task box), then its text.
const linePattern = /^((?: {0,3}>[ \t]?)*)([ \t]*)((?:[-*+]|\d{1,9}[.)])(?:[ \t]+|$))?(\[[ xX]\](?:[ \t]+|$))?(.*)$/;

function parseLine(text) {
  const [, quote, indent, marker = '', box = '', rest] = linePattern.exec(text);
  return { quote, indent, marker, box, rest };
}

// Transactions.

const tx = (spec) => ({ spec });

// The change that turns `line` into `text`, touching only what differs, so that carets keep
// their place in the words.
function lineChange(line, text) {
  const old = line.text;
  let start = 0;
  while (start < old.length && start < text.length && old[start] === text[start]) start++;
  let end = 0;
  while (end < old.length - start && end < text.length - start && old[old.length - 1 - end] === text[text.length - 1 - end]) end++;
  return { from: line.from + start, to: line.to - end, insert: text.slice(start, text.length - end) };
}

function replaceLines(state, lines, map, userEvent) {
  const changes = [];
  for (const line of lines) {
    const text = map(line.text, line);
    if (text !== null && text !== line.text) changes.push(lineChange(line, text));
  }
  return linesChanged(state, changes, userEvent);
}

// Carets at a line's start move on past marks put in front of it.
function linesChanged(state, changes, userEvent) {
  if (!changes.length) return null;
  const set = state.changes(changes);
  return tx({ changes: set, selection: state.selection.map(set, 1), userEvent, scrollIntoView: true });
}

// Headings.

function setHeading(state, level) {
  const lines = selectedLines(state);
  const changes = [];
  for (const line of lines) {
    const setext = ancestor(state, line.from, ['SetextHeading1', 'SetextHeading2']);
    if (setext && state.doc.lineAt(setext.to).number !== line.number) {
      // The underline goes: the heading is written with hashes.
      const underline = state.doc.lineAt(setext.to);
      changes.push({ from: underline.from - 1, to: underline.to });
    } else if (setext) {
      continue;
    }
    const { quote, indent, marker, box, rest } = parseLine(line.text);
    const open = /^#{1,6}(?:[ \t]+|$)/.exec(rest)?.[0] ?? '';
    const close = /[ \t]+#+[ \t]*$/.exec(rest.slice(open.length))?.[0] ?? '';
    const body = rest.slice(open.length, rest.length - close.length);
    if (!body.trim() && lines.length > 1) continue;
    // The marks in front and the closing ones change apart, so the caret stays in the words.
    const lead = line.text.length - rest.length + open.length;
    const head = `${quote}${indent}${marker}${box}${level ? `${'#'.repeat(level)} ` : ''}`;
    if (head !== line.text.slice(0, lead)) changes.push(lineChange({ from: line.from, to: line.from + lead, text: line.text.slice(0, lead) }, head));
    if (close) changes.push({ from: line.to - close.length, to: line.to });
  }
  return linesChanged(state, changes, 'input.format.heading');
}

// Lists, quotes and tasks.

function listKindAt(state, pos) {
  const item = ancestor(state, pos, ['ListItem']);
  if (!item) return null;
  if (item.getChild('Task')) return 'taskList';
  return item.parent?.name === 'OrderedList' ? 'orderedList' : 'bulletList';
}

function lineKind({ marker, box }) {
  if (!marker) return null;
  if (box) return 'taskList';
  return /\d/.test(marker) ? 'orderedList' : 'bulletList';
}

function toggleList(state, kind, ctx) {
  const lines = selectedLines(state).filter((line) => line.text.trim() || selectedLines(state).length === 1);
  const parsed = lines.map((line) => parseLine(line.text));
  const all = parsed.every((p) => lineKind(p) === kind);
  let n = 0;
  return replaceLines(state, lines, (text) => {
    const p = parseLine(text);
    if (all) return `${p.quote}${p.indent}${p.rest}`;
    n++;
    const marker = kind === 'orderedList' ? `${n}${ctx.orderedDelimiter} ` : `${ctx.bulletMarker} `;
    const box = kind === 'taskList' ? (p.box ? p.box.replace(/\s*$/, ' ') : '[ ] ') : '';
    return `${p.quote}${p.indent}${marker}${box}${p.rest}`;
  }, 'input.format.list');
}

function toggleQuote(state) {
  const lines = selectedLines(state);
  const all = lines.every((line) => /^ {0,3}>/.test(line.text) || !line.text.trim());
  return replaceLines(state, lines, (text) => (all ? text.replace(/^ {0,3}> ?/, '') : `> ${text}`), 'input.format.quote');
}

function tasksIn(state) {
  return selectedLines(state).filter((line) => parseLine(line.text).box);
}

function setTasks(state, checked) {
  return replaceLines(state, tasksIn(state), (text) => {
    const p = parseLine(text);
    const on = checked ?? !/x/i.test(p.box);
    return `${p.quote}${p.indent}${p.marker}${p.box.replace(/\[[ xX]\]/, on ? '[x]' : '[ ]')}${p.rest}`;
  }, 'input.toggle');
}

// Indentation.

function indentUnit(state, pos, ctx) {
  const item = ancestor(state, pos, ['ListItem']);
  if (item) {
    const { marker } = parseLine(state.doc.lineAt(item.from).text);
    return ' '.repeat(Math.max(2, marker.length));
  }
  return ctx.codeIndent === 'tab' ? '\t' : ' '.repeat(Number(ctx.codeIndent) || 2);
}

const indentable = (state, pos) => !!ancestor(state, pos, ['ListItem', 'FencedCode', 'CodeBlock']);

function indentLines(state, ctx, more) {
  const unit = indentUnit(state, state.selection.main.from, ctx);
  const inCode = !!ancestor(state, state.selection.main.from, ['FencedCode', 'CodeBlock']);
  const lines = selectedLines(state);
  return replaceLines(state, lines, (text) => {
    if (!text.trim() && lines.length > 1) return null;
    const p = parseLine(text);
    // In code the whole line moves; in a list the marks of quotes stay in front.
    const head = inCode ? '' : p.quote;
    const tail = text.slice(head.length);
    if (more) return `${head}${unit}${tail}`;
    const lead = /^[ \t]*/.exec(tail)[0];
    let cut = 0;
    for (let width = 0; cut < lead.length && width < unit.length; cut++) width += lead[cut] === '\t' ? unit.length : 1;
    return `${head}${tail.slice(cut)}`;
  }, more ? 'input.indent' : 'delete.dedent');
}

// Blocks.

function siblingBlock(node, direction) {
  let sibling = direction < 0 ? node.prevSibling : node.nextSibling;
  // Marks beside a list item (its parent's) are no block.
  while (sibling && !(sibling.name === node.name || (node.parent?.name === 'Document'))) sibling = direction < 0 ? sibling.prevSibling : sibling.nextSibling;
  return sibling;
}

function moveBlock(state, direction) {
  const block = blockAt(state, state.selection.main.head);
  if (!block) return null;
  const other = siblingBlock(block, direction);
  if (!other) return null;
  const a = fullLines(state, block.from, block.to);
  const b = fullLines(state, other.from, other.to);
  const [first, second] = direction < 0 ? [b, a] : [a, b];
  const firstText = state.sliceDoc(first.from, first.to);
  const secondText = state.sliceDoc(second.from, second.to);
  const between = state.sliceDoc(first.to, second.from);
  const moved = direction < 0 ? first.from - a.from : second.to - a.to;
  return tx({
    changes: { from: first.from, to: second.to, insert: secondText + between + firstText },
    selection: EditorSelection.create(state.selection.ranges.map((r) => EditorSelection.range(r.anchor + moved, r.head + moved))),
    userEvent: 'move.line',
    scrollIntoView: true,
  });
}

function deleteBlock(state) {
  const block = blockAt(state, state.selection.main.head);
  if (!block) return null;
  const lines = fullLines(state, block.from, block.to);
  const next = siblingBlock(block, 1);
  const previous = siblingBlock(block, -1);
  let { from, to } = lines;
  if (next) to = state.doc.lineAt(next.from).from;
  else if (previous) from = state.doc.lineAt(previous.to).to;
  else to = Math.min(state.doc.length, to + 1);
  return tx({ changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: 'delete.block', scrollIntoView: true });
}

function insertParagraph(state, after) {
  const block = blockAt(state, state.selection.main.head, { items: false });
  if (!block) return null;
  const { from, to } = fullLines(state, block.from, block.to);
  if (after) return tx({ changes: { from: to, insert: '\n\n' }, selection: EditorSelection.cursor(to + 2), userEvent: 'input', scrollIntoView: true });
  return tx({ changes: { from, insert: '\n\n' }, selection: EditorSelection.cursor(from), userEvent: 'input', scrollIntoView: true });
}

function blockLink(state, ctx) {
  const block = blockAt(state, state.selection.main.head);
  if (!block) return null;
  const last = state.doc.lineAt(block.to);
  const existing = /\s\^([A-Za-z0-9-]+)\s*$/.exec(last.text);
  const id = existing ? existing[1] : Math.random().toString(36).slice(2, 8);
  const note = ctx.name.replace(/\.[^./]+$/, '');
  const result = { copy: `[[${note}#^${id}]]` };
  if (!existing) result.spec = { changes: { from: last.to, insert: ` ^${id}` }, userEvent: 'input' };
  return result;
}

// Inline styles.

function styleNodeAt(state, range, name) {
  if (!name) return null;
  const node = ancestor(state, range.from, [name], 1);
  return node && node.from <= range.from && node.to >= range.to ? node : null;
}

function underlined(state, range) {
  const line = state.doc.lineAt(range.from);
  const before = line.text.slice(0, range.from - line.from);
  const after = line.text.slice(range.to - line.from);
  const open = before.lastIndexOf('<u>');
  const close = after.indexOf('</u>');
  if (open < 0 || close < 0 || before.indexOf('</u>', open) >= 0 || after.slice(0, close).includes('<u>')) return null;
  return { from: line.from + open, to: range.to + close + 4 };
}

// Wraps each selection range (or the word at a caret) in the style's marks, or takes them off
// when the range is inside such a span.
function inlineSpec(state, style) {
  const { open, close, node: name } = INLINE[style];
  const spec = state.changeByRange((range) => {
    const node = name ? styleNodeAt(state, range, name) : underlined(state, range);
    if (node) {
      const innerFrom = node.from + open.length;
      const innerTo = node.to - close.length;
      const map = (pos) => (pos <= innerFrom ? node.from : pos >= innerTo ? innerTo - open.length : pos - open.length);
      return { changes: [{ from: node.from, to: innerFrom }, { from: innerTo, to: node.to }], range: EditorSelection.range(map(range.anchor), map(range.head)) };
    }
    let { from, to } = range;
    if (range.empty) {
      const word = state.wordAt(range.head);
      if (word) ({ from, to } = word);
    }
    if (from === to) return { changes: { from, insert: open + close }, range: EditorSelection.cursor(from + open.length) };
    return {
      changes: [{ from, insert: open }, { from: to, insert: close }],
      range: range.empty ? EditorSelection.cursor(range.head + open.length) : EditorSelection.range(from + open.length, to + open.length),
    };
  });
  return { ...spec, userEvent: `input.format.${style}` };
}

function styledIn(state, from, to) {
  const marks = [];
  treeTo(state, to).iterate({
    from,
    to,
    enter(node) {
      if (STYLE_MARKS.has(node.name)) marks.push({ from: node.from, to: node.to });
      if (node.name === 'InlineCode') {
        for (const mark of node.node.getChildren('CodeMark')) marks.push({ from: mark.from, to: mark.to });
      }
    },
  });
  const text = state.sliceDoc(state.doc.lineAt(from).from, state.doc.lineAt(to).to);
  const base = state.doc.lineAt(from).from;
  for (const m of text.matchAll(/<\/?u>/g)) if (base + m.index + m[0].length > from && base + m.index < to) marks.push({ from: base + m.index, to: base + m.index + m[0].length });
  return marks;
}

function clearFormat(state) {
  const { from, to } = state.selection.main;
  // Around a caret, the styled span it sits in.
  let span = { from, to };
  if (from === to) {
    const node = ancestor(state, from, ['StrongEmphasis', 'Emphasis', 'InlineCode', 'Strikethrough', 'Highlight', 'Superscript', 'Subscript']);
    if (node) span = { from: node.from, to: node.to };
  }
  const marks = styledIn(state, span.from, span.to).sort((a, b) => a.from - b.from);
  const changes = [];
  let end = -1;
  for (const mark of marks) if (mark.from >= end) (changes.push(mark), (end = mark.to));
  return changes.length ? tx({ changes, userEvent: 'delete.format' }) : null;
}

// Insertions.

function wrapSelection(state, before, after, userEvent = 'input') {
  const { from, to } = state.selection.main;
  return tx({
    changes: [{ from, insert: before }, { from: to, insert: after }],
    selection: from === to ? EditorSelection.cursor(from + before.length) : EditorSelection.range(from + before.length, to + before.length),
    userEvent,
    scrollIntoView: true,
  });
}

/// A block of `text` on lines of its own at the selection, apart from its neighbours by blank
/// lines; the caret goes `caret` units into it. With `replaceSelection`, the selected lines go.
function insertBlock(state, text, caret, { replaceSelection = false } = {}) {
  const main = state.selection.main;
  const from = replaceSelection ? state.doc.lineAt(main.from).from : state.doc.lineAt(main.head).to;
  const to = replaceSelection ? selectedLines(state).at(-1).to : from;
  const lineText = state.doc.lineAt(from).text;
  const emptyLine = !lineText.trim() && !replaceSelection;
  const start = emptyLine ? state.doc.lineAt(from).from : from;
  const ahead = state.sliceDoc(Math.max(0, start - 2), start);
  const before = start === 0 || ahead === '\n\n' ? '' : ahead.endsWith('\n') ? '\n' : '\n\n';
  const next = state.sliceDoc(to, to + 2);
  const after = to >= state.doc.length ? '\n' : next.startsWith('\n\n') ? '' : next.startsWith('\n') ? '\n' : '\n\n';
  const end = emptyLine ? state.doc.lineAt(from).to : to;
  return tx({
    changes: { from: start, to: end, insert: before + text + after },
    selection: EditorSelection.cursor(start + before.length + caret),
    userEvent: 'input',
    scrollIntoView: true,
  });
}

function selectionText(state) {
  const { from, to } = state.selection.main;
  return state.sliceDoc(from, to);
}

function quoteBlock(state, head) {
  const text = selectionText(state);
  const body = text ? text.split('\n').map((line) => `> ${line}`).join('\n') : '> ';
  return insertBlock(state, `${head}\n${body}`, head.length + 1 + body.length, { replaceSelection: !!text });
}

function codeBlock(state, ctx) {
  const text = selectionText(state);
  const open = `\`\`\`${ctx.defaultCodeLanguage}\n`;
  if (!text) return insertBlock(state, `${open}\n\`\`\``, open.length);
  const lines = selectedLines(state);
  const body = state.sliceDoc(lines[0].from, lines.at(-1).to);
  return insertBlock(state, `${open}${body}\n\`\`\``, open.length + body.length, { replaceSelection: true });
}

function mathBlock(state) {
  const text = selectionText(state);
  return insertBlock(state, `$$\n${text}\n$$`, 3 + text.length, { replaceSelection: !!text });
}

function nextNumber(text, pattern) {
  let n = 0;
  for (const m of text.matchAll(pattern)) n = Math.max(n, Number(m[1]));
  return n + 1;
}

function appendDefinition(state, at, reference, definition) {
  const doc = state.doc.toString();
  const gap = doc.endsWith('\n\n') ? '' : doc.endsWith('\n') ? '\n' : doc ? '\n\n' : '';
  const tail = `${gap}${definition}`;
  return tx({
    changes: [{ from: at.from, to: at.to, insert: reference }, { from: state.doc.length, insert: tail }],
    selection: EditorSelection.cursor(state.doc.length - (at.to - at.from) + reference.length + tail.length),
    userEvent: 'input',
    scrollIntoView: true,
  });
}

function footnote(state) {
  const n = nextNumber(state.doc.toString(), /\[\^(\d+)\]/g);
  const { to } = state.selection.main;
  return appendDefinition(state, { from: to, to }, `[^${n}]`, `[^${n}]: `);
}

function linkReference(state) {
  const n = nextNumber(state.doc.toString(), /^\s{0,3}\[(\d+)\]:/gm);
  const { from, to } = state.selection.main;
  return appendDefinition(state, { from, to }, `[${state.sliceDoc(from, to)}][${n}]`, `[${n}]: `);
}

function link(state) {
  const { from, to } = state.selection.main;
  const text = state.sliceDoc(from, to);
  if (/^(https?:\/\/|mailto:)\S+$/i.test(text)) {
    return tx({ changes: { from, to, insert: `[](${text})` }, selection: EditorSelection.cursor(from + 1), userEvent: 'input', scrollIntoView: true });
  }
  return tx({
    changes: { from, to, insert: `[${text}]()` },
    selection: EditorSelection.cursor(from + (text ? text.length + 3 : 1)),
    userEvent: 'input',
    scrollIntoView: true,
  });
}


function tableOfContents(state) {
  const list = headings(treeTo(state), state.doc);
  if (!list.length) return null;
  const top = Math.min(...list.map((h) => h.level));
  const text = list.map((h) => `${'  '.repeat(h.level - top)}- [${h.text}](#${slug(h.text)})`).join('\n');
  return insertBlock(state, text, text.length);
}

const hasFrontMatter = (state) => syntaxTree(state).topNode.firstChild?.name === 'FrontMatter';

function frontMatter(state) {
  if (hasFrontMatter(state)) return null;
  const head = '---\ntitle: ';
  return tx({ changes: { from: 0, insert: `${head}\n---\n${state.doc.length ? '\n' : ''}` }, selection: EditorSelection.cursor(head.length), userEvent: 'input', scrollIntoView: true });
}

// Code and links under the caret.

function codeAt(state, pos) {
  const node = ancestor(state, pos, ['FencedCode', 'CodeBlock', 'InlineCode']);
  if (!node) return null;
  if (node.name === 'FencedCode') return fenceBody(node, state.doc);
  if (node.name === 'InlineCode') {
    const marks = node.getChildren('CodeMark');
    return state.sliceDoc(marks[0]?.to ?? node.from, marks[1]?.from ?? node.to).trim();
  }
  const text = state.sliceDoc(fullLines(state, node.from, node.to).from, node.to);
  return text.split('\n').map((line) => line.replace(/^( {4}|\t)/, '')).join('\n');
}

/// The link at `pos`: {href, from, to, inline (a [text](url) link that can be removed), text}.
export function linkAt(state, pos, side = 1) {
  const node = ancestor(state, pos, ['Link', 'Autolink', 'URL'], side);
  if (!node) return null;
  if (node.name === 'Link') {
    const url = node.getChild('URL');
    const marks = node.getChildren('LinkMark');
    const text = marks.length >= 2 ? state.sliceDoc(marks[0].to, marks[1].from) : '';
    let href = url ? state.sliceDoc(url.from, url.to).replace(/^<|>$/g, '') : null;
    if (!href) {
      const label = node.getChild('LinkLabel');
      const name = (label ? state.sliceDoc(label.from + 1, label.to - 1) : text).trim().toLowerCase();
      href = referenceFor(state, name);
    }
    if (!href) return null;
    return { href, from: node.from, to: node.to, inline: !!url, text };
  }
  const target = node.name === 'Autolink' ? node.getChild('URL') ?? node : node;
  const href = state.sliceDoc(target.from, target.to).replace(/^<|>$/g, '');
  return { href: /^www\./i.test(href) ? `https://${href}` : href, from: node.from, to: node.to, inline: false, text: href };
}

function referenceFor(state, name) {
  let found = null;
  treeTo(state).iterate({
    enter(node) {
      if (found || node.name !== 'LinkReference') return found ? false : undefined;
      const label = node.node.getChild('LinkLabel');
      const url = node.node.getChild('URL');
      if (label && url && state.sliceDoc(label.from + 1, label.to - 1).trim().toLowerCase() === name) found = state.sliceDoc(url.from, url.to).replace(/^<|>$/g, '');
      return false;
    },
  });
  return found;
}

function removeLink(state) {
  const found = linkAt(state, state.selection.main.head);
  if (!found || !found.inline) return null;
  const textFrom = found.from + 1;
  const textTo = textFrom + found.text.length;
  return tx({ changes: [{ from: found.from, to: textFrom }, { from: textTo, to: found.to }], userEvent: 'delete.link' });
}

// Pasting.

/// `text` with the characters that would turn into Markdown written as themselves.
export function escapeMarkdown(text) {
  return text
    .split('\n')
    .map((line) => line
      .replace(/[\\`*_[\]<>|~=^$]/g, '\\$&')
      .replace(/^(\s*)(#{1,6}(?=\s|$)|[-+](?=\s)|>)/, '$1\\$2')
      .replace(/^(\s*\d{1,9})([.)])(?=\s)/, '$1\\$2'))
    .join('\n');
}

function paste(state, text) {
  if (typeof text !== 'string' || !text) return null;
  return tx({ ...state.replaceSelection(text.replace(/\r\n?/g, '\n')), userEvent: 'input.paste', scrollIntoView: true });
}

// The vocabulary.

// What Insert ▸ Table puts in: two columns, a header and one row, the caret in the first cell.
export const EMPTY_TABLE = '|  |  |\n| --- | --- |\n|  |  |';

// The commands that are one rule each, by id.
const COMMANDS = {
  paragraph: (state) => setHeading(state, 0),
  increaseHeadingLevel(state) {
    const level = headingLevel(headingAt(state, state.selection.main.head));
    return level === 1 ? null : setHeading(state, level ? level - 1 : 6);
  },
  decreaseHeadingLevel(state) {
    const level = headingLevel(headingAt(state, state.selection.main.head));
    return level ? setHeading(state, level === 6 ? 0 : level + 1) : null;
  },
  quote: (state) => toggleQuote(state),
  bulletList: (state, ctx) => toggleList(state, 'bulletList', ctx),
  orderedList: (state, ctx) => toggleList(state, 'orderedList', ctx),
  taskList: (state, ctx) => toggleList(state, 'taskList', ctx),
  toggleTask: (state) => setTasks(state, null),
  markTasksDone: (state) => setTasks(state, true),
  markTasksUndone: (state) => setTasks(state, false),
  indent: (state, ctx) => (indentable(state, state.selection.main.head) ? indentLines(state, ctx, true) : null),
  outdent: (state, ctx) => (indentable(state, state.selection.main.head) ? indentLines(state, ctx, false) : null),
  insertParagraphBefore: (state) => insertParagraph(state, false),
  insertParagraphAfter: (state) => insertParagraph(state, true),
  moveBlockUp: (state) => moveBlock(state, -1),
  moveBlockDown: (state) => moveBlock(state, 1),
  deleteBlock: (state) => deleteBlock(state),
  copyBlockLink: (state, ctx) => blockLink(state, ctx),
  clearFormat: (state) => clearFormat(state),
  link: (state) => link(state),
  insertWikiLink: (state) => wrapSelection(state, '[[', ']]'),
  insertEmbed: (state) => wrapSelection(state, '![[', ']]'),
  insertLinkReference: (state) => linkReference(state),
  codeBlock: (state, ctx) => codeBlock(state, ctx),
  mathBlock: (state) => mathBlock(state),
  horizontalRule: (state) => insertBlock(state, '---', 3),
  insertFootnote: (state) => footnote(state),
  inlineFootnote: (state) => wrapSelection(state, '^[', ']'),
  insertTOC: (state) => tableOfContents(state),
  insertTable: (state) => insertBlock(state, EMPTY_TABLE, 2),
  insertFrontMatter: (state) => frontMatter(state),
  comment: (state) => wrapSelection(state, '<!-- ', ' -->'),
  obsidianComment: (state) => wrapSelection(state, '%% ', ' %%'),
  jumpToSelection: (state) => tx({ effects: EditorView.scrollIntoView(state.selection.main, { y: 'center' }) }),
  copyCode(state) {
    const code = codeAt(state, state.selection.main.head);
    return code === null ? null : { copy: code };
  },
  openLink(state) {
    const found = linkAt(state, state.selection.main.head);
    return found ? { open: found.href } : null;
  },
  copyLink(state) {
    const found = linkAt(state, state.selection.main.head);
    return found ? { copy: found.href } : null;
  },
  removeLink: (state) => removeLink(state),
  pasteMarkdown: (state, ctx, args) => paste(state, args.text),
  pastePlain: (state, ctx, args) => paste(state, typeof args.text === 'string' ? escapeMarkdown(args.text) : null),
};

/// Runs command `id` on `state`: {spec, copy, open} or null (nothing to do, or not ours).
export function runCommand(state, id, ctx, args = {}) {
  const heading = /^heading([1-6])$/.exec(id);
  if (heading) {
    const level = Number(heading[1]);
    const same = selectedLines(state).every((line) => headingLevel(headingAt(state, line.from)) === level || !line.text.trim());
    return setHeading(state, same ? 0 : level);
  }
  if (Object.hasOwn(INLINE, id)) return INLINE[id].flag && ctx.flags[INLINE[id].flag] === false ? null : { spec: inlineSpec(state, id) };
  const alert = /^alert(\w+)$/.exec(id);
  if (alert && ALERTS.includes(alert[1])) return quoteBlock(state, `> [!${alert[1].toUpperCase()}]`);
  const callout = /^callout(\w+)$/.exec(id);
  if (callout && CALLOUTS.includes(callout[1])) return quoteBlock(state, `> [!${callout[1].toLowerCase()}]`);
  if (TABLE_COMMANDS.includes(id)) return runTableCommand(state, id, args);
  return Object.hasOwn(COMMANDS, id) ? COMMANDS[id](state, ctx, args) : null;
}

// Stops at the first chunk with a character that is not white space.
function hasText(doc) {
  for (const chunks = doc.iter(); !chunks.next().done;) if (/\S/.test(chunks.value)) return true;
  return false;
}

/// The ids runCommand knows, with their flags {enabled, checked} in `state`. With `tree` they
/// are read from it and the parser is not asked to go further: the flags go out after every
/// move of the caret, and parsing a long note up to a caret at its end in one go would hold up
/// the page and every request waiting for it. What `tree` does not reach reads as plain text.
export function commandFlags(state, ctx, tree = null) {
  if (!tree) return readFlags(state, ctx);
  flagTrees.set(state, tree);
  try {
    return readFlags(state, ctx);
  } finally {
    flagTrees.delete(state);
  }
}

/// How far the flags of `state` read its text: to the end of the main selection's last line.
export function flagsReach(state) {
  return state.doc.lineAt(state.selection.main.to).to;
}

function readFlags(state, ctx) {
  const editable = !ctx.readOnly;
  const pos = state.selection.main.head;
  const main = state.selection.main;
  const level = headingLevel(headingAt(state, pos));
  const list = listKindAt(state, pos);
  const lineText = state.doc.lineAt(pos).text;
  const task = parseLine(lineText).box;
  const tasks = tasksIn(state);
  const block = blockAt(state, pos);
  const topBlock = blockAt(state, pos, { items: false });
  const found = linkAt(state, pos);
  const code = !!ancestor(state, pos, ['FencedCode', 'CodeBlock', 'InlineCode']);
  const out = {};
  const set = (id, enabled, checked = false) => {
    out[id] = { enabled: !!enabled && (editable || READ_ONLY_SAFE.has(id)), checked: !!checked };
  };
  for (let n = 1; n <= 6; n++) set(`heading${n}`, true, level === n);
  set('paragraph', level > 0 || !!lineText.trim(), level === 0 && !list && !!lineText.trim());
  set('increaseHeadingLevel', level !== 1 && !!lineText.trim());
  set('decreaseHeadingLevel', level > 0);
  set('quote', true, !!ancestor(state, pos, ['Blockquote']));
  for (const kind of ['bulletList', 'orderedList', 'taskList']) set(kind, true, list === kind);
  set('toggleTask', tasks.length > 0, !!task && /x/i.test(task));
  set('markTasksDone', tasks.some((line) => !/\[[xX]\]/.test(parseLine(line.text).box)));
  set('markTasksUndone', tasks.some((line) => /\[[xX]\]/.test(parseLine(line.text).box)));
  const canIndent = indentable(state, pos);
  set('indent', canIndent);
  set('outdent', canIndent && selectedLines(state).some((line) => /^((?: {0,3}>[ \t]?)*)[ \t]/.test(line.text)));
  set('insertParagraphBefore', !!topBlock);
  set('insertParagraphAfter', !!topBlock);
  set('moveBlockUp', !!block && !!siblingBlock(block, -1));
  set('moveBlockDown', !!block && !!siblingBlock(block, 1));
  set('deleteBlock', !!block);
  set('copyBlockLink', !!block);
  for (const [id, style] of Object.entries(INLINE)) {
    const on = !style.flag || ctx.flags[style.flag] !== false;
    set(id, on, on && !!(style.node ? styleNodeAt(state, main, style.node) : underlined(state, main)));
  }
  set('clearFormat', styledIn(state, main.from, main.to).length > 0 || !!ancestor(state, pos, ['StrongEmphasis', 'Emphasis', 'InlineCode', 'Strikethrough', 'Highlight', 'Superscript', 'Subscript']));
  set('link', true, !!found);
  for (const id of ['insertWikiLink', 'insertEmbed', 'insertLinkReference', 'codeBlock', 'mathBlock', 'horizontalRule',
    'insertFootnote', 'inlineFootnote', 'comment', 'obsidianComment']) set(id, true);
  for (const name of ALERTS) set(`alert${name}`, true);
  for (const name of CALLOUTS) set(`callout${name}`, true);
  const outline = headings(flagTrees.get(state) ?? syntaxTree(state), state.doc);
  set('insertTOC', outline.length > 0);
  // The cross-document edits start from the heading whose section holds the caret.
  const inSection = sectionHeading(outline, pos) !== null;
  set('renameHeading', inSection);
  set('extractSection', inSection);
  set('insertFrontMatter', !hasFrontMatter(state));
  set('jumpToSelection', true);
  set('copyCode', code);
  set('openLink', !!found);
  set('copyLink', !!found);
  set('removeLink', !!found && found.inline);
  set('insertTable', true);
  for (const [id, flag] of Object.entries(tableFlags(state, flagTrees.get(state)))) set(id, flag.enabled, flag.checked);
  // The AI menus: what the caret is on, and whether the note has text to send.
  const fence = ancestor(state, pos, ['FencedCode']);
  set('showAIActions', ctx.ai === true);
  set('aiDescribeImage', !!ancestor(state, pos, ['Image']));
  set('aiEditDiagram', !!fence && fenceLanguage(fence, state.doc) === 'mermaid');
  // Reading a read-only note is fine: the application decides which whole-note actions write.
  const text = hasText(state.doc);
  out.aiReviewDocument = { enabled: text, checked: false };
  out.aiTranslateDocument = { enabled: text, checked: false };
  return out;
}

/// The page's handler of the application's commands.
export function commandHandlers(editor) {
  return {
    async [ToPage.cmdExecute](p) {
      // Answered once the application has answered the selection's ai.form.
      if (p.commandId === 'showAIActions') {
        await editor.ai.showActions();
        return ok();
      }
      if (typeof p.commandId === 'string') editor.execute(p.commandId, p.args && typeof p.args === 'object' ? p.args : {});
      return ok();
    },
  };
}
