// Three-way merge of whole lines: the changes of both sides against their common base are
// taken together when they touch different lines; overlapping changes refuse the merge.
import { diff3Merge } from 'node-diff3';

const lines = (text) => text.match(/[^\n]*\n|[^\n]+$/g) ?? [];

/// The merged text of `mine` and `theirs`, both derived from `base`, or null on a conflict.
export function merge3(mine, base, theirs) {
  if (mine === theirs) return mine;
  if (theirs === base) return mine;
  if (mine === base) return theirs;
  let out = '';
  for (const region of diff3Merge(lines(mine), lines(base), lines(theirs))) {
    if (region.conflict) return null;
    out += region.ok.join('');
  }
  return out;
}
