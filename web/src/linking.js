// wiki.rewrite: the link engine (links.js) loads on the first request. A request with `text`
// rewrites that text (a closed file, or a note the page may not change) and changes nothing
// here; one with `apply` changes this page's note. A heading rename's step (`renameId`) goes
// into the note's undo history; any other rewrite stays out of it: the move that caused it
// takes it back, and an undo of one's own typing must not bring back links to the old name.
import { language } from '@codemirror/language';
import { isolateHistory } from '@codemirror/commands';
import { Transaction } from '@codemirror/state';
import { headingRenamed } from './renamesteps.js';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

let loading = null;

/// The link engine, loading it on the first call.
export function loadLinks() {
  loading ??= import('./linkrewrite.js');
  return loading;
}

/// The reply to wiki.rewrite `p` in `editor`: {text, undo, changed} or, when the note cannot
/// be changed now (an input method composes, or the note is read-only), {stale}.
export async function rewriteLinks(editor, p) {
  const links = await loadLinks();
  const state = editor.view.state;
  const parser = state.facet(language)?.parser;
  if (!parser) throw new Error('wiki.rewrite: no Markdown parser');
  const parse = (text) => parser.parse(text);
  if (typeof p.text === 'string' && p.apply !== true) {
    const { text, undo } = links.rewritePlan(p.text, parse, p);
    return { text, undo };
  }
  if (editor.composing() || editor.readOnly) return { stale: true };
  const { changes, text, undo } = links.rewritePlan(state.doc.toString(), parse, p);
  if (changes.length) {
    const step = typeof p.renameId === 'string';
    const spec = { changes, userEvent: 'input.rewrite',
      annotations: step ? isolateHistory.of('full') : Transaction.addToHistory.of(false) };
    if (step) spec.effects = headingRenamed.of({ id: p.renameId });
    editor.view.dispatch(spec);
  }
  return { text, undo, changed: changes.length };
}

/// The page's handlers of the link rewrites.
export function linkingHandlers(editor) {
  return {
    // The links of a note (this one, or a text sent along) after files moved.
    async [ToPage.wikiRewrite](p) {
      return ok(await rewriteLinks(editor, p));
    },

    // The step of a rename whose redo could not go on, undone again.
    async [ToPage.headingTakeBack](p) {
      return ok({ undone: editor.takeBack(p.id) });
    },
  };
}
