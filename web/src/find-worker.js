// Runs regular-expression searches away from the page, which stops this worker when one takes
// too long. The note's text arrives once per version and is kept here.
import { answer } from './search.js';

let text = '';
let version = null;

globalThis.onmessage = (event) => {
  const request = event.data ?? {};
  if (typeof request.text === 'string') {
    text = request.text;
    version = request.version;
  }
  if (request.version !== version) {
    globalThis.postMessage({ id: request.id, stale: true });
    return;
  }
  globalThis.postMessage({ id: request.id, ...answer(request, text) });
};

// Searches are timed from here on: loading this script is not part of any of them.
globalThis.postMessage({ ready: true });
