// Change sets as they cross the bridge: [from, to, insert] triples in UTF-16 offsets of the
// text before the edit, sorted, never cutting a surrogate pair.
import { ChangeSet, Text } from '@codemirror/state';
import { isHigh, isLow, wellFormed } from './text16.js';

const unitAt = (doc, pos) => (pos >= 0 && pos < doc.length ? doc.sliceString(pos, pos + 1).charCodeAt(0) : -1);
const cutsPair = (doc, pos) => isHigh(unitAt(doc, pos - 1)) && isLow(unitAt(doc, pos));

/// The triples of `changes`, which turn `before` into `after`. A change that would start or end
/// inside a surrogate pair of either text takes in the whole pair; inserted text is made well
/// formed, as the mirror will hold it.
export function toTriples(changes, before, after) {
  const ranges = [];
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    while (fromA > 0 && (cutsPair(before, fromA) || cutsPair(after, fromB))) {
      fromA--;
      fromB--;
    }
    while (toA < before.length && (cutsPair(before, toA) || cutsPair(after, toB))) {
      toA++;
      toB++;
    }
    const last = ranges[ranges.length - 1];
    if (last && fromA <= last.toA) {
      // Widening made two changes meet: one change covers both.
      last.toA = Math.max(last.toA, toA);
      last.toB = Math.max(last.toB, toB);
    } else {
      ranges.push({ fromA, toA, fromB, toB });
    }
  });
  return ranges.map((r) => [r.fromA, r.toA, wellFormed(after.sliceString(r.fromB, r.toB))]);
}

/// The change set that `triples` describe over a text of `length` units, or null when they
/// are not sorted, overlap, or reach past the end.
export function fromTriples(triples, length) {
  if (!Array.isArray(triples)) return null;
  const specs = [];
  let end = 0;
  for (const triple of triples) {
    if (!Array.isArray(triple) || triple.length !== 3) return null;
    const [from, to, insert] = triple;
    if (!Number.isInteger(from) || !Number.isInteger(to) || typeof insert !== 'string') return null;
    if (from < end || to < from || to > length) return null;
    specs.push({ from, to, insert });
    end = to;
  }
  try {
    return ChangeSet.of(specs, length, '\n');
  } catch {
    return null;
  }
}

/// Applies triples to a plain string (tests and checks).
export function applyTriples(text, triples) {
  let out = '';
  let at = 0;
  for (const [from, to, insert] of triples) {
    out += text.slice(at, from) + insert;
    at = to;
  }
  return out + text.slice(at);
}

/// The one change that turns `a` into `b` (CodeMirror Texts): the common prefix and suffix
/// stay, the middle is replaced.
export function diffTexts(a, b) {
  if (a.eq(b)) return ChangeSet.empty(a.length);
  const sa = a.toString();
  const sb = b.toString();
  const limit = Math.min(sa.length, sb.length);
  let start = 0;
  while (start < limit && sa.charCodeAt(start) === sb.charCodeAt(start)) start++;
  let endA = sa.length;
  let endB = sb.length;
  while (endA > start && endB > start && sa.charCodeAt(endA - 1) === sb.charCodeAt(endB - 1)) {
    endA--;
    endB--;
  }
  return ChangeSet.of([{ from: start, to: endA, insert: sb.slice(start, endB) }], sa.length, '\n');
}

/// A CodeMirror Text of `text`, lines split at "\n" only: a CR stays part of its line, so the
/// page holds exactly the characters the mirror holds.
export const textOf = (text) => Text.of(text.split('\n'));
