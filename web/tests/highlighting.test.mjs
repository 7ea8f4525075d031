// The editor's syntax colouring: one highlighter at a time, marking the lines in view as
// CodeMirror's own highlighter marks them from the whole tree.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree, highlightingFor, syntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { highlightTree, tags } from '@lezer/highlight';
import { highlightMarks, markdownFlags, markdownHighlighting, markdownLanguage, mergeHighlighting } from '../src/language.js';

const flags = markdownFlags({ inlineMath: true, highlight: true });

// Every construct the style colours, often enough that the tree nests its blocks in groups.
function note() {
  let text = '---\ntitle: t\n---\n\n';
  for (let i = 0; text.length < 40_000; i++) {
    text += `# Heading ${i}\n\nSome *soft* and **bold** text, ~~struck~~, ==marked==, \`code\`, $x^2$ and a [link](https://example.org "t").\n\n`;
    text += `> a quote\n\n- [ ] task\n- item\n\n1. one\n\n***\n\n\`\`\`js\nlet x = ${i};\n\`\`\`\n\n$$\ny\n$$\n\n<!-- note -->\n\n`;
  }
  return text;
}

const parsed = (extensions) => {
  const state = EditorState.create({ doc: note(), extensions });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  return state.update({}).state;
};

const marksOf = (set) => {
  const out = [];
  for (const it = set.iter(); it.value; it.next()) out.push(`${it.from}-${it.to}:${it.value.spec.class}`);
  return out;
};

test("the editor's highlighting marks the lines in view as the whole tree's highlighting does, with one highlighter", () => {
  const state = parsed([markdownLanguage(flags), markdownHighlighting]);
  // CodeMirror's own highlighter runs whenever a highlighter is registered: none is.
  assert.equal(highlightingFor(state, [tags.heading]), null);
  assert.ok(state.facet(EditorView.styleModule).length > 0, "the style's CSS is mounted");

  // The whole tree highlighted through the highlighter a comparison registers, as CodeMirror's
  // own highlighter does it.
  const compared = parsed([markdownLanguage(flags), markdownHighlighting, mergeHighlighting]);
  const highlighter = { style: (t) => highlightingFor(compared, t) };
  const tree = syntaxTree(state);
  const length = state.doc.length;
  for (const ranges of [[{ from: 0, to: 3000 }], [{ from: 41, to: 977 }, { from: length >> 1, to: (length >> 1) + 5000 }], [{ from: length - 4000, to: length }]]) {
    const whole = [];
    for (const { from, to } of ranges) highlightTree(tree, highlighter, (a, b, name) => whole.push(`${a}-${b}:${name}`), from, to);
    assert.ok(whole.length > 0);
    assert.deepEqual(marksOf(highlightMarks(state, ranges)), whole, JSON.stringify(ranges));
  }
  const classes = new Set(marksOf(highlightMarks(state, [{ from: 0, to: length }])).map((m) => m.split(':')[1]));
  for (const name of ['tok-heading', 'tok-link', 'tok-url', 'tok-code', 'tok-quote', 'tok-list', 'tok-mark', 'tok-highlight', 'tok-meta', 'tok-math']) {
    assert.ok([...classes].some((c) => c.split(' ').includes(name)), name);
  }

  // While a comparison shows, CodeMirror's highlighter draws and the block highlighter steps aside.
  assert.notEqual(highlightingFor(compared, [tags.heading]), null);
  assert.equal(highlightMarks(compared, [{ from: 0, to: length }]).size, 0);
});
