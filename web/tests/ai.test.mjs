// What the page tells the application about its selection for an AI run, and the prompt it
// builds when a run begins. "‹" and "›" mark the selection.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { aiFormFlags, aiMessages } from '../src/ai.js';

function stateOf(marked) {
  const anchor = marked.indexOf('‹');
  const text = marked.replace('‹', '');
  const head = text.indexOf('›');
  const state = EditorState.create({
    doc: text.replace('›', ''),
    selection: EditorSelection.single(anchor, head),
    extensions: [markdownLanguage(markdownFlags({}))],
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

test('the flags of ai.form follow what the selection is on', () => {
  const pick = ({ insert, table, diagram, keep, image, refused }) => ({ insert, table, diagram, keep, image, refused });
  const cases = [
    ['a selected word', 'a ‹word› b', {}, { insert: false, table: false, diagram: false, keep: false }],
    ['a caret', 'a wo‹›rd', {}, { insert: true, table: false, diagram: false, keep: false }],
    ['a table cell', '| a | b |\n| --- | --- |\n| ‹c› | d |', {}, { insert: false, table: true, diagram: false, keep: false }],
    ['a mermaid diagram', '```mermaid\ngraph ‹TD›\n```', {}, { insert: false, table: false, diagram: true, keep: false }],
    ['other code', '```js\nlet ‹x›\n```', {}, { insert: false, table: false, diagram: false, keep: true }],
    ['a caret in an image', 'see ![a ca‹›t](<my pic.png>) here', {},
      { insert: false, table: false, diagram: false, keep: false, image: { src: '<my pic.png>', from: 6, to: 11, was: 'a cat' } }],
    ['a caret in an image without alt text', '![](p‹›ic.png)', {},
      { insert: false, table: false, diagram: false, keep: false, image: { src: 'pic.png', from: 2, to: 2, was: '' } }],
    ['an image selected whole', 'see ‹![a cat](p.png)› here', {},
      { insert: false, table: false, diagram: false, keep: false, image: { src: 'p.png', from: 6, to: 11, was: 'a cat' } }],
    ['a read-only note', 'a ‹word›', { readOnly: true }, { insert: false, table: false, diagram: false, keep: false, refused: true }],
  ];
  for (const [what, marked, options, expected] of cases) {
    const flags = aiFormFlags(stateOf(marked), options);
    assert.deepEqual(pick(flags), pick(expected), what);
  }
  const flags = aiFormFlags(stateOf('a ‹word› b'));
  assert.deepEqual([flags.from, flags.to, flags.was], [2, 6, 'word']);
});

test('the prompt keeps the document out of the system text and ends with the fragment, and needs one to change', () => {
  const state = stateOf('First line.\n\nTeh ‹wrod› here.\n\nLast line.');
  const base = { runId: 1, from: 17, to: 21, instruction: 'Fix the spelling.' };
  const cases = [
    ['selection only', { change: 'rewrite', context: 'selection' }, 'Fix the spelling.\n\nFragment:\nwrod'],
    ['the whole document', { change: 'rewrite', context: 'document' },
      `Fix the spelling.\n\nDocument:\n${state.doc.toString()}\n\nFragment:\nwrod`],
    ['nearby text', { change: 'rewrite', context: 'nearby' },
      'Fix the spelling.\n\nText before the fragment:\nFirst line.\n\nTeh \n\nText after the fragment:\n here.\n\nLast line.\n\nFragment:\nwrod'],
    ['an image description', { change: 'alt', context: 'selection', was: 'a cat', from: 0, to: 0 }, 'Fix the spelling.\n\nFragment:\na cat'],
  ];
  for (const [what, extra, user] of cases) {
    const built = aiMessages(state, { ...base, ...extra });
    assert.equal(built.messages.length, 2, what);
    assert.equal(built.messages[0].role, 'system', what);
    assert.ok(!built.messages[0].content.includes('wrod') && !built.messages[0].content.includes('First line'), what);
    assert.deepEqual(built.messages[1], { role: 'user', content: user }, what);
  }
  // Over no text only what writes anew or describes an image runs, and without an empty fragment.
  const caret = { ...base, from: 17, to: 17 };
  for (const [what, extra, user] of [
    ['a rewrite', { change: 'rewrite', context: 'nearby' }, null],
    ['a translation of a blank', { change: 'translate', context: 'selection', from: 16 }, null],
    ['a rewrite of the whole document', { change: 'shorten', context: 'document' }, null],
    ['metadata', { change: 'meta', context: 'document' }, `Fix the spelling.\n\nDocument:\n${state.doc.toString()}`],
    ['an insertion', { change: 'insert', context: 'selection' }, 'Fix the spelling.'],
    ['an image without alt text', { change: 'alt', context: 'selection', was: '' }, 'Fix the spelling.'],
  ]) {
    const built = aiMessages(state, { ...caret, ...extra });
    assert.deepEqual(built && built.messages[1], user && { role: 'user', content: user }, what);
  }
  // Offsets out of range are clamped to the text.
  const clamped = aiMessages(state, { ...base, from: -5, to: 9999, change: 'rewrite', context: 'selection' });
  assert.deepEqual([clamped.from, clamped.to], [0, state.doc.length]);
});
