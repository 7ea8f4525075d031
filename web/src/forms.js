// The application's forms for links, wiki links and table sizes: the page asks for a form with
// the place and values of what it edits, and applies the form's result later as one change.
// The request carries `from`, `to` and `was`, which locate the text to replace when it comes back.
import { EditorSelection } from '@codemirror/state';
import { linkAt } from './commands.js';
import { ok } from './bridge.js';
import { FromPage, ToPage } from './kinds.js';
import { tableAt, tableSize } from './tables.js';
import { wikiLinks } from './wiki.js';

/// What the link form request asks for at the main selection, without its rect: {editing, url, text,
/// from, to, was}, with `wiki` ("link" or "embed") for the wiki commands.
export function linkRequest(state, id) {
  const { from, to } = state.selection.main;
  if (id === 'insertWikiLink' || id === 'insertEmbed') {
    const line = state.doc.lineAt(from);
    const found = to <= line.to ? wikiLinks(line.text, line.from).find((w) => w.from <= from && to <= w.to) : null;
    if (found) {
      const name = found.fragment ? `${found.name}#${found.fragment}` : found.name;
      return { editing: true, url: name, text: found.label ?? '', wiki: found.embed ? 'embed' : 'link', from: found.from, to: found.to, was: state.sliceDoc(found.from, found.to) };
    }
    const selected = state.sliceDoc(from, to);
    return { editing: false, url: selected.trim(), text: '', wiki: id === 'insertEmbed' ? 'embed' : 'link', from, to, was: selected };
  }
  const found = linkAt(state, state.selection.main.head);
  if (found?.inline && found.from <= from && to <= found.to) {
    return { editing: true, url: found.href, text: found.text, from: found.from, to: found.to, was: state.sliceDoc(found.from, found.to) };
  }
  const selected = state.sliceDoc(from, to);
  if (/^(https?:\/\/|mailto:)\S+$/i.test(selected)) return { editing: false, url: selected, text: '', from, to, was: selected };
  return { editing: false, url: '', text: selected, from, to, was: selected };
}

// A destination that Markdown would cut at a space or a bracket goes in angle brackets.
const destination = (url) => (/[\s<>]/.test(url) || /[()]/.test(url.replace(/\([^()\s]*\)/g, '')) ? `<${url.replace(/[<>]/g, encodeURIComponent)}>` : url);

/// The change that a link form result asks for, or null when the text it locates has changed since.
/// An empty `url` leaves the link's text alone (a wiki form never sends one).
export function linkApplySpec(state, p) {
  const from = Number(p?.from);
  const to = Number(p?.to);
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to < from || to > state.doc.length) return null;
  if (typeof p.was === 'string' && state.sliceDoc(from, to) !== p.was) return null;
  const url = typeof p.url === 'string' ? p.url : '';
  const text = typeof p.text === 'string' ? p.text : '';
  let insert;
  if (typeof p.wiki === 'string') {
    const name = url.trim();
    if (!name) return null;
    insert = p.wiki === 'embed' ? `![[${name}]]` : text ? `[[${name}|${text}]]` : `[[${name}]]`;
  } else if (!url) {
    insert = text;
  } else {
    insert = `[${text}](${destination(url)})`;
  }
  return {
    changes: { from, to, insert },
    selection: EditorSelection.cursor(from + insert.length),
    userEvent: 'input.link',
    scrollIntoView: true,
  };
}

/// The rect of the text from `from` to `to` (its first line), or of the caret, in the page's
/// own coordinates.
export function textRect(view, from, to) {
  const start = view.coordsAtPos(from, 1) ?? view.coordsAtPos(from, -1);
  if (!start) return { x: 0, y: 0, width: 0, height: 0 };
  let right = start.right;
  if (to > from) {
    const end = view.coordsAtPos(to, -1);
    if (end && Math.abs(end.top - start.top) < 1) right = end.right;
  }
  return { x: start.left, y: start.top, width: Math.max(0, right - start.left), height: start.bottom - start.top };
}

/// The rect of the table at `pos` in the page's own coordinates: its drawing in live mode,
/// else its source lines.
export function tableRect(view, table) {
  const top = view.coordsAtPos(table.from, 1);
  const bottom = view.coordsAtPos(table.to, -1);
  const content = view.contentDOM.getBoundingClientRect();
  if (!top || !bottom) return { x: content.left, y: 0, width: 0, height: 0 };
  return { x: content.left, y: top.top, width: content.width, height: Math.max(0, bottom.bottom - top.top) };
}

/// The page side of the forms, for the editor `host`: {view, post(kind, payload), settings}.
export class Forms {
  constructor(host) {
    this.host = host;
  }

  /// Whether the link commands ask the application for a form.
  get on() {
    return this.host.settings.editor?.insertForms === true;
  }

  /// "link", "insertWikiLink", "insertEmbed": asks for the link form.
  link(id) {
    const { view } = this.host;
    const request = linkRequest(view.state, id);
    const payload = { rect: textRect(view, request.from, request.to), ...request };
    this.host.post(FromPage.linkForm, payload).catch(() => {});
  }

  /// Applies the link form result: whether the text changed.
  apply(payload) {
    const { view } = this.host;
    if (view.state.readOnly) return false;
    const spec = linkApplySpec(view.state, payload);
    if (!spec) return false;
    view.dispatch(spec);
    return true;
  }

  /// "tableSize", or the table's handle with `action` "menu": asks for the table form for the table
  /// at `pos` (the caret when absent).
  table(pos = this.host.view.state.selection.main.head, action) {
    const { view } = this.host;
    const table = tableAt(view.state, pos);
    if (!table) return;
    const payload = { rect: tableRect(view, table), ...tableSize(table) };
    if (action) payload.action = action;
    this.host.post(FromPage.tableUi, payload).catch(() => {});
  }
}

/// The page's handlers of the forms.
export function formHandlers(editor) {
  return {
    // A link form's result: the text it names, replaced as one change.
    async [ToPage.linkApply](p) {
      return ok({ applied: editor.forms.apply(p) });
    },
  };
}
