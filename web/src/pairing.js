// Closing brackets, quotes and Markdown symbols as they are typed. Brackets and quotes go through
// CodeMirror's own pairing; the Markdown symbols are paired here, with the closers we inserted
// remembered so that typing one steps over it and Backspace removes a pair that holds nothing.
import { closeBrackets, deleteBracketPair, insertBracket } from '@codemirror/autocomplete';
import { EditorSelection, Prec, RangeSet, RangeValue, StateEffect, StateField } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { literalAt } from './zones.js';

/// The Markdown pairs, the longest first so that "**" is found before a lone "*" would be.
export const MARKDOWN_PAIRS = [
  { token: '**' },
  { token: '~~' },
  { token: '==', flag: 'highlight' },
  { token: '_', wordless: true },
  { token: '`', wordless: true },
  { token: '$', wordless: true, flag: 'inlineMath' },
];

const closerMark = new (class extends RangeValue {})();
closerMark.startSide = 1;
closerMark.endSide = -1;
const closerAdded = StateEffect.define({ map: (pos, mapping) => mapping.mapPos(pos, 1) });

/// The characters of Markdown closers that we inserted and the user has not typed over; they
/// are forgotten when the caret leaves their line.
export const closers = StateField.define({
  create: () => RangeSet.empty,
  update(value, tr) {
    value = value.map(tr.changes);
    if (tr.selection) {
      const line = tr.state.doc.lineAt(tr.selection.main.head);
      value = value.update({ filter: (from) => from >= line.from && from <= line.to });
    }
    for (const effect of tr.effects) {
      if (effect.is(closerAdded)) value = value.update({ add: [closerMark.range(effect.value, effect.value + 1)] });
    }
    return value;
  },
});

function closerAt(state, pos) {
  let found = false;
  state.field(closers, false)?.between(pos, pos + 1, (from) => {
    if (from === pos) found = true;
  });
  return found;
}

const wordChar = (ch) => /[\p{L}\p{N}]/u.test(ch);
// A closer goes in only where nothing follows that the pair should enclose.
const closerFits = (next) => !next || /[\s)\]}.,;:!?]/.test(next);

/// The transaction spec for typing `ch` at the caret when Markdown symbols pair, or null when
/// plain typing does. `flags` are the Markdown flags in force.
export function typeMarkdown(state, ch, flags = {}) {
  const range = state.selection.main;
  if (state.selection.ranges.length > 1 || !range.empty || ch.length !== 1) return null;
  const pos = range.head;
  const next = state.sliceDoc(pos, pos + 1);
  if (next === ch && closerAt(state, pos)) {
    return { selection: EditorSelection.cursor(pos + 1), scrollIntoView: true, userEvent: 'input.type' };
  }
  if (literalAt(state, pos)) return null;
  for (const pair of MARKDOWN_PAIRS) {
    const { token } = pair;
    if (token[token.length - 1] !== ch || (pair.flag && flags[pair.flag] === false)) continue;
    const start = pos - (token.length - 1);
    if (start < 0 || state.sliceDoc(start, pos) !== token.slice(0, -1)) continue;
    const before = state.sliceDoc(start - 1, start);
    // Not inside a word (snake_case, prices), nor after the same symbol (fences, "***").
    if (before === ch || (pair.wordless && wordChar(before)) || !closerFits(next)) continue;
    const effects = [...token].map((_, i) => closerAdded.of(pos + 1 + i));
    return {
      changes: { from: pos, insert: ch + token },
      selection: EditorSelection.cursor(pos + 1),
      effects,
      scrollIntoView: true,
      userEvent: 'input.type',
    };
  }
  return null;
}

/// Backspace between an opener and the closer we inserted for it, with nothing between, removes
/// both; null when it deletes as usual.
export function deleteMarkdownPair(state) {
  const range = state.selection.main;
  if (state.selection.ranges.length > 1 || !range.empty) return null;
  const pos = range.head;
  if (!closerAt(state, pos)) return null;
  for (const { token } of MARKDOWN_PAIRS) {
    if (state.sliceDoc(pos - token.length, pos) !== token || state.sliceDoc(pos, pos + token.length) !== token) continue;
    return {
      changes: { from: pos - token.length, to: pos + token.length },
      selection: EditorSelection.cursor(pos - token.length),
      scrollIntoView: true,
      userEvent: 'delete.backward',
    };
  }
  return null;
}

/// The spec for typing `ch` with brackets and quotes pairing: CodeMirror's pairing outside
/// literal text. Quotes after a letter or digit stay single (apostrophes in prose).
export function typeBracket(state, ch) {
  if (state.selection.ranges.some((r) => literalAt(state, r.head))) return null;
  return insertBracket(state, ch);
}

/// `typed(state, ch)` → a transaction or spec, or null.
function handler(typed) {
  return EditorView.inputHandler.of((view, from, to, text) => {
    if (view.compositionStarted || view.composing || view.state.readOnly) return false;
    const main = view.state.selection.main;
    if (from !== main.from || to !== main.to || [...text].length !== 1) return false;
    const result = typed(view.state, text);
    if (!result) return false;
    view.dispatch(result);
    return true;
  });
}

/// The pairing extension for the editor settings: brackets and quotes while `brackets`, and
/// the Markdown symbols too while `markdown`.
export function pairing({ brackets, markdown }, flags) {
  if (!brackets) return [];
  const [, bracketState] = closeBrackets();
  const out = [bracketState, handler(typeBracket)];
  const keys = [{ key: 'Backspace', run: deleteBracketPair }];
  if (markdown) {
    out.push(closers, handler((state, ch) => typeMarkdown(state, ch, flags)));
    keys.unshift({
      key: 'Backspace',
      run: (view) => {
        const spec = view.state.readOnly ? null : deleteMarkdownPair(view.state);
        if (spec) view.dispatch(spec);
        return !!spec;
      },
    });
  }
  out.push(Prec.high(keymap.of(keys)));
  return out;
}
