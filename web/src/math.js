// Formulas typeset by the math worker, each once: results are kept by TeX, display style and
// numbering, and asked for again only after they were dropped to stay under the cap.

/// Typeset formulas kept at most.
export const MATH_CACHE_SIZE = 2000;

export class MathTypesetter {
  /// `makeWorker()` gives the worker; when it cannot be made, every formula stays TeX.
  constructor(makeWorker = () => new Worker('math-worker.js')) {
    this.makeWorker = makeWorker;
    this.worker = undefined;
    this.cache = new Map();
    this.waiting = new Map();
    this.nextId = 1;
    this.numbering = 'none';
  }

  start() {
    if (this.worker !== undefined) return this.worker;
    try {
      this.worker = this.makeWorker();
      this.worker.onmessage = (event) => {
        const { id, ...result } = event.data ?? {};
        this.waiting.get(id)?.(result);
        this.waiting.delete(id);
      };
      this.worker.onerror = (event) => {
        event.preventDefault?.();
        this.fail('The formula worker stopped');
      };
    } catch (error) {
      this.worker = null;
      this.failure = String(error?.message ?? error);
    }
    return this.worker;
  }

  fail(message) {
    for (const done of this.waiting.values()) done({ error: message });
    this.waiting.clear();
    this.worker = null;
    this.failure = message;
  }

  key(op, tex, display) {
    return `${op}|${display ? 1 : 0}|${this.numbering}|${tex}`;
  }

  /// The result when it is known already: {svg} or {svg, error} or {error}; else undefined.
  known(tex, display, op = 'svg') {
    const found = this.cache.get(this.key(op, tex, display));
    return found && !(found instanceof Promise) ? found : undefined;
  }

  /// Resolves to {svg} (or {mathml} with op "mathml"), with `error` when the TeX is wrong.
  typeset(tex, display, op = 'svg') {
    const key = this.key(op, tex, display);
    const found = this.cache.get(key);
    if (found) return Promise.resolve(found);
    const worker = this.start();
    if (!worker) return Promise.resolve({ error: this.failure ?? 'No formula worker' });
    const id = this.nextId++;
    const promise = new Promise((resolve) => this.waiting.set(id, resolve)).then((result) => {
      if (this.cache.get(key) === promise) this.remember(key, result);
      return result;
    });
    this.cache.set(key, promise);
    worker.postMessage({ id, op, tex, display, numbering: this.numbering });
    return promise;
  }

  remember(key, result) {
    this.cache.delete(key);
    this.cache.set(key, result);
    while (this.cache.size > MATH_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value);
  }
}
