// Find and replace for the application's find bar. The matches are highlighted, counted up to
// a cap and stepped through; literal searches run here, regular expressions in a worker that
// is stopped when one takes too long (such an expression reads as invalid). After edits the
// matches are found again and the new state goes to the application.
import { EditorSelection, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView } from '@codemirror/view';
import { answer as answerHere, FIND_CAP } from './search.js';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

/// Longest time one regular-expression search may take.
export const FIND_REGEX_LIMIT_MS = 1000;
/// Pause after an edit before the matches are found again.
export const FIND_AFTER_EDIT_MS = 200;

const setMatches = StateEffect.define();

const matchMark = Decoration.mark({ class: 'cm-find-match' });
const currentMark = Decoration.mark({ class: 'cm-find-match cm-find-current' });

/// The highlighted matches: {ranges, current (index or -1), deco}.
export const findField = StateField.define({
  create: () => ({ ranges: [], deco: Decoration.none }),
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setMatches)) return effect.value;
    if (!tr.docChanged || !value.ranges.length) return value;
    // Until they are found again, matches an edit touched are dropped.
    const ranges = [];
    for (const [from, to] of value.ranges) {
      const a = tr.changes.mapPos(from, 1);
      const b = tr.changes.mapPos(to, -1);
      if (b - a === to - from && !tr.changes.touchesRange(from, to)) ranges.push([a, b]);
    }
    return matchesValue(ranges, tr.state.selection.main);
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.deco),
});

function matchesValue(ranges, selection) {
  const deco = Decoration.set(ranges.map(([from, to]) => (from === selection.from && to === selection.to ? currentMark : matchMark).range(from, to)));
  return { ranges, deco };
}

/// Runs search requests in a worker, one at a time, each within `limitMs`; a request that runs
/// longer stops the worker and answers {invalid: true, timedOut: true}.
export class WorkerSearch {
  constructor({ url = 'find-worker.js', limitMs = FIND_REGEX_LIMIT_MS } = {}) {
    this.url = url;
    this.limitMs = limitMs;
    this.worker = null;
    this.sentDoc = null;
    this.version = 0;
    this.nextId = 1;
    this.queue = Promise.resolve();
  }

  run(request, doc) {
    const turn = this.queue.then(() => this.send(request, doc));
    this.queue = turn.catch(() => {});
    return turn;
  }

  /// A fresh worker, and when its script has loaded (or failed to): its start-up does not
  /// count against a search's time, which a busy machine could otherwise spend on loading.
  start() {
    const worker = new Worker(this.url);
    this.worker = worker;
    this.sentDoc = null;
    this.started = new Promise((resolve) => {
      worker.onmessage = (event) => {
        if (event.data?.ready) resolve();
      };
      worker.onerror = (event) => {
        event.preventDefault?.();
        resolve();
      };
    });
  }

  async send(request, doc) {
    if (!this.worker) this.start();
    await this.started;
    if (!this.worker) return { invalid: true };  // stopped meanwhile
    const message = { ...request, id: this.nextId++ };
    if (this.sentDoc !== doc) {
      this.sentDoc = doc;
      this.version++;
      message.text = doc.toString();
    }
    message.version = this.version;
    const worker = this.worker;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        resolve({ invalid: true, timedOut: true });
      }, this.limitMs);
      worker.onmessage = (event) => {
        if (event.data?.id !== message.id) return;
        clearTimeout(timer);
        resolve(event.data);
      };
      worker.onerror = (event) => {
        event.preventDefault?.();
        clearTimeout(timer);
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        resolve({ invalid: true });
      };
      worker.postMessage(message);
    });
  }

  stop() {
    this.worker?.terminate();
    this.worker = null;
  }
}

const emptyState = () => ({ total: 0, current: 0, capped: false, invalid: false });

export class Find {
  /// `host`: {view, readOnly() → Bool, refused(), post(state)}; `search` runs regular
  /// expressions (a WorkerSearch).
  constructor(host, search = new WorkerSearch()) {
    this.host = host;
    this.search = search;
    this.query = null;
    this.found = { ranges: [], capped: false, invalid: false, doc: null };
    this.lastPosted = '';
    this.timer = null;
    this.generation = 0;
    this.latest = null;  // the newest search of the matches
  }

  get view() {
    return this.host.view;
  }

  // A search of the current text: here for a literal search, in the worker otherwise.
  ask(request) {
    const doc = this.view.state.doc;
    if (this.query.regexp === true) return this.search.run({ ...request, query: this.query }, doc);
    return Promise.resolve(answerHere({ ...request, query: this.query }, doc.toString()));
  }

  active() {
    return !!this.query && this.query.search !== '';
  }

  /// Finds the matches of the current text again; false when the text or query changed meanwhile.
  /// A search that a newer one overtook ends with the newer one: whoever waits on it must not
  /// go on with the matches of a text that is gone.
  refresh() {
    this.latest = this.findAgain(++this.generation);
    return this.latest;
  }

  async findAgain(generation) {
    const doc = this.view.state.doc;
    if (!this.active()) {
      this.found = { ranges: [], capped: false, invalid: false, doc };
    } else {
      const result = await this.ask({ op: 'collect', cap: FIND_CAP });
      if (generation !== this.generation) return this.latest ?? false;
      if (doc !== this.view.state.doc) return false;
      this.found = { ranges: result.ranges ?? [], capped: result.capped === true, invalid: result.invalid === true, doc };
    }
    this.show();
    return true;
  }

  show() {
    this.view.dispatch({ effects: setMatches.of(matchesValue(this.found.ranges, this.view.state.selection.main)) });
  }

  state() {
    if (!this.active()) return emptyState();
    const { ranges, capped, invalid } = this.found;
    if (invalid) return { total: 0, current: 0, capped: false, invalid: true };
    const main = this.view.state.selection.main;
    const index = ranges.findIndex(([from, to]) => from === main.from && to === main.to);
    return { total: ranges.length, current: index + 1, capped, invalid: false };
  }

  select([from, to]) {
    this.view.dispatch({
      selection: EditorSelection.single(from, to),
      effects: EditorView.scrollIntoView(EditorSelection.range(from, to), { y: 'center' }),
      userEvent: 'select.search',
    });
    this.show();
  }

  /// Takes a new query and selects the first match from the selection on.
  async set(p) {
    clearTimeout(this.timer);
    this.query = {
      search: typeof p.search === 'string' ? p.search : '',
      caseSensitive: p.caseSensitive === true,
      wholeWord: p.wholeWord === true,
      regexp: p.regexp === true,
      replace: typeof p.replace === 'string' ? p.replace : '',
    };
    for (let tries = 0; tries < 3 && !(await this.refresh()); tries++);
    if (this.active() && !this.found.invalid) {
      const from = this.view.state.selection.main.from;
      const range = (await this.near(from, 'next')) ?? this.found.ranges[0];
      if (range) this.select(range);
    }
    return this.report();
  }

  // The match nearest `pos` in `direction`; past the counted ones it is looked for anew.
  async near(pos, direction) {
    const { ranges, capped } = this.found;
    const last = ranges[ranges.length - 1];
    if (direction === 'next') {
      const found = ranges.find(([from]) => from >= pos);
      if (found || !capped) return found ?? null;
    } else if (!capped || (last && pos <= last[1])) {
      return ranges.findLast(([, to]) => to <= pos) ?? null;
    }
    const result = await this.ask({ op: 'nearest', pos, direction });
    return Array.isArray(result.range) ? result.range : null;
  }

  async step(direction) {
    if (!this.active() || this.found.invalid) return this.report();
    if (this.found.doc !== this.view.state.doc) await this.refresh();
    const main = this.view.state.selection.main;
    const previous = direction === 'previous';
    let range = previous ? await this.near(main.from, 'previous') : await this.near(main.empty ? main.from : main.to, 'next');
    // Around the end: the first match, or the last one.
    if (range && range[0] === main.from && range[1] === main.to) range = null;
    if (!range) range = previous ? (this.found.capped ? await this.near(this.view.state.doc.length, 'previous') : this.found.ranges.at(-1)) : this.found.ranges[0];
    if (range) this.select(range);
    return this.report();
  }

  async replace(scope) {
    if (!this.active() || this.found.invalid) return this.report();
    if (this.host.readOnly()) {
      this.host.refused();
      return this.report();
    }
    if (this.found.doc !== this.view.state.doc) await this.refresh();
    const view = this.view;
    if (scope === 'all') {
      const doc = view.state.doc;
      const result = await this.ask({ op: 'replaceAll' });
      // Positions found in a text that changed meanwhile would replace the wrong characters.
      if (view.state.doc === doc && Array.isArray(result.changes) && result.changes.length) {
        view.dispatch({ changes: result.changes.map(([from, to, insert]) => ({ from, to, insert })), userEvent: 'input.replace.all' });
      }
    } else {
      const main = view.state.selection.main;
      const result = main.empty ? {} : await this.ask({ op: 'replacement', from: main.from, to: main.to });
      if (typeof result.insert === 'string' && view.state.selection.main.eq(main)) {
        view.dispatch({
          changes: { from: main.from, to: main.to, insert: result.insert },
          selection: EditorSelection.single(main.from, main.from + result.insert.length),
          userEvent: 'input.replace',
        });
        await this.refresh();
        if (scope === 'oneAndFind') {
          const next = (await this.near(main.from + result.insert.length, 'next')) ?? this.found.ranges[0];
          if (next) this.select(next);
        }
        return this.report();
      }
      // Nothing selected to replace: move to the next match instead.
      return this.step('next');
    }
    await this.refresh();
    return this.report();
  }

  close() {
    clearTimeout(this.timer);
    this.query = null;
    this.generation++;
    this.latest = null;
    this.found = { ranges: [], capped: false, invalid: false, doc: null };
    this.lastPosted = '';
    this.show();
  }

  /// The state to answer with, remembered as the one the application has.
  report() {
    const state = this.state();
    this.lastPosted = JSON.stringify(state);
    return state;
  }

  /// After an edit or a selection change: find again (after a pause) and tell the application
  /// when the state it shows changed.
  changed(docChanged) {
    if (!this.active()) return;
    if (!docChanged) {
      this.postIfChanged();
      return;
    }
    clearTimeout(this.timer);
    this.timer = setTimeout(async () => {
      if (await this.refresh()) this.postIfChanged();
    }, FIND_AFTER_EDIT_MS);
  }

  postIfChanged() {
    const state = this.state();
    const text = JSON.stringify(state);
    if (text === this.lastPosted) return;
    this.lastPosted = text;
    this.host.post(state);
  }
}

/// The page's handlers of the find bar.
export function findHandlers(editor) {
  return {
    async [ToPage.findSet](p) {
      return ok(await editor.find.set(p));
    },

    async [ToPage.findStep](p) {
      return ok(await editor.find.step(p.direction === 'previous' ? 'previous' : 'next'));
    },

    async [ToPage.findReplace](p) {
      return ok(await editor.find.replace(['one', 'oneAndFind', 'all'].includes(p.scope) ? p.scope : 'one'));
    },

    async [ToPage.findClose]() {
      editor.find.close();
      return ok();
    },

    async [ToPage.findSelection]() {
      const { from, to } = editor.view.state.selection.main;
      return ok({ text: editor.view.state.sliceDoc(from, to) });
    },
  };
}
