// The one editor of the page: a CodeMirror view over the note, in source or live mode, kept in
// step with the application's mirror and reporting its state.
import { defaultKeymap, history, historyKeymap, isolateHistory, redo, redoDepth, undo, undoDepth } from '@codemirror/commands';
import { ensureSyntaxTree, forceParsing, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import { Annotation, Compartment, EditorSelection, EditorState, Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { diffTexts, textOf } from './changes.js';
import { commandContext, commandFlags, flagsReach, runCommand } from './commands.js';
import { Forms } from './forms.js';
import { Behaviours } from './behaviours.js';
import { counts, textCounts } from './counts.js';
import { DiagramCache } from './diagrams.js';
import { Find, findField } from './find.js';
import { imageRefs, renameHistory, renamesOf, rewriteAt } from './imagerefs.js';
import { headingHistory, renameUndonesOf, takeBackStep } from './renamesteps.js';
import { base64Of, imagePastes, imageSource, pasteImage, pastedImages, webImageDownloads } from './images.js';
import { marksField } from './marks.js';
import { followLinks, wikiExtension } from './wiki.js';
import { backlinksPanel } from './backlinks.js';
import { FromPage } from './kinds.js';
import { markdownFlags, markdownHighlighting, markdownLanguage } from './language.js';
import { parseReach, parseSlice } from './parsereach.js';
import { yieldParsingWhile } from './parseyield.js';
import { fenceLanguage, liveContext, liveMode, refreshLive, sourceMode } from './live.js';
import { MathTypesetter } from './math.js';
import { completion, completionSource } from './completion.js';
import { imageCompletionSource, imageAt, switchImageSyntax, zoomImage } from './imageforms.js';
import { loadHtmlTags } from './htmltags.js';
import { headings } from './outline.js';
import { aiFlags } from './aiflags.js';
import { contextAt, contextPos, selectedMarkdown, selectionHtmlNow } from './services.js';
import { t } from './strings.js';
import { clearSpellMarks, spellMarksField } from './spellmarks.js';
import { DocSync } from './sync.js';
import { applyAppearance, pageThemes } from './themes.js';
import { wordClassField, WordClasses } from './wordclasses.js';

/// Where a change came from when the user did not type it: "app" text is the mirror's own (a
/// pull or another view's edit: never reported back), "outside" text is reported as an edit
/// (disk text, a merge, an earlier version). Neither is refused read-only; only an earlier
/// version enters the undo history.
export const origin = Annotation.define();

/// A note longer than this (UTF-16 units) is first counted after a pause, not in its attach.
const COUNT_AT_ONCE = 100_000;
const COUNT_PAUSE_MS = 500;
const STATE_DELAY_MS = 30;
// The first state and outline of an attachment wait for its first frame, or this long in a page
// kept from view.
const FIRST_REPORTS_LATEST_MS = 500;
const OUTLINE_DELAY_MS = 150;
// The text parsed short of the lines in view or of the caret (after a jump into a long note), or
// of the end while the outline waits for it, is parsed on in slices this long, one task after
// another so that typing and the application's requests get in between. Until then a keystroke
// far past the tree reparses only what it holds (see parseReach), and the flags are read from the
// tree as far as it goes and reported again once it reaches the caret.
const CATCH_UP_SLICE_MS = 5;
// Enough for the lines in view on a busy machine; a quiet one parses them in a millisecond.
const FIRST_PARSE_MS = 500;
const REFUSED_GAP_MS = 1000;
// A fence's language is reported once typing in it has paused this long.
const LANGUAGE_PAUSE_MS = 1000;

// What stands for the reviews, the comparison and the AI runs until their module loads: none of
// them is active.
const idle = { active: false, id: null, chunks: () => [], drop() {}, changed() {}, updated() {} };

export class Editor {
  constructor(parent, bridge) {
    this.bridge = bridge;
    this.isAttached = false;
    this.mode = 'live';
    this.readOnly = false;
    this.where = { baseDir: '', name: '', home: '' };
    this.flags = markdownFlags({});
    this.htmlTags = undefined;
    this.spellCheck = true;
    this.indentFirstLine = false;
    this.settings = {};
    this.forms = new Forms(this);
    this.math = new MathTypesetter();
    this.drawings = new DiagramCache((src, dark) => this.drawDiagram(src, dark));
    this.find = new Find({
      view: null,
      readOnly: () => this.readOnly,
      refused: () => this.refused(),
      post: (state) => this.post(FromPage.findState, state).catch(() => {}),
    });
    this.wordClasses = new WordClasses((texts) => this.post(FromPage.textTags, { texts }).then((body) => body?.result));
    this.darkQuery = window.matchMedia?.('(prefers-color-scheme: dark)');
    this.darkQuery?.addEventListener('change', () => this.refreshContext());
    this.language = '';
    this.compartments = {
      history: new Compartment(),
      language: new Compartment(),
      mode: new Compartment(),
      readOnly: new Compartment(),
      content: new Compartment(),
      live: new Compartment(),
      wiki: new Compartment(),
      proposals: new Compartment(),
    };
    this.behaviours = new Behaviours();
    // Until their module loads (useProposals) nothing is reviewed, compared or proposed.
    this.proposals = null;
    this.review = idle;
    this.aiReview = idle;
    this.comparison = idle;
    this.ai = idle;
    this.aiDocument = idle;
    this.sync = new DocSync({ host: this, post: (kind, payload) => this.post(kind, payload) });
    yieldParsingWhile(() => this.catchingUp);
    this.lastState = '';
    this.lastOutline = '';
    this.countCache = null;
    this.refusedAt = 0;
    // Counts the text's changes: the image refs name the text they were read from by it.
    this.epoch = 0;
    // The extensions come with the first attachment: built here as well, they would be built
    // twice before the first frame.
    this.view = new EditorView({ parent, state: EditorState.create({ extensions: [EditorState.lineSeparator.of('\n'), EditorView.lineWrapping] }) });
    this.find.host.view = this.view;
    // What a right click hit reaches the application during the event, before its menu opens.
    // The caret goes to the click unless it hit the selection, as WebKit would move it, but now:
    // the menu's commands act at the caret and may run before WebKit's move reaches the editor.
    this.view.dom.addEventListener('contextmenu', (event) => {
      // Read before the caret moves, which may take the drawn image away. The Size and syntax
      // commands then act on the image the menu was made for.
      const at = contextPos(this.view, event);
      const context = contextAt(this.view, event, at);
      const pos = this.view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos !== null && !this.view.state.selection.ranges.some((r) => pos >= r.from && pos <= r.to)) {
        this.view.dispatch({ selection: { anchor: pos } });
      }
      this.contextImagePos = context.src !== undefined ? at : null;
      if (this.isAttached) this.post(FromPage.imageContext, context).catch(() => {});
    }, true);
    // A double click on an image in live mode shows it in the preview panel.
    this.view.dom.addEventListener('dblclick', (event) => {
      const img = event.target instanceof Element ? event.target.closest('img.cm-live-image') : null;
      if (!img || this.mode !== 'live' || !this.isAttached) return;
      const image = imageAt(this.view.state, this.view.posAtDOM(img));
      if (!image) return;
      event.preventDefault();
      this.post(FromPage.imagePreview, { src: image.src }).catch(() => {});
    });
    // A copy carries HTML beside the editor's plain text; the application hears it too. The
    // selection is read before the editor handles the event (a cut removes it).
    for (const type of ['copy', 'cut']) {
      document.addEventListener(type, () => {
        this.copying = this.view.hasFocus ? selectedMarkdown(this.view.state) : '';
      }, true);
      document.addEventListener(type, (event) => this.copied(event));
    }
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

  /// Text from outside the page's typing that the application must hear about as an edit. With
  /// `undoable` it is one undo step of its own, never merged with the typing around it.
  replaceFromOutside(text, { undoable = false } = {}) {
    const change = diffTexts(this.view.state.doc, textOf(text));
    if (change.empty) return;
    const annotations = [origin.of('outside'), Transaction.addToHistory.of(undoable)];
    if (undoable) annotations.push(isolateHistory.of('full'));
    this.view.dispatch({ changes: change, annotations });
  }

  /// Before a save, with `finalNewline` on, a text that does not end with a line break gets one,
  /// as an edit of its own that Undo takes back. An empty text stays empty.
  endWithLineBreak() {
    const doc = this.view.state.doc;
    if (this.settings.editor?.finalNewline !== true || this.readOnly || !this.isAttached || this.composing() || doc.length === 0) return;
    if (doc.sliceString(doc.length - 1) === '\n') return;
    this.view.dispatch({ changes: { from: doc.length, insert: '\n' }, annotations: isolateHistory.of('full'), userEvent: 'input' });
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
        renameHistory,
        headingHistory,
        keymap.of([
          { key: 'Tab', run: () => this.key('indent') },
          { key: 'Shift-Tab', run: () => this.key('outdent') },
          ...historyKeymap,
          ...defaultKeymap,
        ]),
        findField,
        wordClassField,
        spellMarksField,
        EditorView.lineWrapping,
        c.language.of(markdownLanguage(this.flags, this.htmlTags)),
        parseReach,
        markdownHighlighting,
        c.mode.of(this.mode === 'live' ? liveMode : sourceMode),
        c.live.of(liveContext.of(this.liveContext())),
        c.wiki.of(this.wikiLinks()),
        followLinks((kind, payload) => this.post(kind, payload)),
        backlinksPanel((kind, payload) => this.post(kind, payload)),
        c.readOnly.of(EditorState.readOnly.of(this.readOnly)),
        c.content.of(this.contentAttributes()),
        this.behaviours.extensions(this.behaviourContext()),
        c.proposals.of(this.proposalExtensions()),
        EditorState.transactionFilter.of((tr) => this.guard(tr)),
        EditorView.updateListener.of((update) => this.updated(update)),
        webImageDownloads({ post: (kind, payload) => this.post(kind, payload), enabled: () => this.settings.images?.downloadWebImages === true }),
        // The application holds back some commands while an input method composes.
        EditorView.domEventHandlers({
          compositionstart: () => this.stateSoon(),
          compositionend: () => this.stateSoon(),
          paste: (event) => this.pastedImages(event),
        }),
        imagePastes,
        completionSource.of(imageCompletionSource(() => this.nearbyImages())),
        completion,
        marksField,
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

  /// Wiki links while the Obsidian syntax is on.
  wikiLinks() {
    if (!this.flags.obsidian) return [];
    return wikiExtension({
      post: (kind, payload) => this.post(kind, payload),
      live: () => this.mode === 'live',
      source: (dest) => imageSource(dest, this.where),
      drawing: () => ({ ...this.renderOptions(), source: (dest) => imageSource(dest, this.where) }),
      // Only the attachment's own first drawing takes them: later they may be out of date.
      known: () => {
        const refs = this.wikiRefs;
        this.wikiRefs = null;
        return refs;
      },
    });
  }

  behaviourContext() {
    const editor = this.settings.editor && typeof this.settings.editor === 'object' ? this.settings.editor : {};
    const host = {
      context: () => this.commandContext(),
      native: (item) => this.post(FromPage.insertNative, { item }).catch(() => {}),
    };
    return { editor, flags: this.flags, mode: this.mode, host };
  }

  liveContext() {
    const where = this.where;
    return {
      tableMenu: (pos) => this.forms.table(pos, 'menu'),
      source: (dest) => imageSource(dest, where),
      alerts: this.flags.alerts,
      wikiLinks: this.flags.obsidian === true,
      indentFirstLine: this.indentFirstLine,
      codeBlockMath: this.flags.codeBlockMath,
      diagrams: this.flags.diagrams,
      dark: this.dark(),
      math: this.math,
      drawings: this.drawings,
      fixDiagram: this.settings.ai?.actions === true ? (pos) => this.fixDiagram(pos) : null,
    };
  }

  /// Selects the body of the diagram at `pos` and asks the application to fix it; in a note
  /// that can't change, the application refuses it with the beep.
  fixDiagram(pos) {
    if (!this.isAttached) return;
    const state = this.view.state;
    let fence = syntaxTree(state).resolveInner(pos, 1);
    while (fence && fence.name !== 'FencedCode') fence = fence.parent;
    if (!fence) return;
    const first = state.doc.lineAt(fence.from);
    const last = state.doc.lineAt(fence.to);
    const from = Math.min(first.to + 1, state.doc.length);
    const to = last.number > first.number + 1 ? last.from - 1 : from;
    this.view.dispatch({ selection: { anchor: from, head: Math.max(from, to) } });
    this.post(FromPage.aiFixDiagram, {}).catch(() => {});
  }

  dark() {
    return this.darkQuery?.matches === true;
  }

  refreshContext() {
    this.view.dispatch({ effects: [this.compartments.live.reconfigure(liveContext.of(this.liveContext())), refreshLive.of(null)] });
  }

  /// Asks the application to draw a diagram: {svg} or {error}.
  async drawDiagram(src, dark) {
    const body = await this.post(FromPage.diagramRender, { src, dark });
    return body?.result ?? { error: body?.error?.message ?? String(body?.error ?? '') };
  }

  commandContext() {
    return commandContext(this.settings, this.flags, { readOnly: this.readOnly, name: this.where.name });
  }

  // A key that runs a command only where the command applies.
  key(id) {
    const result = runCommand(this.view.state, id, this.commandContext());
    if (!result?.spec) return false;
    if (this.readOnly) this.refused();
    else this.view.dispatch(result.spec);
    return true;
  }

  copied(event) {
    const markdown = this.copying;
    this.copying = '';
    if (!this.isAttached || !markdown || !event.clipboardData) return;
    // The clipboard takes data only during the event: formulas not typeset yet go as TeX.
    const html = selectionHtmlNow(markdown, this.renderOptions());
    if (html === null) return;
    event.clipboardData.setData('text/html', html);
    this.post(FromPage.copyRich, { html }).catch(() => {});
  }

  renderOptions() {
    return { flags: this.flags, math: this.math, drawings: this.drawings, copyAs: this.settings.math?.copyAs ?? 'mathml', dark: this.dark() };
  }

  // A read-only view takes no edit of the user's; it says so instead.
  guard(tr) {
    if (!tr.docChanged || !tr.startState.readOnly || tr.annotation(origin)) return tr;
    this.refused();
    return [];
  }

  /// The reviews, the comparison and the AI runs, once their module has loaded.
  useProposals({ AIDocument, AIRuns, Comparison, Review }) {
    if (this.proposals) return;
    this.proposals = true;
    this.review = new Review(() => this.post(FromPage.reviewEnded, {}));
    this.ai = new AIRuns({
      view: () => this.view,
      post: (kind, payload) => this.post(kind, payload),
      readOnly: () => this.readOnly,
      changed: () => this.stateSoon(),
    });
    this.comparison = new Comparison();
    // A whole-document review shows its suggestions in a review of its own, which tells the
    // application nothing when it ends.
    this.aiReview = new Review(() => this.stateSoon());
    this.aiDocument = new AIDocument({
      view: () => this.view,
      readOnly: () => this.readOnly,
      otherReview: () => this.review.active || this.comparison.active,
      review: this.aiReview,
      post: (kind, payload) => this.post(kind, payload),
    });
    this.view.dispatch({ effects: this.compartments.proposals.reconfigure(this.proposalExtensions()) });
  }

  proposalExtensions() {
    if (!this.proposals) return [];
    return [this.review.extension(), this.aiReview.extension(), this.ai.extension(), this.aiDocument.extension(), this.comparison.extension()];
  }

  refused() {
    const now = Date.now();
    if (!this.isAttached || now - this.refusedAt < REFUSED_GAP_MS) return;
    this.refusedAt = now;
    this.post(FromPage.docEditRefused, {}).catch(() => {});
  }

  updated(update) {
    if (update.docChanged) this.epoch++;
    for (const tr of update.transactions) {
      if (tr.docChanged && tr.annotation(origin) !== 'app') this.sync.local(tr.changes);
      for (const rename of renamesOf(tr)) this.post(FromPage.imageRename, rename).catch(() => {});
      for (const id of renameUndonesOf(tr)) this.post(FromPage.headingRenameUndone, { id }).catch(() => {});
    }
    if (!update.view.composing && !this.sync.pending.empty) this.sync.schedule();
    if (update.docChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) this.outlineSoon();
    if (update.docChanged || update.selectionSet || update.viewportChanged || update.heightChanged || update.transactions.length) this.stateSoon();
    if ((update.viewportChanged || update.selectionSet) && !syntaxTreeAvailable(update.state, Math.max(update.view.viewport.to, flagsReach(update.state)))) this.catchUp();
    this.review.updated(update);
    if (update.docChanged) this.aiDocument.changed(update.changes);
    this.aiReview.updated(update);
    if (update.docChanged || update.selectionSet) this.find.changed(update.docChanged);
    if (update.docChanged || update.viewportChanged) this.wordClasses.soon(update.view);
    if (update.docChanged && update.transactions.some((tr) => tr.isUserEvent('input') || tr.isUserEvent('delete'))) this.languageSoon();
    if (update.docChanged && this.htmlAllowed && !this.htmlAsked) {
      const doc = update.state.doc;
      // With the character before each change: a tag's name may be typed after its '<'.
      update.changes.iterChangedRanges((_fromA, _toA, from, to) => this.htmlTagsFor(doc.sliceString(Math.max(0, from - 1), Math.min(doc.length, to + 1))));
    }
  }

  // After typing on a fence's first line, the language it names goes to the application.
  languageSoon() {
    clearTimeout(this.languageTimer);
    this.languageTimer = setTimeout(() => {
      const state = this.view.state;
      const pos = state.selection.main.head;
      for (let node = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
        if (node.name !== 'FencedCode') continue;
        if (state.doc.lineAt(node.from).number !== state.doc.lineAt(pos).number) return;
        const lang = fenceLanguage(node, state.doc);
        if (lang && lang !== this.language) {
          this.language = lang;
          this.post(FromPage.codeLanguage, { lang }).catch(() => {});
        }
        return;
      }
    }, LANGUAGE_PAUSE_MS);
  }

  // Attachment.

  attach(p) {
    this.review.drop();
    this.comparison.drop();
    this.aiReview.drop();
    this.aiDocument.drop();
    this.find.close();
    this.where = { baseDir: str(p.baseDir), name: str(p.name), home: str(p.home) };
    this.wikiRefs = p.wikiRefs && typeof p.wikiRefs === 'object' ? p.wikiRefs : null;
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
    // The new state's own parse gives up after a few milliseconds, which a busy machine can spend
    // before reaching the lines in view: they would show as plain text for a frame, then restyle.
    forceParsing(this.view, Math.min(this.view.viewport.to, text.length), FIRST_PARSE_MS);
    this.epoch++;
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
    this.wordClasses.setOn(this.view, this.settings.editor?.partsOfSpeech === true);
  }

  takeSettings(settings) {
    const s = settings && typeof settings === 'object' ? settings : {};
    this.settings = s;
    applyAppearance(s.appearance ?? {});
    this.flags = markdownFlags(s.markdown);
    this.spellCheck = s.editor?.spellCheckWhileTyping !== false;
    // Unset follows the theme shown.
    const indent = s.appearance?.indentFirstLine;
    this.indentFirstLine = typeof indent === 'boolean' ? indent : pageThemes.indents();
    this.math.numbering = ['all', 'ams'].includes(s.math?.numbering) ? s.math.numbering : 'none';
  }

  applySettings(settings) {
    const before = JSON.stringify(this.flags);
    this.takeSettings(settings);
    this.wordClasses.setOn(this.view, this.settings.editor?.partsOfSpeech === true);
    if (!this.spellCheck) clearSpellMarks(this.view);
    const c = this.compartments;
    const effects = [c.content.reconfigure(this.contentAttributes()), c.live.reconfigure(liveContext.of(this.liveContext()))];
    if (JSON.stringify(this.flags) !== before) {
      effects.push(c.language.reconfigure(markdownLanguage(this.flags, this.htmlTags)), c.wiki.reconfigure(this.wikiLinks()));
    }
    effects.push(...this.behaviours.reconfigure(this.behaviourContext()));
    this.view.dispatch({ effects });
  }

  /// The HTML language loads once the page has painted, and only when the text holds something
  /// that may be HTML: it is a quarter of the page's script, and its memory is better spent
  /// elsewhere in a note without any.
  allowHtmlTags() {
    this.htmlAllowed = true;
    // Asked twice after each attachment (after the paint, and at the latest): one look a text.
    const doc = this.view.state.doc;
    if (this.htmlLooked === doc) return;
    this.htmlLooked = doc;
    this.htmlTagsFor(doc.toString());
  }

  htmlTagsFor(text) {
    if (!this.htmlAllowed || this.htmlAsked || !/<[A-Za-z!/?]/.test(text)) return;
    this.htmlAsked = true;
    loadHtmlTags((htmlTags) => this.useHtmlTags(htmlTags));
  }

  /// Takes the HTML language into this and later states.
  useHtmlTags(htmlTags) {
    this.htmlTags = htmlTags;
    this.view.dispatch({ effects: this.compartments.language.reconfigure(markdownLanguage(this.flags, htmlTags)) });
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
    const effects = this.behaviours.reconfigure(this.behaviourContext());
    this.view.dispatch({ effects: [this.compartments.mode.reconfigure(mode === 'live' ? liveMode : sourceMode), keep, ...effects] });
    this.stateSoon();
  }

  execute(id, args = {}) {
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
      case 'pasteImage':
        return this.pasteImage(args);
      case 'imageZoom':
        return this.imageForm((state, pos) => zoomImage(state, pos, args?.zoom));
      case 'imageSyntax':
        return this.imageForm((state, pos) => switchImageSyntax(state, pos));
      case 'link':
      case 'insertWikiLink':
      case 'insertEmbed':
        // With forms on, the application asks for the link and hands it back.
        if (this.forms.on && !this.readOnly && this.isAttached) return this.forms.link(id);
        return this.runCommand(id, args);
      case 'tableSize':
        return this.forms.table();
      default:
        if (this.proposals) {
          if (this.aiReview.active && this.aiReview.execute(this.view, id)) return undefined;
          if (this.review.execute(this.view, id)) return undefined;
          if (this.ai.execute(id)) return undefined;
        }
        return this.runCommand(id, args);
    }
  }

  /// The image destinations of the text, and the text's epoch.
  imageRefs(imagesOnly) {
    return { dests: imageRefs(this.view.state, { imagesOnly }).map((ref) => ref.dest), epoch: this.epoch };
  }

  /// Undoes the step of the rename `id` when it is the next one to undo; whether it did.
  takeBack(id) {
    if (this.readOnly || typeof id !== 'string') return false;
    const step = takeBackStep(this.view.state, id);
    if (step) this.view.dispatch(step);
    return step !== null;
  }

  /// Replaces destinations by `map` as one undoable change, if the text is still at `epoch`;
  /// the change carries the file move `rename` it follows, for its undo and redo.
  rewriteImages(map, epoch, rename) {
    const answer = rewriteAt(this.view.state, { map, epoch, rename }, this.epoch);
    if (answer.stale) return answer;
    if (this.readOnly) return { changed: 0 };
    if (answer.spec) this.view.dispatch(answer.spec);
    return { changed: answer.changed };
  }

  /// Rewrites the image of the last right click in the form `change` gives.
  imageForm(change) {
    if (this.contextImagePos === null || this.contextImagePos === undefined) return;
    if (this.readOnly) return this.refused();
    const spec = change(this.view.state, Math.min(this.contextImagePos, this.view.state.doc.length));
    if (!spec) return;
    this.view.dispatch(spec);
    if (!this.view.hasFocus) this.view.focus();
  }

  /// Image data pasted without text: stored by the application, then linked.
  pasteImage(image) {
    if (!this.isAttached) return;
    if (this.readOnly) return this.refused();
    pasteImage(this.view, (payload) => this.post(FromPage.assetWrite, payload), image).catch((error) => this.reportError(error));
  }

  pastedImages(event) {
    // One image per paste, as the application's own paste takes: two would race for one place.
    const [file] = pastedImages(event.clipboardData);
    if (!file) return false;
    event.preventDefault();
    base64Of(file).then((data) => this.pasteImage({ data, type: file.type, name: file.name }), () => {});
    return true;
  }

  /// The image files near the note, as destinations ([] without an answer).
  async nearbyImages() {
    if (!this.isAttached) return [];
    const body = await this.post(FromPage.imagesList, {});
    return Array.isArray(body?.result?.files) ? body.result.files : [];
  }

  runCommand(id, args) {
    const result = runCommand(this.view.state, id, this.commandContext(), args);
    if (!result) return;
    if (result.spec) {
      // The read-only guard refuses what changes the text; moving the view is fine.
      this.view.dispatch(result.spec);
      if (!this.view.hasFocus) this.view.focus();
    }
    if (typeof result.copy === 'string') this.post(FromPage.codeCopy, { text: result.copy }).catch(() => {});
    if (typeof result.open === 'string') this.post(FromPage.linksOpen, { href: result.open }).catch(() => {});
  }

  // Reports.

  commands() {
    const state = this.view.state;
    const flag = (enabled, checked = false) => ({ enabled, checked });
    const source = this.mode === 'source';
    const reviewing = this.review.chunks(state).length > 0 || this.aiReview.chunks(state).length > 0;
    // Only what the parse already holds: a report that parsed on would hold back the answers
    // to the application's requests right after a jump into a long note.
    const reach = flagsReach(state);
    const tree = syntaxTreeAvailable(state, reach) ? ensureSyntaxTree(state, reach, 0) : null;
    if (!tree) this.catchUp();
    return {
      ...commandFlags(state, this.commandContext(), tree ?? syntaxTree(state)),
      ...(this.proposals ? this.ai.flags() : aiFlags(null, this.readOnly)),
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

  /// Parses on, a slice at a time, to the end of the view and the caret's line, then reports
  /// the flags again; and on to the end of the text while the outline waits for it.
  catchUp() {
    if (this.catchingUp || !this.isAttached) return;
    this.catchingUp = true;
    // A message, unlike a chain of timeouts, is never held back: the slices follow each other.
    if (!this.catchUpChannel) {
      this.catchUpChannel = new MessageChannel();
      this.catchUpChannel.port1.onmessage = () => {
        this.catchingUp = false;
        if (this.isAttached) this.catchUpSlice();
      };
    }
    this.catchUpChannel.port2.postMessage(null);
  }

  catchUpSlice() {
    const view = this.view;
    const near = Math.max(view.viewport.to, flagsReach(view.state));
    if (!syntaxTreeAvailable(view.state, near)) {
      if (parseSlice(view, near, CATCH_UP_SLICE_MS)) this.publishState();
      this.catchUp();
    } else if (this.outlineWaits) {
      if (parseSlice(view, view.state.doc.length, CATCH_UP_SLICE_MS)) this.publishOutline();
      else this.catchUp();
    }
  }

  stateSoon() {
    if (this.stateTimer || !this.isAttached) return;
    this.stateTimer = setTimeout(() => {
      this.stateTimer = null;
      this.publishState();
    }, STATE_DELAY_MS);
  }

  /// The first state and outline of an attachment, once its first frame is drawn: reading the
  /// layout, the commands and the counts for them, and the application's handling of them, would
  /// hold that frame back.
  publishFirstReports() {
    const token = {};
    this.firstReports = token;
    const send = () => {
      if (this.firstReports !== token) return;
      this.firstReports = null;
      this.publishState(true);
      this.publishOutline();
    };
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(send)));
    setTimeout(send, FIRST_REPORTS_LATEST_MS);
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
    if (this.composing()) payload.composing = true;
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
    const tree = syntaxTreeAvailable(state, state.doc.length) && ensureSyntaxTree(state, state.doc.length, 0);
    this.outlineWaits = !tree;
    if (!tree) {
      this.catchUp();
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

