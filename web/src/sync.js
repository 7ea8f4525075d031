// Keeps the application's mirror of the text in step with the editor: local edits go out as
// revisioned change sets, one batch in flight at a time; answers may ask for the whole text
// (resync) or hand over the mirror's text (pull); the application's own texts come in as
// pulls and remote change sets.
import { ChangeSet } from '@codemirror/state';
import { diffTexts, fromTriples, textOf, toTriples } from './changes.js';
import { FromPage } from './kinds.js';
import { DocHasher, wellFormed } from './text16.js';

/// How long the text must rest before the page asks whether the mirror still agrees.
export const IDLE_HASH_MS = 1500;

/// `host` is the editor as the sync sees it:
///   doc() the current Text; selection() {anchor, head}; composing() an input method is busy;
///   replace(changes, {reset}) applies changes to the editor as the application's own text
///   (never undoable, never reported back); attached() the page speaks for a document now;
///   caughtUp(), when present, hears that the application has taken every local edit.
/// `post(kind, payload)` resolves with the application's reply body (or rejects).
export class DocSync {
  constructor({ host, post, timers = globalThis, idleHashMs = IDLE_HASH_MS }) {
    this.host = host;
    this.post = post;
    this.timers = timers;
    this.idleHashMs = idleHashMs;
    this.hasher = new DocHasher();
    this.reset(textOf(''), 0);
  }

  /// Starts over from the application's text at `revision` (an attach).
  reset(doc, revision) {
    this.base = doc; // the text the application holds, at `revision`
    this.revision = revision;
    this.highest = revision;
    this.sent = null; // the batch awaiting its answer: {changes, baseRevision, revision, doc, epoch}
    this.pending = ChangeSet.empty(doc.length); // local edits after `sent` (or `base`)
    this.epoch = (this.epoch ?? 0) + 1; // raised whenever the base is replaced under a batch
    this.resyncing = null;
    this.hashedRevision = -1;
    this.cancelTimers();
    this.wake();
  }

  nextRevision() {
    this.highest = Math.max(this.highest, this.revision) + 1;
    return this.highest;
  }

  /// Nothing local that the application has not yet taken.
  get settled() {
    return !this.sent && this.pending.empty && !this.resyncing;
  }

  /// A local edit: `changes` turned the editor's previous text into its current one.
  local(changes) {
    this.pending = this.pending.compose(changes);
    this.schedule();
  }

  schedule() {
    if (this.sendQueued || this.sent || this.resyncing) return;
    // Edits of one task go out together, before the page next paints.
    this.sendQueued = true;
    queueMicrotask(() => {
      this.sendQueued = false;
      this.send(false);
    });
  }

  cancelTimers() {
    if (this.idleTimer) this.timers.clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }

  send(force) {
    if (this.sent || this.resyncing || !this.host.attached()) return;
    if (this.pending.empty) {
      this.settle();
      return;
    }
    if (this.host.composing() && !force) return; // sent when the composition ends or on flush
    const from = this.sent ? this.sent.doc : this.base;
    const doc = this.host.doc();
    const changes = this.pending;
    let unchangedTo = doc.length;
    changes.iterChangedRanges((fromA) => { unchangedTo = Math.min(unchangedTo, fromA); });
    if (this.hasher.doc !== from) unchangedTo = 0;
    const batch = {
      changes,
      baseRevision: this.revision,
      revision: this.nextRevision(),
      doc,
      epoch: this.epoch,
    };
    this.sent = batch;
    this.pending = ChangeSet.empty(doc.length);
    const payload = {
      changes: toTriples(changes, from, doc),
      baseRevision: batch.baseRevision,
      revision: batch.revision,
      hash: this.hasher.hash(doc, unchangedTo),
      selection: this.host.selection(),
    };
    this.request(FromPage.docChanges, payload).then(
      (body) => this.answered(batch, body?.result),
      () => this.answered(batch, undefined),
    );
  }

  answered(batch, result) {
    if (batch.epoch !== this.epoch) return; // the base was replaced meanwhile; that edit is rebased
    this.sent = null;
    if (result && typeof result.pull === 'string') {
      this.noteRevision(result.revision);
      // Our batch was refused: it goes again on top of the mirror's text.
      this.adopt(result.pull, Number(result.revision), { own: batch.changes.compose(this.pending) });
    } else if (result && result.resync === true) {
      this.base = batch.doc;
      this.revision = batch.revision;
      this.noteRevision(result.revision);
      this.resync();
      return;
    } else {
      // Taken, or no answer at all: either way the batch is the application's business now; a
      // mismatch shows in the next batch's answer or the idle check.
      this.base = batch.doc;
      this.revision = batch.revision;
      this.noteRevision(result?.revision);
    }
    this.send(this.forcing);
    this.settle();
  }

  // A post that throws is a post that failed: the batch must not stay out for ever.
  request(kind, payload) {
    try {
      return Promise.resolve(this.post(kind, payload));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  noteRevision(value) {
    if (Number.isSafeInteger(value)) this.highest = Math.max(this.highest, value);
  }

  /// Sends the whole current text, which becomes the mirror's.
  resync() {
    const doc = this.host.doc();
    const revision = this.nextRevision();
    this.base = doc;
    this.revision = revision;
    this.sent = null;
    this.pending = ChangeSet.empty(doc.length);
    this.epoch++;
    const epoch = this.epoch;
    const done = () => {
      if (this.resyncing === running) this.resyncing = null;
      if (epoch === this.epoch) this.send(this.forcing);
      else this.settle();
    };
    const running = this.request(FromPage.docResync, { revision, text: wellFormed(doc.toString()) }).then(done, done);
    this.resyncing = running;
  }

  /// Takes the application's text at `revision`. Local edits not yet taken by the application
  /// (`own`, from the current base; by default all of them) are kept on top of it unless
  /// `reset`.
  adopt(text, revision, { reset = false, own } = {}) {
    const incoming = typeof text === 'string' ? textOf(text) : text;
    if (!Number.isSafeInteger(revision)) revision = this.revision;
    own ??= this.sent ? this.sent.changes.compose(this.pending) : this.pending;
    if (!reset && revision === this.revision && incoming.eq(this.base) && !this.resyncing) return;
    const current = this.host.doc();
    let keep;
    let change;
    if (reset || own.empty) {
      change = diffTexts(current, incoming);
      keep = ChangeSet.empty(incoming.length);
    } else {
      const theirs = diffTexts(this.base, incoming);
      change = theirs.map(own, true);
      keep = own.map(theirs);
    }
    this.base = incoming;
    this.revision = revision;
    this.noteRevision(revision);
    this.sent = null;
    this.pending = keep;
    this.epoch++;
    this.host.replace(change, { reset });
    this.send(this.forcing);
  }

  /// A change set another view made, at `baseRevision`. Applied only on top of exactly that
  /// text with nothing of ours outstanding; returns false when stale.
  remote(triples, baseRevision, revision) {
    if (!this.settled || this.host.composing() || baseRevision !== this.revision) return false;
    const changes = fromTriples(triples, this.base.length);
    if (!changes || !Number.isSafeInteger(revision)) return false;
    this.host.replace(changes, { reset: false });
    this.base = this.host.doc();
    this.revision = revision;
    this.noteRevision(revision);
    this.pending = ChangeSet.empty(this.base.length);
    this.settle();
    return true;
  }

  /// Sends everything held, composing or not, and resolves with the revision once every batch
  /// was answered.
  async flush() {
    this.forcing = true;
    try {
      while (this.host.attached() && !this.settled) {
        if (!this.sent && !this.resyncing) this.send(true);
        if (this.settled) break;
        await new Promise((wake) => this.waiters.push(wake));
      }
    } finally {
      this.forcing = false;
    }
    return this.revision;
  }

  /// Wakes the flushes once nothing is outstanding, and starts the idle check.
  settle() {
    if (!this.settled) return;
    this.wake();
    this.host.caughtUp?.();
    this.scheduleHash();
  }

  wake() {
    const waiters = this.waiters ?? [];
    this.waiters = [];
    for (const wake of waiters) wake();
  }

  scheduleHash() {
    if (this.idleTimer) this.timers.clearTimeout(this.idleTimer);
    this.idleTimer = this.timers.setTimeout(() => {
      this.idleTimer = null;
      this.checkHash();
    }, this.idleHashMs);
  }

  /// While idle: asks whether the mirror at our revision has our text.
  checkHash() {
    if (!this.settled || !this.host.attached() || this.hashedRevision === this.revision) return;
    const revision = this.revision;
    const epoch = this.epoch;
    this.hashedRevision = revision;
    const hash = this.hasher.hash(this.base);
    this.request(FromPage.docHash, { revision, hash }).then((body) => {
      const result = body?.result;
      if (!result || result.match !== false || epoch !== this.epoch || !this.settled) return;
      if (typeof result.pull === 'string') this.adopt(result.pull, Number(result.revision));
      else this.resync();
    }, () => {});
  }
}
