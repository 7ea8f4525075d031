// Marks: numbered places in the text where the application will put what was dropped or chosen
// in the image form, once its files are copied. A mark follows the edits made meanwhile; it
// covers the selection it was placed at (which the insertion then replaces), or none.
import { EditorSelection, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, WidgetType } from '@codemirror/view';
import { textRect } from './forms.js';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

const placed = StateEffect.define();
const removed = StateEffect.define();
const sized = StateEffect.define();

class MarkWidget extends WidgetType {
  eq() {
    return true;
  }
  toDOM() {
    const span = document.createElement('span');
    span.className = 'tovra-drop-mark';
    span.textContent = '…';
    return span;
  }
}

/// The marks by number: {from, to, zoom}.
export const marksField = StateField.define({
  create: () => new Map(),
  update(marks, tr) {
    let next = marks;
    const copy = () => {
      if (next === marks) next = new Map(marks);
    };
    if (!tr.changes.empty) {
      copy();
      for (const [id, mark] of next) {
        const from = tr.changes.mapPos(mark.from, -1);
        next.set(id, { ...mark, from, to: Math.max(from, tr.changes.mapPos(mark.to, 1)) });
      }
    }
    for (const effect of tr.effects) {
      if (effect.is(placed)) {
        copy();
        next.set(effect.value.id, { from: effect.value.from, to: effect.value.to, zoom: null });
      } else if (effect.is(removed)) {
        copy();
        next.delete(effect.value);
      } else if (effect.is(sized) && next.has(effect.value.id)) {
        copy();
        next.set(effect.value.id, { ...next.get(effect.value.id), zoom: effect.value.zoom });
      }
    }
    return next;
  },
  provide: (field) =>
    EditorView.decorations.from(field, (marks) =>
      Decoration.set(
        [...marks.values()].map((mark) => Decoration.widget({ widget: new MarkWidget(), side: 1 }).range(mark.to)),
        true,
      ),
    ),
});

let lastMark = 0;

const imagePattern = /!\[((?:[^\]\\]|\\.)*)\]\((<[^>\n]*>|[^)\s]*)(?:\s+"[^"]*")?\)/g;

/// The image whose Markdown holds `pos`: its alt text (unescaped) and its address, or null.
export function imageAt(state, pos) {
  const line = state.doc.lineAt(pos);
  for (const match of line.text.matchAll(imagePattern)) {
    const from = line.from + match.index;
    if (pos < from || pos > from + match[0].length) continue;
    const src = match[2].startsWith('<') ? match[2].slice(1, -1) : match[2];
    return { from, to: from + match[0].length, alt: match[1].replace(/\\(.)/g, '$1'), src };
  }
  return null;
}

/// Places a mark at the page point {x, y}, or over the selection (an image under the caret is
/// covered whole) and answers {mark, text, rect, image}.
export function placeMark(view, p) {
  const state = view.state;
  let from;
  let to;
  let text = '';
  let image = null;
  const x = Number(p?.x);
  const y = Number(p?.y);
  if (Number.isFinite(x) && Number.isFinite(y)) {
    from = to = view.posAtCoords({ x, y }, false);
  } else {
    ({ from, to } = state.selection.main);
    const found = from === to ? imageAt(state, from) : null;
    if (found) {
      ({ from, to } = found);
      text = found.alt;
      image = { src: found.src };
    } else {
      text = state.sliceDoc(from, to);
    }
  }
  const id = ++lastMark;
  view.dispatch({ effects: placed.of({ id, from, to }) });
  const reply = { mark: id, text, rect: textRect(view, from, from) };
  if (image) reply.image = image;
  return reply;
}

const escapeAttribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/// The image Markdown in `text` written with a zoom in percent, as an HTML image.
export function zoomed(text, zoom) {
  return text.replace(imagePattern, (_, alt, target) => {
    const src = target.startsWith('<') ? target.slice(1, -1) : target;
    return `<img src="${escapeAttribute(src)}" alt="${escapeAttribute(alt.replace(/\\(.)/g, '$1'))}" style="zoom:${zoom}%;" />`;
  });
}

/// Replaces mark `p.mark` with `p.text` as one change; empty text only takes the mark away.
export function insertAtMark(view, p) {
  const id = Number(p?.mark);
  const mark = view.state.field(marksField).get(id);
  if (!mark) return false;
  const text = typeof p.text === 'string' ? p.text : '';
  if (!text) {
    view.dispatch({ effects: removed.of(id) });
    return true;
  }
  const insert = mark.zoom ? zoomed(text, mark.zoom) : text;
  view.dispatch({
    changes: { from: mark.from, to: mark.to, insert },
    selection: EditorSelection.cursor(mark.from + insert.length),
    effects: removed.of(id),
    userEvent: 'input.drop',
    scrollIntoView: true,
  });
  return true;
}

/// The zoom for the image that will go in at mark `p.mark`.
export function sizeMark(view, p) {
  const id = Number(p?.mark);
  const zoom = Math.round(Number(p?.zoom));
  if (!view.state.field(marksField).has(id) || !Number.isFinite(zoom)) return false;
  view.dispatch({ effects: sized.of({ id, zoom }) });
  return true;
}

/// The page's handlers of the marks: where dropped material and the image form's image go.
export function markHandlers(editor) {
  return {
    async [ToPage.dropMark](p) {
      return ok(placeMark(editor.view, p));
    },

    async [ToPage.dropInsert](p) {
      return ok({ inserted: insertAtMark(editor.view, p) });
    },

    async [ToPage.dropSize](p) {
      return ok({ sized: sizeMark(editor.view, p) });
    },
  };
}
