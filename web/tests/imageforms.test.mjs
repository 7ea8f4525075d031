// The image under a right click written again: a size needs the HTML form and 100 % drops it;
// the syntax switch turns either form into the other.
import assert from 'node:assert/strict';
import test from 'node:test';
import { EditorState } from '@codemirror/state';
import { imageAt, switchImageSyntax, zoomImage } from '../src/imageforms.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';

const stateOf = (doc) => EditorState.create({ doc, extensions: [markdownLanguage(markdownFlags({}))] });
const applied = (doc, change) => {
  const state = stateOf(doc);
  const spec = change(state);
  return spec ? state.update(spec).state.doc.toString() : null;
};

test('zoom and syntax rewrite the image at the position, and only it', () => {
  const cases = [
    ['markdown to 150 %', 'a ![x](p.png) b', 4, (s) => zoomImage(s, 4, 150), 'a <img src="p.png" alt="x" style="zoom:150%;" /> b'],
    ['html zoom changed', '<img src="p.png" alt="x" style="zoom:150%;" />', 3, (s) => zoomImage(s, 3, 50), '<img src="p.png" alt="x" style="zoom:50%;" />'],
    ['100 % gives markdown back', 'a <img src="p.png" alt="x" style="zoom:150%;" />', 4, (s) => zoomImage(s, 4, 100), 'a ![x](p.png)'],
    ['100 % on markdown: nothing', '![x](p.png)', 2, (s) => zoomImage(s, 2, 100), null],
    ['bad zoom: nothing', '![x](p.png)', 2, (s) => zoomImage(s, 2, -5), null],
    ['markdown to html', '![a "b"](<my p.png> "t")', 2, (s) => switchImageSyntax(s, 2), '<img src="my p.png" alt="a &quot;b&quot;" title="t" />'],
    ['html to markdown, spaces bracketed', "<img alt='x' src='my p.png'>", 3, (s) => switchImageSyntax(s, 3), '![x](<my p.png>)'],
    ['no image there', 'plain ![x](p.png)', 1, (s) => switchImageSyntax(s, 1), null],
  ];
  for (const [name, doc, , change, want] of cases) assert.equal(applied(doc, change), want, name);
});

test('an html image reports its address and zoom', () => {
  const image = imageAt(stateOf('x <img src="a&amp;b.png" style="zoom: 67%"> y'), 5);
  assert.equal(image.src, 'a&b.png');
  assert.equal(image.zoom, 67);
});
