// The image destinations the application rewrites: each written form found as written, code
// skipped, and a rewrite applied as one undoable change.
import assert from 'node:assert/strict';
import test from 'node:test';
import { history, redo, undo } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { imageRefs, renameHistory, renamesOf, rewriteAt, rewriteSpec } from '../src/imagerefs.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';

const stateOf = (doc) => EditorState.create({ doc, extensions: [markdownLanguage(markdownFlags({})), history(), renameHistory] });
const dests = (doc, options) => imageRefs(stateOf(doc), options).map((ref) => ref.dest);

test('image destinations are found as written, links to local files only when asked', () => {
  const cases = [
    ['inline', '![a](Trip.assets/image.png)', ['Trip.assets/image.png'], ['Trip.assets/image.png']],
    ['angle brackets and a title', '![a](<my shot.png> "t")', ['<my shot.png>'], ['<my shot.png>']],
    ['escapes, references, suffix', '![](a\\(1\\).png#center) ![](b&amp;c.png?x=1)', ['a\\(1\\).png#center', 'b&amp;c.png?x=1'], null],
    ['file and web addresses', '![](file:///tmp/x.png) ![](https://e.org/y.png)', ['file:///tmp/x.png', 'https://e.org/y.png'], null],
    ['reference images', '![r][K]\n\n[k]: ref.png\n[other]: other.png\n', ['ref.png'], ['ref.png', 'other.png']],
    ['html images', '<img src="h.png"> <IMG alt=x src=\'q.png\'>\n\n<div><img src=u.png></div>\n', ['h.png', 'q.png', 'u.png'], null],
    ['links', '[n](other.md#h) [w](https://e.org) [f](file:///a.pdf) [t](#top)', [], ['other.md#h', 'file:///a.pdf']],
    ['code is skipped', '`![](a.png)`\n\n```\n![](b.png)\n<img src="c.png">\n```\n\n    ![](d.png)\n', [], []],
    ['repeats stay', '![](a.png) ![](a.png)', ['a.png', 'a.png'], null],
  ];
  for (const [name, doc, images, all] of cases) {
    assert.deepEqual(dests(doc, { imagesOnly: true }), images, name);
    assert.deepEqual(dests(doc), all ?? images, `${name}, links too`);
  }
});

test('a rewrite replaces every destination of the map in one undoable change', () => {
  let state = stateOf('![](a.png) and [doc](b.md) and ![](a.png) `![](a.png)` ![](<c d.png>)');
  const { spec, changed } = rewriteSpec(state, { 'a.png': 'T.assets/a.png', 'b.md': '../b.md', '<c d.png>': '<T.assets/c d.png>', 'zz.png': 'nothing' });
  assert.equal(changed, 4);
  state = state.update(spec).state;
  assert.equal(state.doc.toString(), '![](T.assets/a.png) and [doc](../b.md) and ![](T.assets/a.png) `![](a.png)` ![](<T.assets/c d.png>)');
  undo({ state, dispatch: (tr) => { state = tr.state; } });
  assert.equal(state.doc.toString(), '![](a.png) and [doc](b.md) and ![](a.png) `![](a.png)` ![](<c d.png>)', 'one undo step');
  assert.deepEqual(rewriteSpec(stateOf('![](a.png)'), { 'b.png': 'c.png' }), { spec: null, changed: 0 });
});

test('a rewrite answers stale for another text, else how many it changed', () => {
  const state = stateOf('![](a.png) ![](a.png)');
  const cases = [
    ['stale epoch', { map: { 'a.png': 'b.png' }, epoch: 3 }, 4, { stale: true }],
    ['epoch of another type', { map: { 'a.png': 'b.png' }, epoch: '4' }, 4, { stale: true }],
    ['at the epoch', { map: { 'a.png': 'b.png' }, epoch: 4 }, 4, { changed: 2 }],
    ['nothing to replace', { map: { 'x.png': 'b.png' }, epoch: 4 }, 4, { changed: 0 }],
    ['no map', { map: null, epoch: 4 }, 4, { changed: 0 }],
  ];
  for (const [name, request, current, expected] of cases) {
    const answer = rewriteAt(state, request, current);
    assert.deepEqual(answer.stale ? { stale: true } : { changed: answer.changed }, expected, name);
  }
});

test('the undo of a renaming rewrite moves the file back, its redo moves it again', () => {
  let state = stateOf('![](a.png) and ![](x.png)');
  const posted = [];
  const dispatch = (tr) => {
    posted.push(...renamesOf(tr));
    state = tr.state;
  };
  const rename = { from: '/n/a.png', to: '/n/b.png', id: '2049:77' };
  dispatch(state.update(rewriteAt(state, { map: { 'a.png': 'b.png' }, epoch: 1, rename }, 1).spec));
  assert.equal(state.doc.toString(), '![](b.png) and ![](x.png)');
  assert.deepEqual(posted, [], 'the application moved the file itself');
  // Typing after it is undone first, and moves nothing.
  dispatch(state.update({ changes: { from: state.doc.length, insert: '!' }, userEvent: 'input.type' }));
  undo({ state, dispatch });
  assert.deepEqual(posted, []);
  undo({ state, dispatch });
  assert.equal(state.doc.toString(), '![](a.png) and ![](x.png)');
  assert.deepEqual(posted, [{ from: '/n/b.png', to: '/n/a.png', id: '2049:77' }]);
  redo({ state, dispatch });
  assert.equal(state.doc.toString(), '![](b.png) and ![](x.png)');
  assert.deepEqual(posted.at(-1), rename);
  undo({ state, dispatch });
  assert.deepEqual(posted.length, 3, 'and back again');

  // A rename without paths rides nowhere; one without a change is not kept either.
  for (const bad of [{ from: '', to: '/n/b.png' }, { to: '/n/b.png' }, 'a->b']) {
    const spec = rewriteAt(stateOf('![](a.png)'), { map: { 'a.png': 'b.png' }, epoch: 0, rename: bad }, 0).spec;
    assert.equal(spec.effects, undefined, JSON.stringify(bad));
  }
  assert.equal(rewriteAt(stateOf('![](a.png)'), { map: {}, epoch: 0, rename }, 0).spec, null);
});
