// Marks for drops and the image form: placed at a point or over the selection, following the
// edits made before them, and replaced by the application's text as one change.
import assert from 'node:assert/strict';
import test from 'node:test';
import { EditorSelection, EditorState } from '@codemirror/state';
import { imageAt, insertAtMark, marksField, placeMark, sizeMark, zoomed } from '../src/marks.js';

// A view over a plain state: posAtCoords reads the point's x as the position.
function viewOf(text, anchor = 0, head = anchor) {
  return {
    state: EditorState.create({ doc: text, selection: EditorSelection.single(anchor, head), extensions: [marksField] }),
    dispatch(spec) {
      this.state = this.state.update(spec).state;
    },
    coordsAtPos: () => null,
    posAtCoords: ({ x }) => x,
  };
}

const type = (view, at, text) => view.dispatch({ changes: { from: at, insert: text } });

test('a mark at a point and one over the selection follow typing before them', () => {
  const view = viewOf('one two three', 4, 7);
  const atPoint = placeMark(view, { x: 8, y: 0 });
  const atSelection = placeMark(view, {});
  assert.equal(atSelection.text, 'two');
  assert.notEqual(atPoint.mark, atSelection.mark);
  type(view, 0, '>> ');
  assert.ok(insertAtMark(view, { mark: atPoint.mark, text: '![](a.png)' }));
  assert.equal(view.state.doc.toString(), '>> one two ![](a.png)three');
  assert.ok(insertAtMark(view, { mark: atSelection.mark, text: '[B](B.md)' }));
  assert.equal(view.state.doc.toString(), '>> one [B](B.md) ![](a.png)three');
  assert.equal(insertAtMark(view, { mark: atSelection.mark, text: 'again' }), false, 'a mark is used once');
});

test('empty text takes the mark away and leaves the selected text', () => {
  const view = viewOf('keep this', 0, 4);
  const { mark } = placeMark(view, {});
  assert.ok(insertAtMark(view, { mark, text: '' }));
  assert.equal(view.state.doc.toString(), 'keep this');
  assert.equal(view.state.field(marksField).size, 0);
});

test('a mark on an image covers it and reports its alt text and address', () => {
  const text = 'see ![a \\[b\\]](<my pic.png>) here';
  const view = viewOf(text, 8);
  const reply = placeMark(view, {});
  assert.equal(reply.text, 'a [b]');
  assert.deepEqual(reply.image, { src: 'my pic.png' });
  assert.ok(sizeMark(view, { mark: reply.mark, zoom: 50 }));
  insertAtMark(view, { mark: reply.mark, text: '![new](b.png)' });
  assert.equal(view.state.doc.toString(), 'see <img src="b.png" alt="new" style="zoom:50%;" /> here');
  assert.equal(imageAt(view.state, 0), null);
  assert.equal(zoomed('![a "q"](x.png)', 120), '<img src="x.png" alt="a &quot;q&quot;" style="zoom:120%;" />');
});
