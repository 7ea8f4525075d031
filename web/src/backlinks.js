// The backlinks panel below the text: the lines of other notes that link to this one, as the
// application computed them. Each row names the linking note, its line and the line as plain
// text; a click opens the note at that line through the page's link opening. No items (null)
// hide the panel.
import { StateEffect, StateField } from '@codemirror/state';
import { showPanel } from '@codemirror/view';
import { ok } from './bridge.js';
import { FromPage, ToPage } from './kinds.js';
import { t } from './strings.js';

/// Replaces the panel's items: an array of {name, ref, line, text}, or null.
export const setBacklinks = StateEffect.define();

const valid = (item) => item && typeof item === 'object' && typeof item.name === 'string' && typeof item.ref === 'string';

/// The items of the panel's payload: the usable rows, or null for anything but an array.
export function backlinkItems(payload) {
  return Array.isArray(payload?.items) ? payload.items.filter(valid) : null;
}

function row(item, post) {
  const button = document.createElement('button');
  button.className = 'cm-backlink';
  button.type = 'button';
  const name = document.createElement('span');
  name.className = 'cm-backlink-name';
  name.textContent = item.name;
  const line = document.createElement('span');
  line.className = 'cm-backlink-line';
  line.textContent = Number.isInteger(item.line) ? String(item.line) : '';
  const text = document.createElement('span');
  text.className = 'cm-backlink-text';
  text.textContent = typeof item.text === 'string' ? item.text : '';
  button.append(name, line, text);
  button.addEventListener('mousedown', (event) => event.preventDefault());
  const at = Number.isInteger(item.line) && item.line > 0 ? { line: item.line } : {};
  button.addEventListener('click', () => post(FromPage.linksOpen, { href: item.ref, ...at }).catch(() => {}));
  return button;
}

function panel(items, post) {
  const dom = document.createElement('div');
  dom.className = 'cm-backlinks';
  const title = document.createElement('div');
  title.className = 'cm-backlinks-title';
  title.textContent = t('backlinksTitle');
  dom.append(title);
  if (!items.length) {
    const none = document.createElement('div');
    none.className = 'cm-backlinks-none';
    none.textContent = t('backlinksNone');
    dom.append(none);
  }
  for (const item of items) dom.append(row(item, post));
  return { dom, top: false };
}

/// The panel's extension; `post` sends a message to the application.
export function backlinksPanel(post) {
  const field = StateField.define({
    create: () => null,
    update(items, tr) {
      for (const effect of tr.effects) if (effect.is(setBacklinks)) items = effect.value;
      return items;
    },
    provide: (f) => showPanel.from(f, (items) => (items === null ? null : () => panel(items, post))),
  });
  return field;
}

/// The page's handlers of the backlinks panel.
export function backlinkHandlers(editor) {
  return {
    async [ToPage.backlinksSet](p) {
      editor.view.dispatch({ effects: setBacklinks.of(backlinkItems(p)) });
      return ok();
    },
  };
}
