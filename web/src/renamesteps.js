// The step of a heading rename or section extraction in the undo history: it carries the
// operation's id, so that each undo and redo of it tells the application to bring the other
// documents along, and the application can ask for that very step to be taken back.
import { StateEffect } from '@codemirror/state';
import { invertedEffects, undo } from '@codemirror/commands';

/// The rename id {id} of the step it is dispatched with.
export const headingRenamed = StateEffect.define();

/// Keeps the id with the step through every undo and redo.
export const headingHistory = invertedEffects.of((tr) =>
  tr.effects.filter((e) => e.is(headingRenamed)).map(({ value }) => headingRenamed.of({ id: value.id })));

/// The rename ids an undo or redo carried (the rename itself reports none).
export function renameUndonesOf(tr) {
  if (!tr.isUserEvent('undo') && !tr.isUserEvent('redo')) return [];
  return tr.effects.filter((e) => e.is(headingRenamed)).map((e) => e.value.id);
}

/// The undo transaction of `state` when the step it undoes carries `id`, else null.
export function takeBackStep(state, id) {
  let step = null;
  undo({ state, dispatch: (tr) => { step = tr; } });
  return step && step.effects.some((e) => e.is(headingRenamed) && e.value.id === id) ? step : null;
}
