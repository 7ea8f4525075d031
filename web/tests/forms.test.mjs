// What the link commands ask the application's form for, and how its link.apply result changes
// the text: inserting, editing and removing links and wiki links as one change. "‹" and "›" mark
// the selection.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { linkApplySpec, linkRequest } from '../src/forms.js';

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

// The form's round trip: the request, the form's answer with `reply` merged in, the new text.
function roundTrip(marked, id, reply) {
  const state = stateOf(marked);
  const request = linkRequest(state, id);
  const spec = linkApplySpec(state, { ...request, ...reply });
  return { request, text: spec ? state.update(spec).state.doc.toString() : null };
}

test('the link form is asked with the link or the selection', () => {
  const cases = [
    ['a selected word', 'a ‹word› b', 'link', { editing: false, url: '', text: 'word', from: 2, to: 6, was: 'word' }],
    ['a selected address', '‹https://e.org›', 'link', { editing: false, url: 'https://e.org', text: '', from: 0, to: 13, was: 'https://e.org' }],
    ['the caret in a link', 'x [te‹›xt](http://y) z', 'link', { editing: true, url: 'http://y', text: 'text', from: 2, to: 18, was: '[text](http://y)' }],
    ['a wiki link at the caret', 'x [[No‹›te|label]]', 'insertWikiLink', { editing: true, url: 'Note', text: 'label', wiki: 'link', from: 2, to: 16, was: '[[Note|label]]' }],
    ['an embed at the caret', '![[Pi‹›c.png]]', 'insertEmbed', { editing: true, url: 'Pic.png', text: '', wiki: 'embed', from: 0, to: 12, was: '![[Pic.png]]' }],
    ['a new embed from the selection', 'see ‹B›', 'insertEmbed', { editing: false, url: 'B', text: '', wiki: 'embed', from: 4, to: 5, was: 'B' }],
  ];
  for (const [name, marked, id, want] of cases) assert.deepEqual(linkRequest(stateOf(marked), id), want, name);
});

test('link.apply inserts, edits and removes links as one change', () => {
  const cases = [
    ['insert around the selection', 'a ‹word› b', 'link', { text: 'word', url: 'https://example.org' }, 'a [word](https://example.org) b'],
    ['insert at the caret', 'a ‹›b', 'link', { text: 'x', url: 'http://y' }, 'a [x](http://y)b'],
    ['an address with a space goes in angle brackets', '‹w›', 'link', { text: 'w', url: 'my file.md' }, '[w](<my file.md>)'],
    ['edit a link', 'x [te‹›xt](http://y) z', 'link', { text: 'new', url: 'http://z' }, 'x [new](http://z) z'],
    ['an empty url removes the link', 'x [te‹›xt](http://y) z', 'link', { text: 'text', url: '' }, 'x text z'],
    ['a wiki link with a text', '‹B›', 'insertWikiLink', { text: 'see B', url: ' B ' }, '[[B|see B]]'],
    ['a wiki link without one', 'a ‹›', 'insertWikiLink', { text: '', url: 'B' }, 'a [[B]]'],
    ['an embed', 'a ‹›', 'insertEmbed', { text: '', url: 'Pic.png' }, 'a ![[Pic.png]]'],
    ['edit a wiki link', 'x [[No‹›te|label]]', 'insertWikiLink', { text: '', url: 'Other' }, 'x [[Other]]'],
    ['a blank wiki name changes nothing', '‹›', 'insertWikiLink', { text: '', url: '  ' }, null],
  ];
  for (const [name, marked, id, reply, want] of cases) assert.equal(roundTrip(marked, id, reply).text, want, name);
});

test('a result for text that changed since is dropped', () => {
  const state = stateOf('a ‹word› b');
  const request = linkRequest(state, 'link');
  const edited = state.update({ changes: { from: 2, to: 3, insert: 'W' } }).state;
  assert.equal(linkApplySpec(edited, { ...request, url: 'http://x' }), null);
  assert.equal(linkApplySpec(state, { ...request, from: 5, to: 99, url: 'http://x' }), null, 'beyond the text');
  assert.equal(linkApplySpec(state, { url: 'http://x' }), null, 'no place');
});
