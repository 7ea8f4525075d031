// Misspellings the application found in the whole note when spell checking was switched on. The
// web view's own checker marks only words typed from then on, so the words already there are
// underlined here; an edit that touches one of them hands it back to the typing checker.
import { StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView } from '@codemirror/view';

const setMarks = StateEffect.define();
const misspelled = Decoration.mark({ class: 'cm-misspelled' });

export const spellMarksField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const effect of tr.effects) if (effect.is(setMarks)) return effect.value;
    if (!tr.docChanged || !marks.size) return marks;
    return marks.map(tr.changes).update({ filter: (from, to) => !touched(tr.changes, from, to) });
  },
  provide: (field) => EditorView.decorations.from(field),
});

// Whether a change reaches the mapped range [from, to] or its edges (a letter typed onto a word).
function touched(changes, from, to) {
  let hit = false;
  changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    if (fromB <= to && toB >= from) hit = true;
  }, false);
  return hit;
}

/// Shows `ranges` ([from, length] pairs in the text's UTF-16 offsets) as the misspellings; a
/// range past the end of the text is left out.
export function showSpellMarks(view, ranges) {
  const length = view.state.doc.length;
  const marks = [];
  for (const range of Array.isArray(ranges) ? ranges : []) {
    const [from, size] = Array.isArray(range) ? range.map(Number) : [];
    if (!Number.isInteger(from) || !Number.isInteger(size) || from < 0 || size <= 0 || from + size > length) continue;
    marks.push(misspelled.range(from, from + size));
  }
  view.dispatch({ effects: setMarks.of(Decoration.set(marks, true)) });
}

/// Takes every mark away (spell checking switched off).
export function clearSpellMarks(view) {
  if (view.state.field(spellMarksField, false)?.size) view.dispatch({ effects: setMarks.of(Decoration.none) });
}
