// Reads the backlinks of pieces of a job's documents away from the page: a large job's documents
// are spread over a few of these, which parse them at once on other processors while the page's
// own thread stays free for typing.
import { backlinkContext, documentBacklinks } from './links.js';

// A job's pieces, and the jobs after it, mostly come with the same rest of the input.
let last = { key: null, context: null };

/// The answer to one piece {id, input, documents}: {id, rows} with a list of rows per document,
/// or {id, error}.
export function readPiece({ id, input, documents } = {}) {
  try {
    const key = JSON.stringify(input);
    if (last.key !== key) last = { key, context: backlinkContext(input) };
    return { id, rows: documents.map((doc) => documentBacklinks(doc, last.context)) };
  } catch (error) {
    return { id, error: String(error?.message ?? error) };
  }
}

if (typeof WorkerGlobalScope !== 'undefined') globalThis.onmessage = (event) => globalThis.postMessage(readPiece(event.data ?? {}));
