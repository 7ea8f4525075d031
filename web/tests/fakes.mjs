// A document mirror that answers the page's text messages as the application does, and an
// editor host over a plain EditorState, for the sync tests.
import { EditorState } from '@codemirror/state';
import { applyTriples } from '../src/changes.js';
import { hash16 } from '../src/text16.js';

export class FakeMirror {
  constructor(text = '', revision = 0) {
    this.text = text;
    this.revision = revision;
    this.log = [];
    this.hold = false; // keep answers until release()
    this.held = [];
    this.views = 1; // with more, a change set that does not fit is answered with the text
  }

  answer(value) {
    if (!this.hold) return Promise.resolve(value);
    return new Promise((resolve) => this.held.push(() => resolve(value)));
  }

  release() {
    const held = this.held;
    this.held = [];
    for (const go of held) go();
  }

  divergence() {
    if (this.views > 1) return { revision: this.revision, pull: this.text };
    return { revision: this.revision, resync: true };
  }

  post = (kind, payload) => {
    this.log.push({ kind, payload: structuredClone(payload) });
    if (kind === 'doc.changes') {
      const { changes, baseRevision, revision, hash } = payload;
      if (baseRevision !== this.revision) return this.answer({ result: this.divergence() });
      this.text = applyTriples(this.text, changes);
      this.revision = revision;
      if (hash !== undefined && hash !== hash16(this.text)) return this.answer({ result: this.divergence() });
      return this.answer({ result: { revision } });
    }
    if (kind === 'doc.resync') {
      this.text = payload.text;
      this.revision = payload.revision;
      return this.answer({ result: { revision: payload.revision } });
    }
    if (kind === 'doc.hash') {
      const match = payload.revision !== this.revision || payload.hash === hash16(this.text);
      return this.answer({ result: { match } });
    }
    return this.answer({ result: {} });
  };

  kinds() {
    return this.log.map((entry) => entry.kind);
  }
}

/// An editor over an EditorState: `type` makes local edits, `replace` takes the application's.
export class FakeHost {
  constructor(text = '') {
    this.state = EditorState.create({ doc: text, extensions: EditorState.lineSeparator.of('\n') });
    this.isComposing = false;
    this.sync = null;
  }

  doc() {
    return this.state.doc;
  }
  selection() {
    const { anchor, head } = this.state.selection.main;
    return { anchor, head };
  }
  composing() {
    return this.isComposing;
  }
  attached() {
    return true;
  }
  replace(changes) {
    this.state = this.state.update({ changes }).state;
  }
  type(spec) {
    const tr = this.state.update({ changes: spec });
    this.state = tr.state;
    this.sync.local(tr.changes);
  }
  text() {
    return this.state.doc.toString();
  }
}

export const tick = () => new Promise((r) => setTimeout(r, 0));

export async function until(condition, limit = 2000) {
  const end = Date.now() + limit;
  while (!condition()) {
    if (Date.now() > end) throw new Error('condition never held');
    await tick();
  }
}

/// A small seeded generator, so a failing case can be replayed: random(seed)(n) is in [0, n).
export function random(seed) {
  let s = seed >>> 0;
  return (n) => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return Math.floor((s / 2 ** 32) * n);
  };
}

const pieces = ['a', 'b', ' ', '\n', '\r\n', '\r', '😀', '😁', '\ud83d', '\ude00', 'é', '#', '|'];
/// `n` random pieces: letters, line breaks of every kind, emoji and lone surrogate halves.
export const someText = (rand, n) => Array.from({ length: n }, () => pieces[rand(pieces.length)]).join('');

/// Timers that do not keep the test process alive once the tests are done.
export const quietTimers = {
  setTimeout(run, ms) {
    const timer = setTimeout(run, ms);
    timer.unref();
    return timer;
  },
  clearTimeout,
};
