// The editor page: one editor, the bridge, and what the page answers to each request.
import { scriptStartMs } from './started.js';
import './editor.css';
import { Bridge, ok } from './bridge.js';
import { refuseFileDrops } from './drops.js';
import { Editor } from './editor.js';
import { FromPage, ToPage } from './kinds.js';
import { insertAtMark, placeMark, sizeMark } from './marks.js';
import { showSpellMarks } from './spellmarks.js';
import { holdGeometry, holdLayout, linkAtPoint, plainText, reveal, revealMatch, selectedMarkdown, selectionHtml, setSelection, spellText } from './services.js';
import { backlinkPiecesRead, jobHandlers } from './jobs.js';
import { loadExport } from './exporting.js';
import { rewriteLinks } from './linking.js';
import { loadRender, renderAsked } from './rendering.js';
import { emojiAsked } from './emoji.js';
import { loadSanitize } from './sanitizing.js';
import { setStrings } from './strings.js';
import { tooLongToCompare } from './comparelimit.js';
import { loadProposals, proposalsNow } from './proposing.js';
import { pageThemes } from './themes.js';
import builtInThemes from 'tovra:themes';
import { anchorTarget, wikiChanged } from './wiki.js';
import { headings, proposedName, sectionHeading } from './outline.js';
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { backlinkItems, setBacklinks } from './backlinks.js';

const startMs = performance.timeOrigin;
const modulesMs = Date.now();
pageThemes.init(builtInThemes);
const LOAD_LATER_LATEST_MS = 1000;
const bridge = new Bridge(window.webkit?.messageHandlers?.tovra);
// The static first screen the page may be served with gives way to the editor in this same task.
document.querySelector('#editor > .tovra-first')?.remove();
const editor = new Editor(document.getElementById('editor'), bridge);
refuseFileDrops(document);
const ignored = async () => ok();
// The emoji list waits for the first completion that asks for it: kept from the start it held
// a few megabytes of the page's memory that most notes never use.
const loadLater = () => {
  editor.allowHtmlTags();
  loadRender();
  loadSanitize();
};

// The requests that need the reviews, comparisons or AI runs wait for their module, which loads
// on the first of them; the requests after it wait their turn.
const proposalKinds = new Set([ToPage.reviewMerge, ToPage.reviewConflict, ToPage.reviewUpdate, ToPage.reviewCompare,
  ToPage.reviewCompareEnd, ToPage.aiBegin, ToPage.aiPartial, ToPage.aiResult, ToPage.aiError, ToPage.aiDocumentParts,
  ToPage.aiDocumentBegin, ToPage.aiDocumentPart]);
bridge.waitFor((envelope) => {
  if (proposalsNow()) return null;
  const kind = envelope?.kind;
  if (!proposalKinds.has(kind) && !(kind === ToPage.cmdExecute && envelope.payload?.commandId === 'showAIActions')) return null;
  return loadProposals().then((module) => editor.useProposals(module));
});

const changesOf = (p) => {
  if (Array.isArray(p.changes)) return p.changes;
  try {
    return typeof p.changesJSON === 'string' ? JSON.parse(p.changesJSON) : null;
  } catch {
    return null;
  }
};

// An update of the comparison `p.compare`: taken, put off while an input method composes, or
// refused once the user closed it (or another one took its place).
const compareUpdate = (p) => {
  const comparison = editor.comparison;
  if (comparison.id !== p.compare || typeof p.text !== 'string') return ok({ state: 'ended' });
  if (editor.composing()) return ok({ state: 'later' });
  if (tooLongToCompare(p.text, editor.doc())) {
    comparison.stop(editor.view);
    return ok({ state: 'tooLong' });
  }
  comparison.update(editor.view, p.text);
  return ok({ state: 'updated' });
};

bridge.handle({
  async [ToPage.attach](p, m) {
    const received = Date.now();
    bridge.attachTo(m);
    setStrings(p.strings);
    // Before the settings show the chosen theme, which may be one of these.
    pageThemes.store.takeUser(p.userThemes);
    document.documentElement.lang = typeof p.language === 'string' && p.language ? p.language : 'en';
    editor.attach(p);
    const created = Date.now();
    editor.publishFirstReports();
    // The HTML language and the renderer for copies once the page has painted, or soon in a
    // page kept from view.
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(loadLater)));
    setTimeout(loadLater, LOAD_LATER_LATEST_MS);
    return ok({ steps: [received, created, Date.now()] });
  },

  async [ToPage.settingsApply](p) {
    editor.applySettings(p.settings);
    return ok();
  },

  async [ToPage.themeUser](p) {
    const answer = pageThemes.store.takeUser(p);
    pageThemes.reshow();
    return ok(answer);
  },

  async [ToPage.themePresets](p) {
    const answer = pageThemes.store.takePresets(p.presets);
    pageThemes.reshow();
    return ok(answer);
  },

  async [ToPage.viewAssistive](p) {
    document.body.dataset.assistive = p.on === true ? 'on' : 'off';
    return ok();
  },

  async [ToPage.docBase](p) {
    editor.setBase(p);
    return ok();
  },

  async [ToPage.docReadOnly](p) {
    editor.setReadOnly(p.readOnly === true);
    return ok();
  },

  // Answered once every held change set was sent and answered.
  async [ToPage.flush](p) {
    if (p?.reason === 'save') editor.endWithLineBreak();
    const revision = await editor.sync.flush();
    return ok({ revision, composing: editor.composing() });
  },

  async [ToPage.docPull](p) {
    if (typeof p.pull === 'string') editor.sync.adopt(p.pull, Number(p.revision), { reset: p.reset === true });
    return ok();
  },

  async [ToPage.docRemote](p) {
    const applied = editor.sync.remote(changesOf(p), p.baseRevision, p.revision);
    return ok(applied ? {} : { stale: true });
  },

  // The whole text from outside: taken only at the expected revision with nothing of ours
  // outstanding, as one edit. Only `history: true` (an earlier version) lets undo take it back.
  async [ToPage.applyExternal](p) {
    const sync = editor.sync;
    if (typeof p.text !== 'string' || !sync.settled || editor.composing() || sync.revision !== p.expectRevision) {
      return ok({ stale: true });
    }
    editor.replaceFromOutside(p.text, { undoable: p.history === true });
    return ok({ revision: await sync.flush() });
  },

  async [ToPage.reviewMerge](p) {
    if (editor.composing()) return ok({ state: 'later' });
    if (typeof p.text !== 'string' || typeof p.base !== 'string') return ok({ state: 'conflict' });
    const merged = proposalsNow().merge3(editor.doc().toString(), p.base, p.text);
    if (merged === null) return ok({ state: 'conflict' });
    editor.replaceFromOutside(merged);
    await editor.sync.flush();
    return ok({ state: 'merged' });
  },

  async [ToPage.reviewConflict](p) {
    if (typeof p.text !== 'string') return ok({ started: false });
    // The two reviews share one view of the differences: the disk's text comes first.
    editor.comparison.stop(editor.view);
    editor.aiReview.stop(editor.view);
    editor.review.start(editor.view, p.text, proposalsNow().conflictNote());
    return ok({ started: true });
  },

  async [ToPage.reviewUpdate](p) {
    if (p.compare !== undefined) return compareUpdate(p);
    if (!editor.review.active) return ok({ state: 'ended' });
    if (editor.composing()) return ok({ state: 'later' });
    if (typeof p.text !== 'string') return ok({ state: 'ended' });
    editor.review.update(editor.view, p.text);
    return ok({ state: 'updated' });
  },

  // A comparison waits while the text on disk is reviewed.
  async [ToPage.reviewCompare](p) {
    if (editor.review.active || editor.aiReview.active || typeof p.text !== 'string' || !Number.isSafeInteger(p.id)) return ok({});
    if (tooLongToCompare(p.text, editor.doc())) return ok({ state: 'tooLong' });
    editor.comparison.start(editor.view, p.id, typeof p.name === 'string' ? p.name : '', p.text);
    return ok({ state: 'started' });
  },

  async [ToPage.reviewCompareEnd](p) {
    if (editor.comparison.id === p.id) editor.comparison.stop(editor.view);
    return ok({ state: 'ended' });
  },

  async [ToPage.cmdExecute](p) {
    // Answered once the application has answered the selection's ai.form.
    if (p.commandId === 'showAIActions') {
      await editor.ai.showActions();
      return ok();
    }
    if (typeof p.commandId === 'string') editor.execute(p.commandId, p.args && typeof p.args === 'object' ? p.args : {});
    return ok();
  },

  async [ToPage.aiBegin](p) {
    return ok(editor.ai.begin(p));
  },

  async [ToPage.aiPartial](p) {
    editor.ai.partial(p);
    return ok();
  },

  async [ToPage.aiResult](p) {
    editor.ai.result(p);
    return ok();
  },

  async [ToPage.aiError](p) {
    editor.ai.error(p);
    return ok();
  },

  async [ToPage.aiDocumentParts](p) {
    return ok(editor.aiDocument.parts(p));
  },

  async [ToPage.aiDocumentBegin](p) {
    return ok(editor.aiDocument.begin(p));
  },

  async [ToPage.aiDocumentPart](p) {
    return ok(editor.aiDocument.part(p));
  },

  async [ToPage.reveal](p) {
    reveal(editor.view, p.from);
    return ok();
  },

  // Three forms: {from, to} asks where the text column is and will be; {box, margin} holds it
  // there while the columns slide; {} lets it go.
  // A place named by its line, column and text, as a search result or an issue gives it.
  async [ToPage.revealMatch](p) {
    return ok({ found: revealMatch(editor.view, p) });
  },

  async [ToPage.viewHold](p) {
    if (Number.isFinite(p.box) && Number.isFinite(p.margin)) {
      holdLayout(editor.view, { box: p.box, margin: p.margin });
      return ok();
    }
    if (Number.isFinite(p.from) && Number.isFinite(p.to) && p.from > 0 && p.to > 0) return ok(holdGeometry(editor.view, p.from, p.to));
    holdLayout(editor.view, null);
    return ok();
  },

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

  async [ToPage.selectionMarkdown]() {
    return ok({ text: selectedMarkdown(editor.view.state) });
  },

  async [ToPage.selectionHtml]() {
    const markdown = selectedMarkdown(editor.view.state);
    return ok({ text: markdown ? await selectionHtml(markdown, editor.renderOptions()) : '' });
  },

  async [ToPage.selectionPlain]() {
    const markdown = selectedMarkdown(editor.view.state);
    if (!markdown) return ok({ text: '', html: '' });
    const options = { ...editor.renderOptions(), copyAs: 'tex' };
    return ok({ text: await plainText(markdown, editor.flags), html: await selectionHtml(markdown, options) });
  },

  async [ToPage.linkAt](p) {
    return ok(linkAtPoint(editor.view, Number(p.x), Number(p.y)));
  },

  async [ToPage.spellText]() {
    editor.spellDoc = editor.view.state.doc;
    return ok(spellText(editor.view.state));
  },

  // The misspellings of the text the last spell.text handed over; refused as stale once the
  // text changed since.
  async [ToPage.spellMarks](p) {
    if (editor.view.state.doc !== editor.spellDoc) return ok({ stale: true });
    showSpellMarks(editor.view, p.ranges);
    return ok({});
  },

  async [ToPage.selectionSet](p) {
    setSelection(editor.view, p.anchor, p.head);
    return ok();
  },

  // The image links of the text, and their rewrite.
  async [ToPage.imagesRefs](p) {
    return ok(editor.imageRefs(p.imagesOnly === true));
  },

  async [ToPage.imagesRewrite](p) {
    return ok(editor.rewriteImages(p.map, p.epoch, p.rename));
  },

  // The links of a note (this one, or a text sent along) after files moved.
  async [ToPage.wikiRewrite](p) {
    return ok(await rewriteLinks(editor, p));
  },

  // The step of a rename whose redo could not go on, undone again.
  async [ToPage.headingTakeBack](p) {
    return ok({ undone: editor.takeBack(p.id) });
  },

  async [ToPage.wikiChanged]() {
    wikiChanged(editor.view);
    return ok();
  },

  // The heading whose section holds the caret, for Rename Heading… and Extract Section…; an
  // empty answer when there is none.
  async [ToPage.headingCurrent]() {
    const at = caretHeading();
    return ok(at ? { from: at.from, text: at.text } : {});
  },

  async [ToPage.sectionCurrent]() {
    const at = caretHeading();
    return ok(at ? { from: at.from, text: at.text, name: proposedName(at.text) } : {});
  },

  // The heading a followed link's fragment names, once.
  async [ToPage.revealAnchor](p) {
    const at = anchorTarget(editor.view.state, p.fragment);
    if (at !== null) reveal(editor.view, at);
    return ok({ found: at !== null });
  },
  // Marks where dropped material and the image form's image go, once they are ready.
  async [ToPage.dropMark](p) {
    return ok(placeMark(editor.view, p));
  },

  async [ToPage.dropInsert](p) {
    return ok({ inserted: insertAtMark(editor.view, p) });
  },

  async [ToPage.dropSize](p) {
    return ok({ sized: sizeMark(editor.view, p) });
  },

  // A link form's result: the text it names, replaced as one change.
  async [ToPage.linkApply](p) {
    return ok({ applied: editor.forms.apply(p) });
  },

  // The note as one HTML document, and rich text and Word documents written from such a document.
  async [ToPage.exportRender](p) {
    const [exporting, render, { sanitizeHtml, sanitizeSvg }] = await Promise.all([loadExport(), loadRender(), loadSanitize()]);
    const { flags, math, drawings } = editor.renderOptions();
    const resolveWikis = (names) => editor.post(FromPage.wikiResolve, { names }).then((body) => body?.result?.refs);
    const page = { render, sanitizeHtml, sanitizeSvg, flags, math, drawings, themes: pageThemes, resolveWikis };
    return ok(await exporting.renderDocument(editor.doc().toString(), p, page));
  },

  async [ToPage.exportRtf](p) {
    return ok(await (await loadExport()).writeRtf(p));
  },

  async [ToPage.exportDocx](p) {
    return ok(await (await loadExport()).writeDocx(p));
  },
  async [ToPage.backlinksSet](p) {
    editor.view.dispatch({ effects: setBacklinks.of(backlinkItems(p)) });
    return ok();
  },
  [ToPage.viewChrome]: ignored,
});
// The document tools' jobs, which read only their input and never the editor.
bridge.handle(jobHandlers);

function caretHeading() {
  const state = editor.view.state;
  const pos = state.selection.main.head;
  const tree = ensureSyntaxTree(state, pos, 200) ?? syntaxTree(state);
  return sectionHeading(headings(tree, state.doc), pos);
}

const report = (error) => editor.reportError(error);
window.addEventListener('error', (event) => report(event.error ?? event.message));
window.addEventListener('unhandledrejection', (event) => report(event.reason));

window.tovra = {
  receive: (m) => bridge.receive(m),
  handlers: bridge.handlers,
  post: (kind, payload) => bridge.post(kind, payload),
  get view() {
    return editor.view;
  },
  get backlinkPiecesRead() {
    return backlinkPiecesRead();
  },
  // Which of the modules loaded on demand have been asked for.
  get modulesAsked() {
    return { html: editor.htmlAsked === true, emoji: emojiAsked(), render: renderAsked() };
  },
};

// The document the application had at hand when it served the page: attached at once, so that
// the first frame shows it, and the answer goes with the ready instead of waiting to be asked.
async function attachServed() {
  const served = document.getElementById('attachment');
  if (!served) return undefined;
  served.remove();
  let envelope;
  try {
    envelope = JSON.parse(served.textContent);
  } catch {
    // The application attaches as it would have without it.
    return undefined;
  }
  let answer;
  try {
    answer = await bridge.receive(envelope);
  } catch (error) {
    // Refused as an attach request that threw would be: the application tries source mode.
    answer = { error: { code: 'attach-failed', message: String(error?.message ?? error) } };
  }
  return { documentId: envelope.documentId, attachmentGeneration: envelope.attachmentGeneration, answer };
}

const readyMs = Date.now();
attachServed().then((attached) => {
  bridge.post(FromPage.editorReady, { epochMs: readyMs, startMs, scriptStartMs, modulesMs, attached }).catch(() => {});
});
requestAnimationFrame(() => requestAnimationFrame(() => {
  bridge.post(FromPage.diagPainted, { epochMs: Date.now() }).catch(() => {});
}));
