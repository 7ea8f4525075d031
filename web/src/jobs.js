// The document tools' jobs: the application hands the page a captured input and the documents a
// job is about, and the page answers a report or a plan. A job reads only its input, works a
// document at a time and gives the page's event loop a turn between documents once it has
// worked for a few milliseconds, so typing goes on while it runs; the cancel message naming it
// ends it with the error "cancelled".
//
// The link engine loads on the first job (the page bundle keeps it out of its own script).
import { BacklinkReaders } from './backlinkreaders.js';
import { ToPage } from './kinds.js';

let engine = null;
const loadLinks = () => {
  engine ??= import('./links.js');
  return engine;
};

/// How long a job works before it gives the event loop a turn.
const SLICE_MS = 8;

/// Jobs running now, by the identifier the application gave them.
const running = new Map();

const fail = (code, message) => ({ error: { code, message } });

class Cancelled extends Error {}

/// Turns waiting for their message to the window, oldest first.
const turns = [];
const TURN = 'tovra.job.turn';
let listening = false;

/// One turn of the event loop without the timers' clamping, so thousands of documents do not
/// wait thousands of clamped timeouts. In the page a message to the window itself, which stays
/// in the page's process: WebKit routes a message channel's messages through another process,
/// a round trip for every turn.
function turn() {
  if (typeof window !== 'undefined' && typeof window.postMessage === 'function') {
    if (!listening) {
      listening = true;
      window.addEventListener('message', (event) => {
        if (event.source !== window || event.data !== TURN) return;
        event.stopImmediatePropagation();
        turns.shift()?.();
      });
    }
    return new Promise((resolve) => {
      turns.push(resolve);
      window.postMessage(TURN, '*');
    });
  }
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

const strings = (value) => Array.isArray(value) && value.every((item) => typeof item === 'string');

/// Why a job's payload cannot be worked, or null.
function invalidInput(p) {
  const input = p?.input;
  if (!input || typeof input !== 'object' || Array.isArray(input)) return 'the job has no input';
  if (typeof input.root !== 'string' || !input.root.startsWith('/')) return 'the input has no root';
  for (const key of ['files', 'directories', 'unavailable']) if (!strings(input[key])) return `the input's ${key} is not a list of paths`;
  if (!Array.isArray(input.skipped) || !input.skipped.every((s) => s && typeof s.path === 'string')) return "the input's skipped is not a list";
  if (!Array.isArray(input.documents) || !input.documents.every((d) => d && typeof d.path === 'string' && typeof d.text === 'string')) {
    return "the input's documents are not a list of texts";
  }
  if (input.flags !== undefined && (typeof input.flags !== 'object' || input.flags === null)) return "the input's flags are not an object";
  if (!strings(p.selected)) return 'the selected documents are not a list of paths';
  return null;
}

/// Runs `work(links, inventory, step, until)` as the job `p.job`, `step` giving the loop a turn
/// and ending a cancelled job, `until(promise)` waiting for work done elsewhere unless the job is
/// cancelled first; answers {result} or {error}.
async function asJob(p, work) {
  const problem = invalidInput(p);
  if (problem) return fail('invalid-input', problem);
  const id = typeof p.job === 'string' ? p.job : null;
  const state = { cancelled: false, wake: null };
  if (id) running.set(id, state);
  const until = (promise) => new Promise((resolve, reject) => {
    if (state.cancelled) reject(new Cancelled());
    state.wake = () => reject(new Cancelled());
    promise.then(resolve, reject);
  });
  // A turn once a slice of work is done: typing waits no longer than a slice and one document,
  // and a folder of small notes does not pay a turn for each.
  let sliceStart = performance.now();
  const step = async () => {
    if (performance.now() - sliceStart >= SLICE_MS) {
      await turn();
      sliceStart = performance.now();
    }
    if (state.cancelled) throw new Cancelled();
  };
  try {
    const links = await loadLinks();
    return { result: await work(links, new links.Inventory(p.input), step, until) };
  } catch (error) {
    if (error instanceof Cancelled) return fail('cancelled', 'The job was cancelled.');
    return fail('job-failed', String(error?.message ?? error));
  } finally {
    if (id && running.get(id) === state) running.delete(id);
  }
}

/// The issues of the selected documents in document and position order, with the documents
/// checked and the local and web links met.
export function checkJob(p) {
  return asJob(p, async (links, inventory, step) => {
    const issues = [];
    let checked = 0;
    let local = 0;
    let web = 0;
    for (const path of p.selected) {
      const doc = inventory.document(path);
      if (!doc) continue;
      const found = links.checkDocument(doc, inventory);
      issues.push(...found.issues);
      local += found.local;
      web += found.web;
      checked++;
      await step();
    }
    return { issues, checked, local, web };
  });
}

/// The portable-copy plan of the selected documents.
export function copyPlanJob(p) {
  return asJob(p, (links, inventory, step) => links.planCopy(inventory, p.selected, step));
}

let readers = null;
/// The workers that read backlinks, where the page can make workers.
function backlinkReaders() {
  if (typeof Worker === 'undefined') return null;
  readers ??= new BacklinkReaders();
  return readers;
}

/// How many pieces of backlinks jobs the page's workers have read.
export const backlinkPiecesRead = () => readers?.piecesRead ?? 0;

/// The lines of the input's documents that link to the input's current note.
export function backlinksJob(p) {
  return asJob(p, (links, inventory, step, until) => {
    const away = backlinkReaders();
    return links.backlinkRows(inventory, step, away && ((input, documents) => until(away.read(input, documents))));
  });
}

/// The plan of renaming a heading of the current document: its links in every document follow.
export function headingPlanJob(p) {
  return asJob(p, (links, inventory, step) => {
    const rename = p.rename;
    if (!rename || !Number.isInteger(rename.from) || typeof rename.text !== 'string' || typeof rename.next !== 'string') throw new Error('the rename is incomplete');
    return links.planRename(inventory, rename, step);
  });
}

/// The plan of moving a section of the current document into a new file.
export function sectionPlanJob(p) {
  return asJob(p, (links, inventory, step) => {
    const extract = p.extract;
    if (!extract || !Number.isInteger(extract.from) || typeof extract.text !== 'string' || typeof extract.path !== 'string') throw new Error('the extraction is incomplete');
    return links.planExtract(inventory, extract, step);
  });
}

/// Ends the job the payload names, if it runs; it answers "cancelled" at its next turn.
export function cancelJob(p) {
  const state = typeof p?.job === 'string' ? running.get(p.job) : undefined;
  if (state) {
    state.cancelled = true;
    state.wake?.();
  }
  return { result: { cancelled: state !== undefined } };
}

/// The handlers by kind, for the bridge.
export const jobHandlers = {
  [ToPage.documentCheck]: checkJob,
  [ToPage.documentCopyPlan]: copyPlanJob,
  [ToPage.documentBacklinks]: backlinksJob,
  [ToPage.headingPlan]: headingPlanJob,
  [ToPage.sectionPlan]: sectionPlanJob,
  [ToPage.documentCancel]: async (p) => cancelJob(p),
};
