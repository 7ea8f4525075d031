// The step of a heading rename in the undo history: every undo and redo of it reports its id,
// and a take-back undoes only that step.
import assert from 'node:assert/strict';
import test from 'node:test';
import { history, isolateHistory, redo, undo } from '@codemirror/commands';
import { EditorState } from '@codemirror/state';
import { headingHistory, headingRenamed, renameUndonesOf, takeBackStep } from '../src/renamesteps.js';

const stateOf = (doc) => EditorState.create({ doc, extensions: [history(), headingHistory] });

test('undo and redo of a rename step report its id, typing around it reports none', () => {
  let state = stateOf('# Old\n');
  const posted = [];
  const dispatch = (tr) => {
    posted.push(...renameUndonesOf(tr));
    state = tr.state;
  };
  dispatch(state.update({ changes: { from: 2, to: 5, insert: 'New' }, effects: headingRenamed.of({ id: 'A1' }),
    annotations: isolateHistory.of('full'), userEvent: 'input.rewrite' }));
  assert.deepEqual(posted, [], 'the rename itself reports nothing');
  dispatch(state.update({ changes: { from: state.doc.length, insert: 'x' }, userEvent: 'input.type' }));
  undo({ state, dispatch });
  assert.deepEqual(posted, [], 'undoing the typing');
  for (const [step, text] of [[undo, '# Old\n'], [redo, '# New\n'], [undo, '# Old\n'], [redo, '# New\n']]) {
    step({ state, dispatch });
    assert.equal(state.doc.toString(), text);
  }
  assert.deepEqual(posted, ['A1', 'A1', 'A1', 'A1']);
});

test('a take-back undoes the step of its id only when that step is next', () => {
  let state = stateOf('# Old\n');
  state = state.update({ changes: { from: 2, to: 5, insert: 'New' }, effects: headingRenamed.of({ id: 'A1' }),
    annotations: isolateHistory.of('full') }).state;
  assert.equal(takeBackStep(state, 'B2'), null, 'another id');
  const step = takeBackStep(state, 'A1');
  assert.equal(step.state.doc.toString(), '# Old\n');
  assert.deepEqual(renameUndonesOf(step), ['A1'], 'its undo reports as every undo does');
  const typed = state.update({ changes: { from: 0, insert: 'x' }, annotations: isolateHistory.of('full') }).state;
  assert.equal(takeBackStep(typed, 'A1'), null, 'an edit after it comes first');
  assert.equal(takeBackStep(stateOf('a'), 'A1'), null, 'nothing to undo');
});
