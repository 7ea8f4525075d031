// The stand-in editor page: a plain text area that speaks the bridge. Requests from the
// application arrive through tovra.receive(m) (m: the envelope, as JSON text or an object) and
// are answered {result} or {error: {code, message}}; the page's own messages go through
// tovra.post(kind, payload, attached), which resolves with the application's reply body.
'use strict';

(() => {
  const startMs = performance.timeOrigin;
  const channel = window.webkit?.messageHandlers?.tovra;
  const area = document.getElementById('text');

  const state = {
    documentId: null,
    generation: null,
    attached: false,
    mode: 'live',
    revision: 0, // the revision of `known`
    known: '', // the text as the application last took it
    syncing: null, // the running send of local edits
    composing: false,
  };
  let nextRequest = 1;

  // One message to the application. Attached kinds carry the identifiers of the latest attach.
  function post(kind, payload = {}, attached = false) {
    if (!channel) return Promise.reject(new Error('no bridge'));
    const body = { protocolVersion: 1, kind, requestId: nextRequest++, payload };
    if (attached) {
      body.documentId = state.documentId;
      body.attachmentGeneration = state.generation;
    }
    return channel.postMessage(body);
  }

  // 32-bit FNV-1a over UTF-16 code units, each unit folded in whole.
  function hash(text) {
    let h = 2166136261;
    for (let i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 16777619) >>> 0;
    }
    return h >>> 0;
  }

  const isHigh = (unit) => unit >= 0xd800 && unit <= 0xdbff;
  const isLow = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

  // The one change [from, to, insert] (UTF-16 offsets of `before`) that turns `before` into
  // `after`, never cutting a surrogate pair; null when they are equal.
  function diff(before, after) {
    if (before === after) return null;
    let start = 0;
    const limit = Math.min(before.length, after.length);
    while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
    if (start > 0 && isHigh(before.charCodeAt(start - 1))) start--;
    let endBefore = before.length;
    let endAfter = after.length;
    while (endBefore > start && endAfter > start && before.charCodeAt(endBefore - 1) === after.charCodeAt(endAfter - 1)) {
      endBefore--;
      endAfter--;
    }
    if (endBefore < before.length && isLow(before.charCodeAt(endBefore))) {
      endBefore++;
      endAfter++;
    }
    return [start, endBefore, after.slice(start, endAfter)];
  }

  function selection() {
    const backward = area.selectionDirection === 'backward';
    return {
      anchor: backward ? area.selectionEnd : area.selectionStart,
      head: backward ? area.selectionStart : area.selectionEnd,
    };
  }

  function adopt(text, revision) {
    area.value = text;
    state.known = area.value;
    state.revision = revision;
  }

  function publishState() {
    if (!state.attached) return;
    post('cmd.state', { mode: state.mode, revision: state.revision, selection: selection(), scrollTop: Math.round(area.scrollTop) }, true)
      .catch(() => {});
  }

  // Sends local edits one batch at a time, each on the answer of the one before.
  async function runSync() {
    while (state.attached && area.value !== state.known) {
      const text = area.value;
      const base = state.revision;
      const revision = base + 1;
      let answer = null;
      try {
        answer = await post('doc.changes', { baseRevision: base, revision, changes: [diff(state.known, text)], hash: hash(text), selection: selection() }, true);
      } catch (e) {
        answer = null;
      }
      state.known = text;
      state.revision = revision;
      const result = answer?.result;
      if (!result) break; // refused or unanswered: nothing more to say until the next edit
      if (typeof result.pull === 'string') {
        adopt(result.pull, Number(result.revision) || revision);
      } else if (result.resync === true) {
        await post('doc.resync', { revision: state.revision, text: state.known }, true).catch(() => {});
      }
    }
  }

  function sync() {
    if (!state.syncing) state.syncing = runSync().finally(() => { state.syncing = null; });
    return state.syncing;
  }

  // Resolves once every local edit has been sent and answered.
  async function settle() {
    while (state.attached && (state.syncing || area.value !== state.known)) await sync();
  }

  function applyChanges(text, changes) {
    for (let i = changes.length - 1; i >= 0; i--) {
      const [from, to, insert] = changes[i];
      text = text.slice(0, from) + insert + text.slice(to);
    }
    return text;
  }

  const ignore = async () => ({ result: {} });

  const handlers = {
    async attach(p, m) {
      const received = Date.now();
      state.documentId = m.documentId;
      state.generation = m.attachmentGeneration;
      state.mode = p.mode === 'source' ? 'source' : 'live';
      document.body.dataset.mode = state.mode;
      adopt(typeof p.text === 'string' ? p.text : '', Number(p.revision) || 0);
      area.readOnly = p.readOnly === true;
      const anchor = Number(p.selection?.anchor) || 0;
      const head = Number(p.selection?.head) || 0;
      area.setSelectionRange(Math.min(anchor, head), Math.max(anchor, head), anchor > head ? 'backward' : 'forward');
      area.scrollTop = Number(p.scrollTop) || 0;
      const created = Date.now();
      state.attached = true;
      publishState();
      return { result: { steps: [received, created, Date.now()] } };
    },
    async flush() {
      await settle();
      return { result: { revision: state.revision, composing: state.composing } };
    },
    async 'doc.pull'(p) {
      if (typeof p.pull === 'string') adopt(p.pull, Number(p.revision) || 0);
      return { result: {} };
    },
    async 'doc.remote'(p) {
      let changes = p.changes;
      if (!Array.isArray(changes) && typeof p.changesJSON === 'string') changes = JSON.parse(p.changesJSON);
      if (!Array.isArray(changes) || p.baseRevision !== state.revision || area.value !== state.known) {
        return { result: { stale: true } };
      }
      adopt(applyChanges(state.known, changes), Number(p.revision) || 0);
      return { result: {} };
    },
    async applyExternal(p) {
      if (p.expectRevision !== state.revision || typeof p.text !== 'string') return { result: { stale: true } };
      area.value = p.text;
      await settle();
      return { result: { revision: state.revision } };
    },
    async 'doc.readOnly'(p) {
      area.readOnly = p.readOnly === true;
      return { result: {} };
    },
    'settings.apply': ignore,
    'view.assistive': ignore,
    'view.chrome': ignore,
    'doc.base': ignore,
    'find.close': ignore,
    'wiki.changed': ignore,
    'backlinks.set': ignore,
  };

  async function receive(m) {
    const envelope = typeof m === 'string' ? JSON.parse(m) : m;
    const kind = envelope?.kind;
    const handler = Object.hasOwn(handlers, kind) ? handlers[kind] : null;
    if (!handler) return { error: { code: 'unknown-kind', message: String(kind) } };
    // A request sent for an older attachment must not touch the current one.
    if (kind !== 'attach' && state.generation !== null && envelope.attachmentGeneration < state.generation) {
      return { error: { code: 'stale-generation', message: kind } };
    }
    return handler(envelope.payload ?? {}, envelope);
  }

  area.addEventListener('input', () => { if (!state.composing) sync(); });
  area.addEventListener('compositionstart', () => { state.composing = true; });
  area.addEventListener('compositionend', () => { state.composing = false; sync(); });
  document.addEventListener('selectionchange', publishState);
  window.addEventListener('error', (event) => {
    if (!state.attached) return;
    post('editor.error', { message: String(event.message ?? ''), stack: String(event.error?.stack ?? '') }, true).catch(() => {});
  });

  window.tovra = { receive, post, handlers, hash, diff };

  post('editor.ready', { epochMs: Date.now(), startMs }).catch(() => {});
  requestAnimationFrame(() => requestAnimationFrame(() => {
    post('diag.painted', { epochMs: Date.now() }).catch(() => {});
  }));
})();
