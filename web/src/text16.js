// Text as UTF-16 code units, the way the application's mirror measures and hashes it.

export const isHigh = (unit) => unit >= 0xd800 && unit <= 0xdbff;
export const isLow = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const anySurrogate = /[\uD800-\uDFFF]/;

/// `text` with every lone surrogate replaced by U+FFFD, as the mirror (which holds UTF-8)
/// stores it. Same length in UTF-16 units.
export function wellFormed(text) {
  if (!anySurrogate.test(text)) return text;
  return text.replace(loneSurrogate, '\uFFFD');
}

/// Every string inside `value` (objects and arrays, recursively) made well formed.
export function wellFormedDeep(value) {
  if (typeof value === 'string') return wellFormed(value);
  if (Array.isArray(value)) return value.map(wellFormedDeep);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, item] of Object.entries(value)) out[key] = wellFormedDeep(item);
    return out;
  }
  return value;
}

const FNV_BASIS = 2166136261;
const FNV_PRIME = 16777619;

/// 32-bit FNV-1a that folds in UTF-16 units one at a time, each as a whole 16-bit value, with
/// lone surrogates read as U+FFFD. Fed in pieces, it gives the hash of the pieces joined.
export class Fnv16 {
  constructor(h = FNV_BASIS, held = -1) {
    this.h = h;
    this.held = held; // a high surrogate whose partner has not been seen yet
  }

  fold(unit) {
    this.h = Math.imul(this.h ^ unit, FNV_PRIME) >>> 0;
  }

  update(text) {
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (this.held >= 0) {
        if (isLow(unit)) {
          this.fold(this.held);
          this.fold(unit);
          this.held = -1;
          continue;
        }
        this.fold(0xfffd);
        this.held = -1;
      }
      if (isHigh(unit)) this.held = unit;
      else this.fold(isLow(unit) ? 0xfffd : unit);
    }
    return this;
  }

  digest() {
    return this.held >= 0 ? Math.imul(this.h ^ 0xfffd, FNV_PRIME) >>> 0 : this.h >>> 0;
  }

  copy() {
    return new Fnv16(this.h, this.held);
  }
}

/// The mirror's hash of `text`.
export function hash16(text) {
  return new Fnv16().update(text).digest();
}

/// Hashes successive versions of one document, refolding only from the first changed
/// position: the state is kept every `step` units of the last version hashed.
export class DocHasher {
  constructor(step = 1 << 15) {
    this.step = step;
    this.doc = null;
    this.value = 0;
    this.marks = []; // {pos, state} in ascending pos, state after folding [0, pos)
  }

  /// The hash of `doc` (a CodeMirror Text), where `doc` equals the last version hashed before
  /// position `unchangedTo`. Pass 0 when nothing is known.
  hash(doc, unchangedTo = 0) {
    if (doc === this.doc) return this.value;
    if (!this.doc) unchangedTo = 0;
    let keep = 0;
    while (keep < this.marks.length && this.marks[keep].pos <= unchangedTo) keep++;
    this.marks.length = keep;
    const start = keep ? this.marks[keep - 1] : { pos: 0, state: new Fnv16() };
    const state = start.state.copy();
    let pos = start.pos;
    let next = (Math.floor(pos / this.step) + 1) * this.step;
    for (const iter = doc.iterRange(pos); !iter.next().done;) {
      const piece = iter.value;
      state.update(piece);
      pos += piece.length;
      if (pos >= next) {
        this.marks.push({ pos, state: state.copy() });
        next = (Math.floor(pos / this.step) + 1) * this.step;
      }
    }
    this.doc = doc;
    this.value = state.digest();
    return this.value;
  }
}
