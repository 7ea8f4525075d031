// A link rewrite applied to the open note: a move's rewrite stays out of the note's undo
// history, a heading rename's is one step of it.
import assert from 'node:assert/strict';
import test from 'node:test';
import { history, undo, undoDepth } from '@codemirror/commands';
import { EditorState, Transaction } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { rewriteLinks } from '../src/linking.js';

const editorOf = (doc) => {
  const view = { state: EditorState.create({ doc, extensions: [history(), markdownLanguage(markdownFlags({}))] }) };
  // As EditorView's: a transaction or the specs of one.
  view.dispatch = (tr, ...more) => { view.state = (tr instanceof Transaction ? tr : view.state.update(tr, ...more)).state; };
  return { view, composing: () => false, readOnly: false };
};
const type = (editor, text) => editor.view.dispatch(editor.view.state.update(
  { changes: { from: editor.view.state.doc.length, insert: text }, userEvent: 'input.type' }));
const renamed = (extra = {}) => ({
  apply: true, file: '/n/x.md', root: '/n', moves: [{ old: '/n/a.md', next: '/n/b.md', directory: false }],
  beforeFiles: [], files: [], wiki: true, caseSensitive: true, assets: {}, ...extra,
});

test("undoing one's own typing leaves a move's rewrite in place", async () => {
  const editor = editorOf('[a](a.md)\n');
  type(editor, 'one ');
  const reply = await rewriteLinks(editor, renamed());
  assert.equal(reply.changed, 1);
  type(editor, 'two');
  assert.equal(editor.view.state.doc.toString(), '[a](b.md)\none two');
  while (undoDepth(editor.view.state) > 0) undo(editor.view);
  assert.equal(editor.view.state.doc.toString(), '[a](b.md)\n');
});

test("a heading rename's rewrite is a step of the undo history", async () => {
  const editor = editorOf('[a](a.md)\n');
  await rewriteLinks(editor, renamed({ renameId: 'R1' }));
  assert.equal(undoDepth(editor.view.state), 1);
  undo(editor.view);
  assert.equal(editor.view.state.doc.toString(), '[a](a.md)\n');
});
