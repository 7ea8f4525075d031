// The reviews, comparisons, merges and AI runs load on the first request that needs them (the
// page bundle keeps this import external). They read the page's editor packages from
// `pageShared`, as facets and fields compare by identity.
import { PAGE_SHARED, pageShared } from 'tovra:page-shared';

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
