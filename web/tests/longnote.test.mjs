// A long note after edits at its start, middle and end reads exactly as the same text parsed
// afresh: the syntax tree, the outline, the commands' flags and the blocks drawn as widgets, which
// after an edit are read again only where the tree changed.
import assert from 'node:assert/strict';
import test from 'node:test';
import { Language, ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { commandContext, commandFlags } from '../src/commands.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { liveMode } from '../src/live.js';
import { headings } from '../src/outline.js';
import { FAR_AHEAD, holdParseReach, parseSlice } from '../src/parsereach.js';
import { highlightBlocks } from '../src/topblocks.js';
import { highlightTree, tagHighlighter, tags } from '@lezer/highlight';

const flags = markdownFlags({ inlineMath: true });
const extensions = [markdownLanguage(flags), liveMode];

// About 60 KB of every kind of top-level block, so that the tree nests its blocks in groups.
function longNote() {
  let text = '';
  for (let i = 0; text.length < 60_000; i++) {
    text += `## Section ${i}\n\nSome *text*, a [link](https://example.org) and \`code\`.\n\n`;
    text += i % 3 ? `- [ ] task ${i}\n- item\n  continued\n\n` : '1. one\n2. two\n\n';
    text += i % 4 ? '| a | b |\n|---|---|\n| 1 | 2 |\n\n' : '$$\nx^2\n$$\n\n';
    text += i % 5 === 1 ? '```mermaid\ngraph TD\n```\n\n' : i % 5 === 2 ? '```math\ny\n```\n\n' : '```js\nlet x;\n```\n\n';
    if (i % 7 === 3) text += 'Setext title\n===\n\n<div>\nblock <b>bold</b>\n</div>\n\n> quoted\n> lines\n\n';
  }
  return text;
}

const parsed = (state) => {
  ensureSyntaxTree(state, state.doc.length, 60_000);
  return state.update({}).state;
};

const nodes = (state) => {
  const out = [];
  syntaxTree(state).iterate({ enter: (node) => void out.push(`${node.name}:${node.from}-${node.to}`) });
  return out.join(' ');
};

const widgets = (state) => {
  const out = [];
  for (const source of state.facet(EditorView.decorations)) {
    if (typeof source === 'function') continue;
    for (const it = source.iter(); it.value; it.next()) out.push([it.from, it.to, it.value.widget?.constructor.name, it.value.widget?.values]);
  }
  return out;
};

// What is read from a state, to compare with the same text parsed afresh.
const reading = (state) => ({
  tree: nodes(state),
  outline: headings(syntaxTree(state), state.doc),
  flags: commandFlags(state, commandContext({}, flags), syntaxTree(state)),
  widgets: widgets(state),
});

test('a long note edited at its start, middle and end reads as the same text parsed afresh', () => {
  let state = parsed(EditorState.create({ doc: longNote(), extensions }));
  const at = { start: () => 0, middle: (doc) => doc.lineAt(doc.length >> 1).from, end: (doc) => doc.length };
  const edits = [
    ['a letter', (pos) => ({ from: pos, insert: 'x' })],
    ['a heading line', (pos) => ({ from: pos, insert: '\n# New heading\n' })],
    ['a table', (pos) => ({ from: pos, insert: '\n| c | d |\n|---|---|\n| 3 | 4 |\n' })],
    ['a fence opened', (pos) => ({ from: pos, insert: '\n```mermaid\n' })],
    ['a stretch across blocks deleted', (pos, doc) => ({ from: Math.max(0, pos - 300), to: Math.min(doc.length, pos + 300) })],
    ['a setext underline', (pos) => ({ from: pos, insert: 'Title\n---\n' })],
  ];
  for (const [where, place] of Object.entries(at)) {
    for (const [what, change] of edits) {
      const pos = place(state.doc);
      const spec = change(pos, state.doc);
      const end = spec.from + (spec.insert?.length ?? 0);
      state = parsed(state.update({ changes: spec, selection: EditorSelection.cursor(end) }).state);
      const fresh = parsed(EditorState.create({ doc: state.doc, selection: state.selection, extensions }));
      const got = reading(state);
      const want = reading(fresh);
      for (const key of Object.keys(want)) assert.deepEqual(got[key], want[key], `${what} at the ${where}: ${key}`);
    }
  }
});

test('the outline of a long note follows edits as a full read does', () => {
  // The reading of the outline before its reuse: every top-level heading, in order.
  const walked = (state) => {
    const out = [];
    const cursor = syntaxTree(state).cursor();
    if (cursor.firstChild()) {
      do if (/Heading\d$/.test(cursor.name)) out.push(cursor.from);
      while (cursor.nextSibling());
    }
    return out;
  };
  let state = parsed(EditorState.create({ doc: longNote(), extensions: [markdownLanguage(flags)] }));
  for (const pos of [0, 30_000, 59_000]) {
    // Headings made and unmade: a paragraph line turned into one and back.
    for (const insert of ['# ', '']) {
      const line = state.doc.lineAt(pos);
      const changes = insert ? { from: line.from, insert } : { from: line.from, to: line.from + 2 };
      state = parsed(state.update({ changes }).state);
      assert.deepEqual(headings(syntaxTree(state), state.doc).map((h) => h.from), walked(state), `at ${pos}`);
    }
  }
});

test('the lines in view are highlighted a block at a time as the whole tree highlights them', () => {
  const state = parsed(EditorState.create({ doc: longNote(), extensions: [markdownLanguage(flags)] }));
  const tree = syntaxTree(state);
  const highlighter = tagHighlighter(Object.entries(tags).filter(([, tag]) => typeof tag !== 'function').map(([name, tag]) => ({ tag, class: name })));
  const marks = (highlight, from, to) => {
    const out = [];
    highlight(from, to, (a, b, name) => out.push(`${a}-${b}:${name}`));
    return out;
  };
  const length = state.doc.length;
  // From the start, across block edges, inside one block, and up to the end.
  for (const [from, to] of [[0, 3000], [41, 977], [length >> 1, (length >> 1) + 5000], [length - 4000, length], [0, length]]) {
    const whole = marks((a, b, put) => highlightTree(tree, highlighter, put, a, b), from, to);
    assert.ok(whole.length > 0);
    assert.deepEqual(marks((a, b, put) => highlightBlocks(tree, highlighter, a, b, put), from, to), whole, `${from}-${to}`);
  }
});

test('typing far past the parsed part of a long note, between slices of parsing on, reparses only what the tree holds, and settles as a fresh parse', () => {
  const doc = longNote().repeat(6);
  const parsedTo = 20_000;
  // The caret and the view at the end, the tree as the first screen left it; the parse worker
  // hands the parse the view's viewport after every update.
  const jumped = () => {
    const state = EditorState.create({ doc, selection: EditorSelection.cursor(doc.length), extensions });
    ensureSyntaxTree(state, parsedTo, 60_000);
    return state.update({}).state;
  };
  const inView = (state) => ({ from: state.doc.length - 3000, to: state.doc.length });
  const context = (state) => state.field(Language.state).context;
  const viewOf = (state) => ({ state, dispatch(spec) { this.state = this.state.update(spec).state; } });
  // With the hold, the page parses on toward the view in slices between keystrokes, more than
  // one where the keys come slowly.
  const type = (state, hold) => {
    const view = viewOf(state);
    for (const insert of ['x', 'y', '\n\n# z', '']) {
      if (hold) for (let slice = 0; slice < 2; slice++) parseSlice(view, view.state.doc.length, 5);
      context(view.state).viewport = inView(view.state);
      if (hold) holdParseReach(view.state, inView(view.state));
      const end = view.state.doc.length;
      const changes = insert ? { from: end, insert } : { from: end - 1, to: end };
      // The trees of finished parses, which an edit reuses.
      const finished = Math.max(...context(view.state).fragments.map((f) => f.to));
      view.dispatch({ changes, selection: EditorSelection.cursor(changes.from + insert.length) });
      // It may finish the block the last one stopped in, and parse no more.
      if (hold) assert.ok(syntaxTree(view.state).length - finished < 200, `after ${JSON.stringify(insert)}`);
    }
    return view.state;
  };

  // Without it every keystroke parses on toward the view.
  assert.ok(syntaxTree(type(jumped(), false)).length > parsedTo);

  // The slices go on to the end, as they do while the outline waits for it.
  const view = viewOf(type(jumped(), true));
  while (!parseSlice(view, view.state.doc.length, 5));
  const held = view.state;
  assert.ok(syntaxTreeAvailable(held) && syntaxTree(held).length === held.doc.length);
  const fresh = parsed(EditorState.create({ doc: held.doc, selection: held.selection, extensions }));
  const got = reading(held);
  const want = reading(fresh);
  for (const key of Object.keys(want)) assert.deepEqual(got[key], want[key], key);

  // A view the tree nearly reaches is left to the keystroke's own parse.
  const near = jumped();
  const nearby = { from: parsedTo, to: syntaxTree(near).length + FAR_AHEAD - 1 };
  context(near).viewport = nearby;
  holdParseReach(near, nearby);
  assert.deepEqual(context(near).viewport, nearby);
});
