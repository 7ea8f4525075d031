// The review of the disk text on a stand-in view: it ends once its last change is decided,
// whether that change was kept (the text stays as it is) or reverted.
import assert from 'node:assert/strict';
import test from 'node:test';
import { EditorState } from '@codemirror/state';
import { acceptChunk, getChunks, rejectChunk } from '@codemirror/merge';
import { Review } from '../src/review.js';

/// A view of `text` under review against `disk`, that tells the review of every update as the
/// editor does.
function reviewed(text, disk) {
  const ended = { count: 0 };
  const review = new Review(() => ended.count++);
  const view = {
    state: EditorState.create({ doc: text, extensions: review.extension() }),
    dispatch(spec) {
      const startState = this.state;
      this.state = startState.update(spec).state;
      review.updated({ state: this.state, startState, view: this });
    },
  };
  review.start(view, disk);
  return { view, review, ended };
}

test('a review ends once its last change is kept or reverted, and not before', async () => {
  const decide = { keep: acceptChunk, revert: rejectChunk };
  const cases = [
    ['keep both', ['keep', 'keep'], 'A\nmine1\nC\nmine2\n'],
    ['revert, then keep', ['revert', 'keep'], 'A\ndisk1\nC\nmine2\n'],
    ['keep, then revert', ['keep', 'revert'], 'A\nmine1\nC\ndisk2\n'],
  ];
  for (const [what, choices, after] of cases) {
    const { view, review, ended } = reviewed('A\nmine1\nC\nmine2\n', 'A\ndisk1\nC\ndisk2\n');
    for (const [i, choice] of choices.entries()) {
      await Promise.resolve();
      assert.equal(ended.count, 0, `${what}: ended before choice ${i + 1}`);
      decide[choice](view, getChunks(view.state).chunks[0].fromB);
    }
    await Promise.resolve();
    assert.equal(ended.count, 1, what);
    assert.equal(review.active, false, what);
    assert.equal(view.state.doc.toString(), after, what);
  }
});
