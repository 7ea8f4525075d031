// A small swatch before each colour literal (#RGB, #RRGGBB, #RRGGBBAA) outside code.
import { RangeSetBuilder } from '@codemirror/state';
import { Decoration, EditorView, WidgetType } from '@codemirror/view';
import { visibleDecorations } from './viewdecorations.js';
import { t } from './strings.js';
import { literalRanges } from './zones.js';

// A literal stands alone: no word character or "&" before it (entities, "C#"), and none after.
const LITERAL = /(?<![\p{L}\p{N}_&#/])#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})(?![\p{L}\p{N}_])/gu;

/// The colour literals in `text`, as {from, to, color} with offsets from `offset`.
export function colorLiterals(text, offset = 0) {
  const out = [];
  for (const match of text.matchAll(LITERAL)) {
    out.push({ from: offset + match.index, to: offset + match.index + match[0].length, color: match[0] });
  }
  return out;
}

class Swatch extends WidgetType {
  constructor(color) {
    super();
    this.color = color;
  }
  eq(other) {
    return other.color === this.color;
  }
  toDOM() {
    const span = document.createElement('span');
    span.className = 'cm-colorSwatch';
    span.style.backgroundColor = this.color;
    span.setAttribute('role', 'img');
    span.setAttribute('aria-label', t('colorSwatch').replace('$', () => this.color));
    span.title = this.color;
    return span;
  }
  ignoreEvent() {
    return false;
  }
}

function build(view) {
  const builder = new RangeSetBuilder();
  const { state } = view;
  for (const { from, to } of view.visibleRanges) {
    const literal = literalRanges(state, from, to);
    for (const found of colorLiterals(state.sliceDoc(from, to), from)) {
      if (literal.some((r) => r.from < found.to && found.from < r.to)) continue;
      builder.add(found.from, found.from, Decoration.widget({ widget: new Swatch(found.color), side: -1 }));
    }
  }
  return builder.finish();
}

/// The swatches extension.
export const colorSwatches = [
  visibleDecorations(build),
  EditorView.baseTheme({
    '.cm-colorSwatch': {
      display: 'inline-block',
      width: '0.8em',
      height: '0.8em',
      marginRight: '0.2em',
      verticalAlign: 'middle',
      borderRadius: '2px',
      border: '1px solid color-mix(in srgb, CanvasText 30%, transparent)',
    },
  }),
];
