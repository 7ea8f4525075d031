// The page's end of the bridge. Requests arrive through receive(m), m being the envelope as
// JSON text (or an object), and are answered {result} or {error: {code, message}}; the page's
// own messages go out through post(), which resolves with the application's reply body.
import { fromPage, toPage, unattached } from './kinds.js';
import { wellFormedDeep } from './text16.js';

export const PROTOCOL_VERSION = 1;

export class Bridge {
  /// `channel` is the application's message handler (absent outside the application).
  constructor(channel) {
    this.channel = channel;
    this.handlers = {};
    this.documentId = null;
    this.generation = null;
    this.nextRequest = 1;
    this.prerequisite = null;
    this.held = null;
  }

  /// `prerequisite(envelope)` gives what a request must wait for before it runs (a module still
  /// loading), or null.
  waitFor(prerequisite) {
    this.prerequisite = prerequisite;
  }

  /// Adds handlers by kind; each takes (payload, envelope) and returns the whole answer. Each
  /// module brings its own table, and a kind has one handler only.
  handle(table) {
    for (const kind of Object.keys(table)) {
      if (!toPage.has(kind)) throw new Error(`the application never sends "${kind}"`);
      if (Object.hasOwn(this.handlers, kind)) throw new Error(`a second handler for "${kind}"`);
    }
    Object.assign(this.handlers, table);
  }

  /// The attachment the page speaks for from now on.
  attachTo(envelope) {
    this.documentId = envelope.documentId ?? null;
    this.generation = envelope.attachmentGeneration ?? null;
  }

  receive(m) {
    let envelope;
    try {
      envelope = typeof m === 'string' ? JSON.parse(m) : m;
    } catch (error) {
      return Promise.reject(error);
    }
    // Requests that come while one waits wait behind it: each starts in the order they came.
    const wait = this.held ?? this.prerequisite?.(envelope) ?? null;
    if (!wait) return this.run(envelope);
    let started;
    const turn = new Promise((resolve) => {
      started = resolve;
    });
    this.held = turn;
    turn.then(() => {
      if (this.held === turn) this.held = null;
    });
    const go = () => {
      started();
      return this.run(envelope);
    };
    // A prerequisite that failed leaves the handler to fail and answer so.
    return wait.then(go, go);
  }

  async run(envelope) {
    const kind = envelope?.kind;
    const handler = typeof kind === 'string' && Object.hasOwn(this.handlers, kind) ? this.handlers[kind] : null;
    if (!handler) return { error: { code: 'unknown-kind', message: String(kind) } };
    // A request sent for an older attachment must not touch the current one.
    if (kind !== 'attach' && this.generation !== null && envelope.attachmentGeneration < this.generation) {
      return { error: { code: 'stale-generation', message: kind } };
    }
    const payload = envelope.payload && typeof envelope.payload === 'object' ? envelope.payload : {};
    return handler(payload, envelope);
  }

  /// One message to the application. Its strings are made well formed first: the application
  /// cannot read a lone surrogate.
  post(kind, payload = {}) {
    if (!fromPage.has(kind)) throw new Error(`the page may not send "${kind}"`);
    if (!this.channel) return Promise.reject(new Error('no bridge'));
    const body = { protocolVersion: PROTOCOL_VERSION, kind, requestId: this.nextRequest++, payload: wellFormedDeep(payload) };
    if (!unattached.has(kind)) {
      body.documentId = this.documentId;
      body.attachmentGeneration = this.generation;
    }
    return this.channel.postMessage(body);
  }
}

export const ok = (result = {}) => ({ result });
