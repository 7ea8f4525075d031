// A few workers that read a backlinks job's documents at once: the parse of a folder's
// candidates is most of a job, and spread over processors it takes a fraction of the time, away
// from the page's thread. The documents go out in pieces, in order, each worker taking the next
// as it finishes one, and at the end a free worker reads again a piece still out, so a worker
// held up (by its collector, or by a busy machine) does not hold up the job. Workers are made on
// the first job and closed after a quiet while.

/// How long the workers stay after a job.
export const READERS_QUIET_MS = 30_000;

/// Text a job holds at least for the workers to read it: a few changed notes are read sooner
/// where the page's parser is warm than a worker takes to start, and cost no worker's memory.
export const READERS_MIN_CHARS = 256 * 1024;

/// Text a piece holds at least, so the messages cost little beside the parse.
const PIECE_CHARS = 32 * 1024;

/// Workers for a machine with `processors`: one processor stays with the page and the program.
export const readerCount = (processors) => Math.max(1, Math.min(4, (Number(processors) || 2) - 1));

/// Thrown where the workers cannot work: the job reads its documents itself.
class Unavailable extends Error {}

/// `documents` cut into runs in order, each holding about `chars` of text or more.
export function pieces(documents, chars) {
  const out = [];
  let run = [];
  let size = 0;
  for (const doc of documents) {
    run.push(doc);
    size += doc.text.length;
    if (size >= chars) {
      out.push(run);
      run = [];
      size = 0;
    }
  }
  if (run.length) out.push(run);
  return out;
}

export class BacklinkReaders {
  constructor({
    makeWorker = () => new Worker('backlinks-worker.js'),
    count = readerCount(globalThis.navigator?.hardwareConcurrency),
    quietMs = READERS_QUIET_MS,
    minChars = READERS_MIN_CHARS,
  } = {}) {
    this.makeWorker = makeWorker;
    this.count = count;
    this.quietMs = quietMs;
    this.minChars = minChars;
    this.workers = [];
    this.pending = new Map();
    this.nextId = 1;
    this.broken = false;
    this.quiet = null;
    /// Pieces whose answers the jobs took, for a look from outside.
    this.piecesRead = 0;
  }

  /// The rows of `documents` (one list per document, in order) read against `input`, or null
  /// when no worker can read them.
  async read(input, documents) {
    const total = documents.reduce((sum, doc) => sum + doc.text.length, 0);
    if (this.broken || total < this.minChars) return null;
    clearTimeout(this.quiet);
    try {
      // Three pieces a worker at least, so the last ones even out the workers' pace.
      const parts = pieces(documents, Math.max(PIECE_CHARS, total / (this.count * 3)));
      const workers = this.started(Math.min(this.count, parts.length));
      return (await this.spread(workers, input, parts)).flat();
    } catch (error) {
      if (!(error instanceof Unavailable)) throw error;
      this.broken = true;
      this.close();
      return null;
    } finally {
      if (!this.broken) {
        this.quiet = setTimeout(() => this.close(), this.quietMs);
        this.quiet?.unref?.();  // under Node, a quiet while keeps no process alive
      }
    }
  }

  /// The answers to `parts`, in order. Each worker takes the next piece as it finishes one; once
  /// none is left, a worker that is free reads again a piece still out, the one out longest, and
  /// the first answer counts: a worker held up by its collector or the machine would otherwise
  /// hold up the whole job while the others wait idle. A piece is read twice at most.
  spread(workers, input, parts) {
    return new Promise((resolve, reject) => {
      const answers = new Array(parts.length);
      const got = new Array(parts.length).fill(false);
      const asked = new Array(parts.length).fill(0);
      let answered = 0;
      let next = 0;
      let failed = false;
      const again = () => {
        for (let at = 0; at < next; at++) if (asked[at] === 1 && !got[at]) return at;
        return -1;
      };
      const work = async (worker) => {
        while (!failed && answered < parts.length) {
          const at = next < parts.length ? next++ : again();
          if (at < 0) return;
          asked[at]++;
          const rows = await this.ask(worker, input, parts[at]);
          if (got[at]) continue;
          got[at] = true;
          answers[at] = rows;
          this.piecesRead++;
          if (++answered === parts.length) resolve(answers);
        }
      };
      // A failure after the answers are in (a worker closed while reading a piece again) is no
      // one's: the job has its rows.
      const fail = (error) => {
        failed = true;
        reject(error);
      };
      for (const worker of workers) work(worker).catch(fail);
    });
  }

  /// Stops the workers; the next job makes them again.
  close() {
    clearTimeout(this.quiet);
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    for (const { reject } of this.pending.values()) reject(new Unavailable('the readers were closed'));
    this.pending.clear();
  }

  /// The first `count` workers, made where missing.
  started(count) {
    while (this.workers.length < count) {
      let worker;
      try {
        worker = this.makeWorker();
      } catch (error) {
        throw new Unavailable(String(error?.message ?? error));
      }
      worker.onmessage = (event) => {
        const { id, rows, error } = event.data ?? {};
        const pending = this.pending.get(id);
        if (!pending) return;  // a piece of a job that was closed
        this.pending.delete(id);
        if (typeof error === 'string') pending.reject(new Error(error));
        else pending.resolve(rows);
      };
      // A worker that fails to load or dies takes its pieces with it, and the page reads itself.
      worker.onerror = (event) => {
        event?.preventDefault?.();
        this.broken = true;
        for (const [id, pending] of this.pending) {
          if (pending.worker !== worker) continue;
          this.pending.delete(id);
          pending.reject(new Unavailable(String(event?.message ?? 'the reader stopped')));
        }
      };
      this.workers.push(worker);
    }
    return this.workers.slice(0, count);
  }

  ask(worker, input, documents) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { worker, resolve, reject });
      worker.postMessage({ id, input, documents });
    });
  }
}
