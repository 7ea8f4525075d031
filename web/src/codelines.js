// Line numbers on the lines of fenced code blocks, counted from 1 in each block.
import { syntaxTree } from '@codemirror/language';
import { RangeSetBuilder } from '@codemirror/state';
import { Decoration, EditorView } from '@codemirror/view';
import { visibleDecorations } from './viewdecorations.js';

/// The code lines of the fenced blocks that meet [from, to]: {from, n}, n counted per block.
/// Fence lines carry no number.
export function codeLines(state, from = 0, to = state.doc.length) {
  const out = [];
  const doc = state.doc;
  syntaxTree(state).iterate({
    from,
    to,
    enter: (node) => {
      if (node.name !== 'FencedCode') return undefined;
      const first = doc.lineAt(node.from).number + 1;
      const end = doc.lineAt(node.to);
      // An unclosed block runs to the end of the text: its last line is code.
      const closed = node.to > doc.lineAt(node.from).to && /^\s*(`{3,}|~{3,})\s*$/.test(end.text);
      const last = closed ? end.number - 1 : end.number;
      for (let n = Math.max(first, doc.lineAt(from).number); n <= Math.min(last, doc.lineAt(to).number); n++) {
        out.push({ from: doc.line(n).from, n: n - first + 1 });
      }
      return false;
    },
  });
  return out;
}

function build(view) {
  const builder = new RangeSetBuilder();
  for (const { from, to } of view.visibleRanges) {
    for (const line of codeLines(view.state, from, to)) {
      builder.add(line.from, line.from, Decoration.line({ class: 'cm-codeLineNumber', attributes: { 'data-code-line': String(line.n) } }));
    }
  }
  return builder.finish();
}

/// The code line numbers extension.
export const codeLineNumbers = [
  visibleDecorations(build),
  EditorView.baseTheme({
    '.cm-line.cm-codeLineNumber': { position: 'relative', paddingLeft: '3.2em' },
    '.cm-line.cm-codeLineNumber::before': {
      content: 'attr(data-code-line)',
      position: 'absolute',
      left: '0',
      width: '2.6em',
      textAlign: 'right',
      color: 'color-mix(in srgb, CanvasText 40%, transparent)',
      fontFamily: 'var(--tovra-mono)',
      fontSize: '0.8em',
      userSelect: 'none',
      pointerEvents: 'none',
    },
  }),
];
