// Diagrams drawn by the application (the page never runs Mermaid itself), each once per source
// and appearance.

/// Drawings kept at most.
export const DIAGRAM_CACHE_SIZE = 200;

export class DiagramCache {
  /// `draw(src, dark)` resolves to the application's answer: {svg} or {error}.
  constructor(draw) {
    this.draw = draw;
    this.cache = new Map();
  }

  key(src, dark) {
    return `${dark ? 1 : 0}|${src}`;
  }

  known(src, dark) {
    const found = this.cache.get(this.key(src, dark));
    return found && !(found instanceof Promise) ? found : undefined;
  }

  render(src, dark) {
    const key = this.key(src, dark);
    const found = this.cache.get(key);
    if (found) return Promise.resolve(found);
    const promise = Promise.resolve()
      .then(() => this.draw(src, dark))
      .then(
        (result) => (result && typeof result === 'object' ? result : { error: 'No drawing' }),
        (error) => ({ error: String(error?.message ?? error), failed: true }),
      )
      .then((result) => {
        // A drawing that could not be asked for at all is asked for again next time.
        if (result.failed) this.cache.delete(key);
        else if (this.cache.get(key) === promise) this.remember(key, result);
        return result;
      });
    this.cache.set(key, promise);
    return promise;
  }

  remember(key, result) {
    this.cache.delete(key);
    this.cache.set(key, result);
    while (this.cache.size > DIAGRAM_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value);
  }
}
