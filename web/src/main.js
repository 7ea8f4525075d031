// The editor page: one editor, the bridge, the attachment and the text's sync. Every other
// request is answered by the module it concerns, each with its own table of handlers.
import { scriptStartMs } from './started.js';
// Before CodeMirror's modules, which read what it sets up as they load.
import './parseyield.js';
import './editor.css';
import { Bridge, ok } from './bridge.js';
import { refuseFileDrops } from './drops.js';
import { Editor } from './editor.js';
import { FromPage, ToPage } from './kinds.js';
import { markHandlers } from './marks.js';
import { serviceHandlers } from './services.js';
import { backlinkPiecesRead, jobHandlers } from './jobs.js';
import { exportHandlers } from './exporting.js';
import { linkingHandlers } from './linking.js';
import { loadRender, renderAsked } from './rendering.js';
import { emojiAsked } from './emoji.js';
import { loadSanitize } from './sanitizing.js';
import { setStrings } from './strings.js';
import { proposalHandlers, proposalsFirst } from './proposing.js';
import { pageThemes } from './themes.js';
import builtInThemes from 'tovra:themes';
import { wikiHandlers } from './wiki.js';
import { outlineHandlers } from './outline.js';
import { backlinkHandlers } from './backlinks.js';
import { commandHandlers } from './commands.js';
import { findHandlers } from './find.js';
import { formHandlers } from './forms.js';
import { imageRefHandlers } from './imagerefs.js';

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

bridge.waitFor(proposalsFirst(editor));

const changesOf = (p) => {
  if (Array.isArray(p.changes)) return p.changes;
  try {
    return typeof p.changesJSON === 'string' ? JSON.parse(p.changesJSON) : null;
  } catch {
    return null;
  }
};

bridge.handle({
  async [ToPage.attach](p, m) {
    const received = Date.now();
    bridge.attachTo(m);
    setStrings(p.strings);
    // Before the settings show the chosen theme, which may be one of these.
    pageThemes.store.takeUser(p.userThemes);
    pageThemes.takeAbsentFonts(p.absentFonts);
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

  [ToPage.viewChrome]: ignored,
});
// Every other request is answered by the module it concerns; the document tools' jobs read
// only their input and never the editor.
for (const table of [proposalHandlers(editor), commandHandlers(editor), serviceHandlers(editor), findHandlers(editor),
  markHandlers(editor), imageRefHandlers(editor), wikiHandlers(editor), linkingHandlers(editor), outlineHandlers(editor),
  formHandlers(editor), exportHandlers(editor), backlinkHandlers(editor), jobHandlers]) {
  bridge.handle(table);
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
