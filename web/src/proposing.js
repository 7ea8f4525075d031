// The reviews, comparisons, merges and AI runs load on the first request that needs them (the
// page bundle keeps this import external). They read the page's editor packages from
// `pageShared`, as facets and fields compare by identity.
import { PAGE_SHARED, pageShared } from 'tovra:page-shared';
import { ok } from './bridge.js';
import { tooLongToCompare } from './comparelimit.js';
import { ToPage } from './kinds.js';

let loaded = null;
let loading = null;

/// The proposals module, loading it on the first call.
export function loadProposals() {
  loading ??= (() => {
    globalThis[PAGE_SHARED] = pageShared;
    return import('./proposals.js').then((module) => {
      loaded = module;
      return module;
    });
  })();
  return loading;
}

/// The proposals module if it has loaded, else null.
export function proposalsNow() {
  return loaded;
}

// The requests that need the reviews, comparisons or AI runs wait for their module, which loads
// on the first of them; the requests after it wait their turn.
const proposalKinds = new Set([ToPage.reviewMerge, ToPage.reviewConflict, ToPage.reviewUpdate, ToPage.reviewCompare,
  ToPage.reviewCompareEnd, ToPage.aiBegin, ToPage.aiPartial, ToPage.aiResult, ToPage.aiError, ToPage.aiDocumentParts,
  ToPage.aiDocumentBegin, ToPage.aiDocumentPart]);

/// For the bridge's waitFor: what a request must wait for before it runs, or null.
export function proposalsFirst(editor) {
  return (envelope) => {
    if (proposalsNow()) return null;
    const kind = envelope?.kind;
    if (!proposalKinds.has(kind) && !(kind === ToPage.cmdExecute && envelope.payload?.commandId === 'showAIActions')) return null;
    return loadProposals().then((module) => editor.useProposals(module));
  };
}

// An update of the comparison `p.compare`: taken, put off while an input method composes, or
// refused once the user closed it (or another one took its place).
function compareUpdate(editor, p) {
  const comparison = editor.comparison;
  if (comparison.id !== p.compare || typeof p.text !== 'string') return ok({ state: 'ended' });
  if (editor.composing()) return ok({ state: 'later' });
  if (tooLongToCompare(p.text, editor.doc())) {
    comparison.stop(editor.view);
    return ok({ state: 'tooLong' });
  }
  comparison.update(editor.view, p.text);
  return ok({ state: 'updated' });
}

/// The page's handlers of the reviews, comparisons and AI runs.
export function proposalHandlers(editor) {
  return {
    async [ToPage.reviewMerge](p) {
      if (editor.composing()) return ok({ state: 'later' });
      if (typeof p.text !== 'string' || typeof p.base !== 'string') return ok({ state: 'conflict' });
      const merged = proposalsNow().merge3(editor.doc().toString(), p.base, p.text);
      if (merged === null) return ok({ state: 'conflict' });
      editor.replaceFromOutside(merged);
      await editor.sync.flush();
      return ok({ state: 'merged' });
    },

    async [ToPage.reviewConflict](p) {
      if (typeof p.text !== 'string') return ok({ started: false });
      // The two reviews share one view of the differences: the disk's text comes first.
      editor.comparison.stop(editor.view);
      editor.aiReview.stop(editor.view);
      editor.review.start(editor.view, p.text, proposalsNow().conflictNote());
      return ok({ started: true });
    },

    async [ToPage.reviewUpdate](p) {
      if (p.compare !== undefined) return compareUpdate(editor, p);
      if (!editor.review.active) return ok({ state: 'ended' });
      if (editor.composing()) return ok({ state: 'later' });
      if (typeof p.text !== 'string') return ok({ state: 'ended' });
      editor.review.update(editor.view, p.text);
      return ok({ state: 'updated' });
    },

    // A comparison waits while the text on disk is reviewed.
    async [ToPage.reviewCompare](p) {
      if (editor.review.active || editor.aiReview.active || typeof p.text !== 'string' || !Number.isSafeInteger(p.id)) return ok({});
      if (tooLongToCompare(p.text, editor.doc())) return ok({ state: 'tooLong' });
      editor.comparison.start(editor.view, p.id, typeof p.name === 'string' ? p.name : '', p.text);
      return ok({ state: 'started' });
    },

    async [ToPage.reviewCompareEnd](p) {
      if (editor.comparison.id === p.id) editor.comparison.stop(editor.view);
      return ok({ state: 'ended' });
    },

    async [ToPage.aiBegin](p) {
      return ok(editor.ai.begin(p));
    },

    async [ToPage.aiPartial](p) {
      editor.ai.partial(p);
      return ok();
    },

    async [ToPage.aiResult](p) {
      editor.ai.result(p);
      return ok();
    },

    async [ToPage.aiError](p) {
      editor.ai.error(p);
      return ok();
    },

    async [ToPage.aiDocumentParts](p) {
      return ok(editor.aiDocument.parts(p));
    },

    async [ToPage.aiDocumentBegin](p) {
      return ok(editor.aiDocument.begin(p));
    },

    async [ToPage.aiDocumentPart](p) {
      return ok(editor.aiDocument.part(p));
    },
  };
}
