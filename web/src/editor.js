// The one editor of the page: a CodeMirror view over the note, in source or live mode, kept in
// step with the application's mirror and reporting its state.
import { defaultKeymap, history, historyKeymap, redo, redoDepth, undo, undoDepth } from '@codemirror/commands';
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { Annotation, Compartment, EditorSelection, EditorState, Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { diffTexts, textOf } from './changes.js';
import { counts, textCounts } from './counts.js';
import { imageSource } from './images.js';
import { FromPage } from './kinds.js';
import { markdownFlags, markdownHighlighting, markdownLanguage } from './language.js';
import { liveContext, liveMode, refreshLive, sourceMode } from './live.js';
import { headings } from './outline.js';
import { Review } from './review.js';
import { t } from './strings.js';
import { DocSync } from './sync.js';

/// Where a change came from when the user did not type it: "app" text is the mirror's own (a
/// pull or another view's edit: never reported back), "outside" text is reported as an edit
/// (disk text, a merge). Neither enters the undo history, and neither is refused read-only.
export const origin = Annotation.define();

/// A note longer than this (UTF-16 units) is first counted after a pause, not in its attach.
const COUNT_AT_ONCE = 100_000;
const COUNT_PAUSE_MS = 500;
const STATE_DELAY_MS = 30;
const OUTLINE_DELAY_MS = 150;
// The outline needs the whole text parsed; a long note is parsed in slices this long.
const OUTLINE_PARSE_MS = 20;
const OUTLINE_SLICE_GAP_MS = 20;
const REFUSED_GAP_MS = 1000;

export class Editor {
  constructor(parent, bridge) {
    this.bridge = bridge;
    this.isAttached = false;
    this.mode = 'live';
    this.readOnly = false;
    this.where = { baseDir: '', name: '', home: '' };
    this.flags = markdownFlags({});
    this.spellCheck = true;
    this.indentFirstLine = false;
    this.compartments = {
      history: new Compartment(),
      language: new Compartment(),
      mode: new Compartment(),
      readOnly: new Compartment(),
      content: new Compartment(),
      live: new Compartment(),
    };
    this.review = new Review(() => this.post(FromPage.reviewEnded, {}));
    this.sync = new DocSync({ host: this, post: (kind, payload) => this.post(kind, payload) });
    this.lastState = '';
    this.lastOutline = '';
    this.countCache = null;
    this.refusedAt = 0;
    this.view = new EditorView({ parent, state: this.makeState('', EditorSelection.single(0)) });
    this.view.scrollDOM.addEventListener('scroll', () => this.stateSoon(), { passive: true });
    // Refused before the DOM changes: a read-only view must not even flicker.
    this.view.dom.addEventListener('beforeinput', (event) => {
      if (!this.view.state.readOnly) return;
      if (event.cancelable) event.preventDefault();
      this.refused();
    }, true);
  }

  // The editor as the sync sees it.
  doc() {
    return this.view.state.doc;
  }
  selection() {
    const { anchor, head } = this.view.state.selection.main;
    return { anchor, head };
  }
  composing() {
    return this.view.composing;
  }
  attached() {
    return this.isAttached;
  }
  caughtUp() {
    this.stateSoon();
  }
  replace(changes, { reset }) {
    this.view.dispatch({ changes, annotations: [origin.of('app'), Transaction.addToHistory.of(false)] });
    if (reset) this.clearHistory();
  }

  clearHistory() {
    const c = this.compartments.history;
    this.view.dispatch({ effects: c.reconfigure([]) });
    this.view.dispatch({ effects: c.reconfigure(history()) });
  }

  /// Text from outside the page's typing that the application must hear about as an edit.
  replaceFromOutside(text) {
    const change = diffTexts(this.view.state.doc, textOf(text));
    if (!change.empty) this.view.dispatch({ changes: change, annotations: [origin.of('outside'), Transaction.addToHistory.of(false)] });
  }

  post(kind, payload) {
    return this.bridge.post(kind, payload);
  }

  makeState(text, selection) {
    const c = this.compartments;
    return EditorState.create({
      doc: textOf(text),
      selection,
      extensions: [
        // Only "\n" breaks lines: a CR stays in the text, as it is in the mirror. Pasted and
        // dropped text brings none, as a file read from disk brings none.
        EditorState.lineSeparator.of('\n'),
        EditorView.clipboardInputFilter.of((text) => text.replace(/\r\n?/g, '\n')),
        c.history.of(history()),
        keymap.of([...historyKeymap, ...defaultKeymap]),
        EditorView.lineWrapping,
        c.language.of(markdownLanguage(this.flags)),
        markdownHighlighting,
        c.mode.of(this.mode === 'live' ? liveMode : sourceMode),
        c.live.of(liveContext.of(this.liveContext())),
        c.readOnly.of(EditorState.readOnly.of(this.readOnly)),
        c.content.of(this.contentAttributes()),
        this.review.extension(),
        EditorState.transactionFilter.of((tr) => this.guard(tr)),
        EditorView.updateListener.of((update) => this.updated(update)),
        EditorView.exceptionSink.of((error) => this.reportError(error)),
      ],
    });
  }

  contentAttributes() {
    return EditorView.contentAttributes.of({
      spellcheck: this.spellCheck ? 'true' : 'false',
      autocorrect: 'off',
      autocapitalize: 'off',
      'aria-label': t('editorLabel'),
    });
  }

  liveContext() {
    const where = this.where;
    return {
      source: (dest) => imageSource(dest, where),
      alerts: this.flags.alerts,
      indentFirstLine: this.indentFirstLine,
    };
  }

  // A read-only view takes no edit of the user's; it says so instead.
  guard(tr) {
    if (!tr.docChanged || !tr.startState.readOnly || tr.annotation(origin)) return tr;
    this.refused();
    return [];
  }

  refused() {
    const now = Date.now();
    if (!this.isAttached || now - this.refusedAt < REFUSED_GAP_MS) return;
    this.refusedAt = now;
    this.post(FromPage.docEditRefused, {}).catch(() => {});
  }

  updated(update) {
    for (const tr of update.transactions) {
      if (tr.docChanged && tr.annotation(origin) !== 'app') this.sync.local(tr.changes);
    }
    if (!update.view.composing && !this.sync.pending.empty) this.sync.schedule();
    if (update.docChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) this.outlineSoon();
    if (update.docChanged || update.selectionSet || update.viewportChanged || update.heightChanged || update.transactions.length) this.stateSoon();
    if (this.review.active && update.docChanged) this.review.endIfDone(update.view);
  }

  // Attachment.

  attach(p) {
    this.review.drop();
    this.where = { baseDir: str(p.baseDir), name: str(p.name), home: str(p.home) };
    this.mode = p.mode === 'source' ? 'source' : 'live';
    this.readOnly = p.readOnly === true;
    this.takeSettings(p.settings);
    const text = typeof p.text === 'string' ? p.text : '';
    const revision = Number.isSafeInteger(p.revision) && p.revision >= 0 ? p.revision : 0;
    const clamp = (n) => Math.min(Math.max(Number.isInteger(n) ? n : 0, 0), text.length);
    const selection = EditorSelection.single(clamp(p.selection?.anchor), clamp(p.selection?.head));
    this.isAttached = false;
    this.reportedError = false;
    this.view.setState(this.makeState(text, selection));
    this.sync.reset(this.view.state.doc, revision);
    this.isAttached = true;
    this.lastState = '';
    this.lastOutline = '';
    this.countCache = null;
    clearTimeout(this.countTimer);
    this.countTimer = null;
    const scrollTop = Number.isFinite(p.scrollTop) ? p.scrollTop : 0;
    this.view.requestMeasure({ read() {}, write: (_, view) => { view.scrollDOM.scrollTop = scrollTop; } });
    this.view.focus();
  }

  takeSettings(settings) {
    const s = settings && typeof settings === 'object' ? settings : {};
    applyAppearance(s.appearance ?? {});
    this.flags = markdownFlags(s.markdown);
    this.spellCheck = s.editor?.spellCheckWhileTyping !== false;
    this.indentFirstLine = s.appearance?.indentFirstLine === true;
  }

  applySettings(settings) {
    const before = JSON.stringify(this.flags);
    this.takeSettings(settings);
    const c = this.compartments;
    const effects = [c.content.reconfigure(this.contentAttributes()), c.live.reconfigure(liveContext.of(this.liveContext()))];
    if (JSON.stringify(this.flags) !== before) effects.push(c.language.reconfigure(markdownLanguage(this.flags)));
    this.view.dispatch({ effects });
  }

  setBase(p) {
    this.where = { baseDir: str(p.baseDir), name: str(p.name), home: str(p.home) };
    this.view.dispatch({ effects: [this.compartments.live.reconfigure(liveContext.of(this.liveContext())), refreshLive.of(null)] });
  }

  setReadOnly(on) {
    this.readOnly = on === true;
    this.view.dispatch({ effects: this.compartments.readOnly.reconfigure(EditorState.readOnly.of(this.readOnly)) });
    this.stateSoon();
  }

  /// Switches modes with the same text, selection and scroll position (the line at the top
  /// stays at the top).
  setMode(mode) {
    if (mode !== 'live' && mode !== 'source') return;
    this.mode = mode;
    const keep = this.view.scrollSnapshot();
    this.view.dispatch({ effects: [this.compartments.mode.reconfigure(mode === 'live' ? liveMode : sourceMode), keep] });
    this.stateSoon();
  }

  execute(id) {
    switch (id) {
      case 'sourceMode':
        return this.setMode('source');
      case 'liveMode':
        return this.setMode('live');
      case 'toggleSource':
        return this.setMode(this.mode === 'live' ? 'source' : 'live');
      case 'undo':
        return this.readOnly ? this.refused() : undo(this.view);
      case 'redo':
        return this.readOnly ? this.refused() : redo(this.view);
      default:
        return this.review.execute(this.view, id);
    }
  }

  // Reports.

  commands() {
    const state = this.view.state;
    const flag = (enabled, checked = false) => ({ enabled, checked });
    const source = this.mode === 'source';
    const reviewing = this.review.chunks(state).length > 0;
    return {
      sourceMode: flag(true, source),
      liveMode: flag(true, !source),
      toggleSource: flag(true, source),
      undo: flag(!this.readOnly && undoDepth(state) > 0),
      redo: flag(!this.readOnly && redoDepth(state) > 0),
      reviewNext: flag(reviewing),
      reviewPrevious: flag(reviewing),
      reviewKeep: flag(reviewing),
      reviewRevert: flag(reviewing && !this.readOnly),
      reviewKeepAll: flag(reviewing),
      reviewRevertAll: flag(reviewing && !this.readOnly),
    };
  }

  stateSoon() {
    if (this.stateTimer || !this.isAttached) return;
    this.stateTimer = setTimeout(() => {
      this.stateTimer = null;
      this.publishState();
    }, STATE_DELAY_MS);
  }

  /// Sends cmd.state when anything in it changed. The layout is read in the editor's measure
  /// phase, after a pending scroll has been applied; `now` reads it at once (the first state of
  /// an attachment).
  publishState(now = false) {
    if (!this.isAttached) return;
    if (now) {
      this.postState(this.statePayload());
      return;
    }
    this.view.requestMeasure({ key: this, read: () => this.statePayload(), write: (payload) => this.postState(payload) });
  }

  statePayload() {
    const view = this.view;
    const { anchor, head, from, to } = view.state.selection.main;
    const scroller = view.scrollDOM.getBoundingClientRect();
    const payload = {
      commands: this.commands(),
      revision: this.sync.revision,
      selection: { anchor, head },
      top: view.lineBlockAtHeight(scroller.top - view.documentTop).from,
      bottom: view.lineBlockAtHeight(scroller.bottom - view.documentTop).to,
      scrollTop: Math.round(view.scrollDOM.scrollTop),
      mode: this.mode,
    };
    // The selection's offsets are in the mirror's text only when nothing of ours is outstanding.
    if (!this.sync.settled) payload.pending = true;
    if (view.state.selection.ranges.length > 1) payload.ranges = view.state.selection.ranges.map((r) => [r.anchor, r.head]);
    const whole = this.documentCounts();
    if (whole) {
      Object.assign(payload, whole);
      // A very long selection is left to the application to count.
      if (to - from <= COUNT_AT_ONCE) payload.selected = counts(view.state.sliceDoc(from, to));
    }
    return payload;
  }

  postState(payload) {
    if (!this.isAttached) return;
    const text = JSON.stringify(payload);
    if (text === this.lastState) return;
    this.lastState = text;
    this.post(FromPage.cmdState, payload).catch(() => {});
  }

  // The counts of the whole text. They follow every edit, counting only what changed; the
  // first count of a long note waits for a pause after the attach, which it would slow down.
  documentCounts() {
    const doc = this.view.state.doc;
    if (this.countCache?.doc === doc) return this.countCache.counts;
    if (!this.countCache && doc.length > COUNT_AT_ONCE) {
      this.countTimer ??= setTimeout(() => {
        this.countTimer = null;
        this.countCache = { doc: this.view.state.doc, counts: textCounts(this.view.state.doc) };
        this.publishState();
      }, COUNT_PAUSE_MS);
      return null;
    }
    this.countCache = { doc, counts: textCounts(doc) };
    return this.countCache.counts;
  }

  outlineSoon(delay = OUTLINE_DELAY_MS) {
    if (this.outlineTimer || !this.isAttached) return;
    this.outlineTimer = setTimeout(() => {
      this.outlineTimer = null;
      this.publishOutline();
    }, delay);
  }

  /// Sends the headings when they changed. The parser covers only the text around the view
  /// by itself: the rest is parsed here, a slice at a time, before anything is sent.
  publishOutline() {
    if (!this.isAttached) return;
    const state = this.view.state;
    const tree = ensureSyntaxTree(state, state.doc.length, OUTLINE_PARSE_MS);
    if (!tree) {
      this.outlineSoon(OUTLINE_SLICE_GAP_MS);
      return;
    }
    const list = headings(tree, state.doc);
    const text = JSON.stringify(list);
    if (text === this.lastOutline) return;
    this.lastOutline = text;
    this.post(FromPage.outline, { headings: list }).catch(() => {});
  }

  reportError(error) {
    if (!this.isAttached || this.reportedError) return;
    // One report per attachment: the application attaches again in source mode.
    this.reportedError = true;
    this.post(FromPage.editorError, { message: String(error?.message ?? error ?? ''), stack: String(error?.stack ?? '') }).catch(() => {});
  }
}

const str = (value) => (typeof value === 'string' ? value : '');

function applyAppearance(a) {
  const root = document.documentElement.style;
  const set = (name, value) => (value === null ? root.removeProperty(name) : root.setProperty(name, value));
  set('--tovra-font', typeof a.font === 'string' && a.font && a.font !== 'theme' ? `"${a.font.replace(/["\\]/g, '')}", var(--tovra-theme-font)` : null);
  set('--tovra-font-size', Number(a.fontSizeOverride) > 0 ? `${Number(a.fontSizeOverride)}px` : null);
  set('--tovra-line-height', Number(a.lineHeight) > 0 ? String(Number(a.lineHeight)) : null);
  set('--tovra-line-length', Number.isInteger(a.lineLength) && a.lineLength > 0 ? `${a.lineLength}ch` : null);
  document.documentElement.dataset.theme = typeof a.theme === 'string' ? a.theme : '';
}
