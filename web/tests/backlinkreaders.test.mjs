// The backlinks workers, each standing in here for a worker of the page: it answers a piece
// through the worker's own reading, after a delay of its own, so pieces finish out of order.
import assert from 'node:assert/strict';
import test from 'node:test';
import { BacklinkReaders, READERS_MIN_CHARS, pieces, readerCount } from '../src/backlinkreaders.js';
import { readPiece } from '../src/backlinks-worker.js';
import { backlinkContext, documentBacklinks } from '../src/links.js';

const ROOT = '/notes';
const made = [];

class FakeWorker {
  constructor({ delay = () => 0, answer = readPiece } = {}) {
    this.delay = delay;
    this.answer = answer;
    this.pieces = 0;
    this.terminated = false;
    made.push(this);
  }

  postMessage(data) {
    // A worker gets its own copy, as the page's workers do.
    const copy = structuredClone(data);
    this.pieces++;
    setTimeout(() => {
      if (!this.terminated) this.onmessage?.({ data: this.answer(copy) });
    }, this.delay(this.pieces));
  }

  terminate() {
    this.terminated = true;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/// Waits for `happened()`, looking every few milliseconds.
async function until(happened, what) {
  for (let i = 0; i < 2000 && !happened(); i++) await sleep(5);
  assert.ok(happened(), what);
}

/// Documents of which every third links to the note, some in code; `size` pads each.
function documents(count, size = 0) {
  const pad = 'Plain words, no link here.\n'.repeat(Math.ceil(size / 27));
  return Array.from({ length: count }, (_, i) => ({
    path: `${ROOT}/n${i}.md`,
    text: [`# Note ${i}`, pad, i % 3 === 0 ? `See [[Target]] from ${i}.` : '`[[Target]]`', i % 5 === 0 ? '[t](Target.md)' : ''].join('\n'),
    imageRoot: null,
  }));
}

const input = {
  root: ROOT,
  current: `${ROOT}/Target.md`,
  files: [`${ROOT}/Target.md`],
  directories: [],
  unavailable: [],
  skipped: [],
  caseSensitive: true,
  flags: { obsidian: true },
  inventoryComplete: true,
};

const readHere = (docs) => docs.map((doc) => documentBacklinks(doc, backlinkContext({ ...input, documents: [] })));

test('pieces keep the documents in order, each with its share of text', () => {
  const docs = [10, 10, 30, 5, 5, 5, 40].map((n, i) => ({ path: `/d${i}`, text: 'x'.repeat(n) }));
  const cases = [
    // [chars, lengths of the pieces' texts]
    [20, [20, 30, 55]],
    [50, [50, 55]],
    [1000, [105]],
    [1, [10, 10, 30, 5, 5, 5, 40]],
  ];
  for (const [chars, sizes] of cases) {
    const out = pieces(docs, chars);
    assert.deepEqual(out.flat(), docs, `order at ${chars}`);
    assert.deepEqual(out.map((run) => run.reduce((sum, doc) => sum + doc.text.length, 0)), sizes, `sizes at ${chars}`);
  }
  assert.deepEqual([1, 2, 3, 8, 64].map(readerCount), [1, 1, 2, 4, 4]);
  assert.equal(readerCount(undefined), 1);
});

test('the readers give every document its own rows in order, whichever worker reads it', async () => {
  made.length = 0;
  // Slow first pieces: later pieces finish before earlier ones.
  const readers = new BacklinkReaders({ makeWorker: () => new FakeWorker({ delay: (n) => (n === 1 ? 15 : 1) }), count: 3, minChars: 0 });
  const docs = documents(60, 40 * 1024);
  const rows = await readers.read(input, docs);
  assert.deepEqual(rows, readHere(docs));
  assert.ok(rows.flat().length > 20);
  assert.equal(made.length, 3);
  assert.ok(made.every((worker) => worker.pieces > 1), 'each worker takes more than one piece');
  // The next job uses the same workers.
  assert.deepEqual(await readers.read(input, docs.slice(7, 30)), readHere(docs.slice(7, 30)));
  assert.equal(made.length, 3);
  readers.close();
});

test('a worker held up on a piece holds up no job: a free worker reads the piece again', async () => {
  made.length = 0;
  // The first worker keeps every answer until let go; the others answer at once.
  const kept = [];
  const readers = new BacklinkReaders({
    makeWorker: () => {
      const worker = new FakeWorker();
      if (made.length > 1) return worker;
      return Object.assign(worker, {
        postMessage(data) {
          kept.push(() => FakeWorker.prototype.postMessage.call(worker, data));
        },
      });
    },
    count: 3,
    minChars: 0,
  });
  const docs = documents(30, 4 * 1024);
  const rows = await readers.read(input, docs);
  assert.deepEqual(rows, readHere(docs));
  assert.equal(kept.length, 1, 'the held worker took one piece and no more');
  const read = readers.piecesRead;

  // Its late answer changes nothing, and it serves the next job.
  for (const answer of kept.splice(0)) answer();
  await until(() => readers.pending.size === 0, 'the late answer came');
  assert.equal(readers.piecesRead, read, 'a piece read twice counts once');
  const next = readers.read(input, docs.slice(3, 20));
  await until(() => kept.length > 0, 'the worker got a piece of the next job');
  for (const answer of kept.splice(0)) answer();
  assert.deepEqual(await next, readHere(docs.slice(3, 20)));
  readers.close();
});

test('the page reads itself where the job is small or no worker can read', async () => {
  made.length = 0;
  const docs = documents(4);
  const small = new BacklinkReaders({ makeWorker: () => new FakeWorker() });
  assert.equal(await small.read(input, docs), null, 'a small job');
  assert.equal(made.length, 0);

  const refused = new BacklinkReaders({ makeWorker: () => { throw new Error('no workers here'); }, minChars: 0 });
  assert.equal(await refused.read(input, docs), null, 'no worker made');

  // A worker whose script does not load: its error comes instead of an answer.
  const failing = new BacklinkReaders({ makeWorker: () => Object.assign(new FakeWorker(), { postMessage() { setTimeout(() => this.onerror?.({ message: 'load failed' }), 1); } }), minChars: 0 });
  assert.equal(await failing.read(input, docs), null, 'a worker that fails');
  const before = made.length;
  assert.equal(await failing.read(input, docs), null, 'and stays left out');
  assert.equal(made.length, before);
  assert.ok(made.every((worker) => worker.terminated));
});

test('a piece that cannot be read fails the read with its reason', async () => {
  const readers = new BacklinkReaders({ makeWorker: () => new FakeWorker(), minChars: 0 });
  await assert.rejects(readers.read({ ...input, files: null }, documents(3)), /map/);
  // The workers still serve.
  assert.deepEqual(await readers.read(input, documents(3)), readHere(documents(3)));
  readers.close();
});

test('the workers close after a quiet while and are made again for the next job', async () => {
  made.length = 0;
  const readers = new BacklinkReaders({ makeWorker: () => new FakeWorker(), count: 2, minChars: 0, quietMs: 20 });
  await readers.read(input, documents(90, 1024));
  assert.equal(made.length, 2);
  await until(() => made.every((worker) => worker.terminated), 'the workers closed');
  assert.deepEqual(await readers.read(input, documents(9)), readHere(documents(9)));
  assert.equal(made.filter((worker) => !worker.terminated).length, 1);
  readers.close();
});

test('a large backlinks job goes to the workers; cancelled, it answers without waiting for them', async () => {
  made.length = 0;
  // While `held` is set the workers keep their answers.
  let held = [];
  globalThis.Worker = class extends FakeWorker {
    postMessage(data) {
      if (!held) return super.postMessage(data);
      held.push(() => super.postMessage(data));
    }
  };
  const { backlinksJob, cancelJob } = await import('../src/jobs.js');
  const docs = documents(40, READERS_MIN_CHARS / 20);
  const job = (id, texts = docs) => backlinksJob({ input: { ...input, documents: texts }, selected: [], job: id });

  const running = job('held');
  await until(() => held.length > 0, 'the workers got pieces');
  assert.deepEqual(cancelJob({ job: 'held' }), { result: { cancelled: true } });
  assert.equal((await running).error?.code, 'cancelled');

  // The cancelled job's pieces come back later and are left; the next job has its own rows.
  const late = held;
  held = null;
  for (const answer of late) answer();
  const answer = await job('next');
  assert.deepEqual(answer.result, readHere(docs).flat());
  assert.ok(answer.result.length > 10);
  // A small job is read in the page.
  const before = made.reduce((sum, worker) => sum + worker.pieces, 0);
  assert.deepEqual((await job('small', documents(5))).result, readHere(documents(5)).flat());
  assert.equal(made.reduce((sum, worker) => sum + worker.pieces, 0), before);
  delete globalThis.Worker;
});
