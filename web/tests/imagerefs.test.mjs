// The image destinations the application rewrites: each written form found as written, code
// skipped, and a rewrite applied as one undoable change.
import assert from 'node:assert/strict';
import test from 'node:test';
import { history, undo } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { imageRefs, rewriteSpec } from '../src/imagerefs.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';

const stateOf = (doc) => EditorState.create({ doc, extensions: [markdownLanguage(markdownFlags({})), history()] });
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
