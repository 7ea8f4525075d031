// Focus mode dims the text outside the caret's paragraph, sentence or line; typewriter mode
// holds the caret's line at the middle of the view while typing.
import { EditorState, RangeSetBuilder } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin } from '@codemirror/view';

// A line that starts a block of its own even without a blank line before it.
const BLOCK_START = /^\s{0,3}(#{1,6}(\s|$)|[-+*]\s|\d{1,9}[.)]\s|>|```|~~~|\$\$|\|)/;
const HEADING = /^\s{0,3}#{1,6}(\s|$)/;
// Words whose full stop ends no sentence.
const ABBREVIATIONS = new Set(['mr', 'mrs', 'ms', 'dr', 'prof', 'st', 'vs', 'etc', 'e.g', 'i.e', 'cf', 'no', 'nr', 'fig', 'jr', 'sr', 'inc', 'ca', 'z.b', 'bzw', 'usw', 'u.a', 'd.h', 'vgl', 'ggf']);
const CJK_STOPS = '。！？｡';

/// The range of the caret's paragraph: the non-blank lines around it, split where a heading, a
/// list item, a quote or a fence begins. A blank line and a heading are paragraphs of their own.
export function paragraphAt(doc, pos) {
  const line = doc.lineAt(pos);
  if (!line.text.trim() || HEADING.test(line.text)) return { from: line.from, to: line.to };
  let first = line;
  while (first.number > 1 && !BLOCK_START.test(first.text)) {
    const above = doc.line(first.number - 1);
    if (!above.text.trim() || HEADING.test(above.text)) break;
    first = above;
  }
  let last = line;
  while (last.number < doc.lines) {
    const below = doc.line(last.number + 1);
    if (!below.text.trim() || BLOCK_START.test(below.text)) break;
    last = below;
  }
  return { from: first.from, to: last.to };
}

/// Where the sentences of `text` end (offsets just after their final mark and closers).
export function sentenceEnds(text) {
  const ends = [];
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (CJK_STOPS.includes(ch)) {
      let end = i + 1;
      // 」』）” ’
      while (end < text.length && /[\u300d\u300f\uff09"\u201d\u2019\s]/.test(text[end])) end++;
      ends.push(end);
      i = end - 1;
      continue;
    }
    // … and, after it, ” ’
    if (!/[.!?\u2026]/.test(ch)) continue;
    let end = i + 1;
    while (end < text.length && /[.!?\u2026"'\u201d\u2019)\]*_]/.test(text[end])) end++;
    if (end < text.length && !/\s/.test(text[end])) continue;
    if (ch === '.') {
      const word = /([\p{L}.]+)\.$/u.exec(text.slice(0, i + 1))?.[1] ?? '';
      // An initial ("J.") or an abbreviation followed by more of the sentence.
      if (/^\p{L}$/u.test(word) || ABBREVIATIONS.has(word.toLowerCase())) continue;
    }
    while (end < text.length && /\s/.test(text[end])) end++;
    ends.push(end);
    i = end - 1;
  }
  return ends;
}

/// The range that focus mode keeps bright for a caret at `pos`, by `scope`: "paragraph",
/// "sentence" or "line".
export function focusRange(doc, pos, scope) {
  if (scope === 'line') {
    const line = doc.lineAt(pos);
    return { from: line.from, to: line.to };
  }
  const para = paragraphAt(doc, pos);
  if (scope !== 'sentence') return para;
  const text = doc.sliceString(para.from, para.to);
  const at = pos - para.from;
  let from = 0;
  for (const end of [...sentenceEnds(text), text.length]) {
    // A caret just after a sentence's final mark still belongs to it.
    const to = trimEnd(text, end);
    if (at >= from && at <= to) return { from: para.from + from, to: para.from + to };
    from = end;
  }
  return { from: para.from + from, to: para.to };
}

const trimEnd = (text, end) => {
  while (end > 0 && /\s/.test(text[end - 1])) end--;
  return end;
};

const dimmed = Decoration.mark({ class: 'cm-unfocused' });

/// Focus mode: marks for the visible text outside the focused range.
export function focusMode(scope) {
  const plugin = ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.decorations = this.build(view);
      }
      update(update) {
        if (update.docChanged || update.selectionSet || update.viewportChanged) this.decorations = this.build(update.view);
      }
      build(view) {
        const { state } = view;
        const keep = focusRange(state.doc, state.selection.main.head, scope);
        const builder = new RangeSetBuilder();
        for (const { from, to } of view.visibleRanges) {
          if (from < keep.from) builder.add(from, Math.min(to, keep.from), dimmed);
          if (to > keep.to) builder.add(Math.max(from, keep.to), to, dimmed);
        }
        return builder.finish();
      }
    },
    { decorations: (v) => v.decorations },
  );
  return [plugin, focusTheme];
}

const focusTheme = EditorView.baseTheme({
  '.cm-unfocused': { opacity: '0.3', transition: 'opacity 0.15s' },
});

const currentLine = Decoration.line({ class: 'cm-typewriterLine' });

const centre = (pos) => EditorView.scrollIntoView(pos, { y: 'center' });

/// Typewriter mode ({clicks, line}): typing and moving the caret by keys keep its line at the
/// view's middle; with `clicks` a click centres its line too; with `line` the line is marked.
export function typewriterMode({ clicks, line }) {
  const out = [
    EditorState.transactionExtender.of((tr) => {
      if (!tr.selection && !tr.docChanged) return null;
      if (!(tr.isUserEvent('input') || tr.isUserEvent('delete') || tr.isUserEvent('undo') || tr.isUserEvent('redo') || (tr.isUserEvent('select') && !tr.isUserEvent('select.pointer')))) return null;
      return { effects: centre(tr.newSelection.main.head) };
    }),
    // Room below the last line, so that it too can come to the middle.
    EditorView.theme({ '.cm-content': { paddingBottom: '50vh !important' } }),
  ];
  if (clicks) {
    out.push(EditorView.domEventHandlers({
      mouseup: (event, view) => {
        if (event.button === 0 && view.state.selection.main.empty) view.dispatch({ effects: centre(view.state.selection.main.head) });
        return false;
      },
    }));
  }
  if (line) {
    out.push(
      EditorView.decorations.compute(['selection'], (state) => {
        const at = state.doc.lineAt(state.selection.main.head).from;
        return Decoration.set([currentLine.range(at)]);
      }),
      EditorView.baseTheme({ '.cm-typewriterLine': { backgroundColor: 'color-mix(in srgb, var(--tovra-accent) 10%, transparent)' } }),
    );
  }
  return out;
}
