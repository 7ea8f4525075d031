// After a jump far past the parsed text (to the end of a long note) the tree is seconds of
// parsing short of the view. CodeMirror then parses on toward the view for up to 20 ms in every
// transaction that changes the text, so each keystroke there pays that and still leaves the view
// unparsed; the page parses on in slices of its own between keystrokes (Editor.catchUp). While
// the view is that far ahead, the parse is told that the view ends where the tree does: an edit
// then reparses what the tree already holds, and no further.
import { Language, ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { Prec } from '@codemirror/state';
import { ViewPlugin } from '@codemirror/view';

/// More text than one transaction's parse gets through: a view nearer than this to the end of
/// the tree is still parsed up to by the keystroke, as CodeMirror does.
export const FAR_AHEAD = 64 * 1024;

/// Keeps the parse of `state` from reaching for `viewport` in the next edit's transaction while
/// it lies more than FAR_AHEAD past the tree.
export function holdParseReach(state, viewport) {
  // The parse context's viewport is what a transaction parses up to; its field is CodeMirror's
  // own, as syntaxTreeAvailable reads it.
  const context = state.field(Language.state, false)?.context;
  if (!context) return;
  const reach = syntaxTree(state).length;
  if (viewport.to - reach > FAR_AHEAD) context.viewport = { from: Math.min(viewport.from, reach), to: reach };
}

/// Lowest, so that it follows CodeMirror's parse worker, which hands the parse the view's
/// viewport on every update.
export const parseReach = Prec.lowest(
  ViewPlugin.define((view) => {
    holdParseReach(view.state, view.viewport);
    return { update: (update) => holdParseReach(update.state, update.view.viewport) };
  }),
);

/// Parses the text of the view on toward `upto` for about `ms`; true once the tree reaches it.
/// A slice that falls short ends its parse where it has got to: the next edit starts from the
/// trees of finished parses, and would finish one left halfway in its own transaction, building
/// the tree of all the text it parsed over every slice since it began. The state takes the tree
/// once it reaches `upto`, as the view draws nothing new before then.
export function parseSlice(view, upto, ms) {
  const state = view.state;
  const tree = ensureSyntaxTree(state, upto, ms);
  if (!tree) {
    // Ended where it is, as an edit's transaction ends it first. Asking for the tree up to a
    // point short of the parse's place leaves it running once the context counts that point as
    // parsed, as it does after the first slice that fell short.
    state.field(Language.state, false)?.context.takeTree();
    return false;
  }
  if (tree !== syntaxTree(state)) view.dispatch({});
  return true;
}
