// Decorations of the visible lines, built again whenever the text, the view or the parse moves.
import { syntaxTree } from '@codemirror/language';
import { ViewPlugin } from '@codemirror/view';

/// A plugin whose decorations are `build(view)` of the view as it is now.
export function visibleDecorations(build) {
  return ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.decorations = build(view);
      }
      update(update) {
        if (update.docChanged || update.viewportChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) this.decorations = build(update.view);
      }
    },
    { decorations: (v) => v.decorations },
  );
}
