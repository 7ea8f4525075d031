// Smart quotes and dashes as they are typed: the page makes them itself, as the system offers
// no substitutions to web views here.
import { EditorView } from '@codemirror/view';
import { literalAt } from './zones.js';

// After these (or at a line's start) a quote opens; elsewhere it closes. “ ‘ « — – are written as
// escapes: the page's script holds only ASCII.
const OPENS_AFTER = /[\s([{<\u201c\u2018\u00ab\u2014\u2013/-]/u;

/// The spec for typing `ch` with the substitutions `on` ({quotes, dashes}), or null when the
/// character goes in as typed.
export function substitute(state, ch, on) {
  const range = state.selection.main;
  if (state.selection.ranges.length > 1) return null;
  const { from, to } = range;
  if (literalAt(state, from)) return null;
  const line = state.doc.lineAt(from);
  const before = state.sliceDoc(Math.max(line.from, from - 1), from);
  if (on.quotes && (ch === '"' || ch === "'")) {
    const opening = !before || OPENS_AFTER.test(before);
    const curly = ch === '"' ? (opening ? '“' : '”') : opening ? '‘' : '’';
    return { changes: { from, to, insert: curly }, selection: { anchor: from + 1 }, scrollIntoView: true, userEvent: 'input.type' };
  }
  if (on.dashes && ch === '-' && range.empty && (before === '-' || before === '–')) {
    const lead = state.sliceDoc(line.from, from);
    // Rules, front matter, list markers and table rows keep their hyphens.
    if (/^[\s>]*[-\u2013]*$/.test(lead) || lead.includes('|')) return null;
    const dash = before === '-' ? '–' : '—';
    return { changes: { from: from - 1, to, insert: dash }, selection: { anchor: from }, scrollIntoView: true, userEvent: 'input.type' };
  }
  return null;
}

/// The substitutions extension, given what is on ({quotes, dashes}).
export function substitutions(on) {
  if (!on.quotes && !on.dashes) return [];
  return EditorView.inputHandler.of((view, from, to, text) => {
    if (view.compositionStarted || view.composing || view.state.readOnly || text.length !== 1) return false;
    const main = view.state.selection.main;
    if (from !== main.from || to !== main.to) return false;
    const spec = substitute(view.state, text, on);
    if (!spec) return false;
    view.dispatch(spec);
    return true;
  });
}
