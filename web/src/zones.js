// Where typing helpers keep out: code, math and front matter hold text that must stay as typed.
import { syntaxTree } from '@codemirror/language';

// Spans end at their closing mark: a position just after it is outside again.
const SPANS = new Set(['InlineCode', 'InlineMath', 'LatexInlineMath', 'HTMLTag', 'Autolink', 'URL']);
// Blocks run to the end of their last line; an unclosed one runs to the end of the text.
const BLOCKS = new Set(['FencedCode', 'CodeBlock', 'BlockMath', 'LatexBlockMath', 'FrontMatter', 'HTMLBlock', 'CommentBlock']);

/// Whether `pos` lies inside code, math or front matter, where text is taken literally.
export function literalAt(state, pos) {
  for (let node = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (SPANS.has(node.name) && node.from < pos && pos < node.to) return true;
    if (BLOCKS.has(node.name) && node.from < pos && pos <= node.to) return true;
  }
  return false;
}

/// The literal stretches (code, math, front matter) that meet [from, to], in order.
export function literalRanges(state, from, to) {
  const out = [];
  syntaxTree(state).iterate({
    from,
    to,
    enter: (node) => {
      if (!SPANS.has(node.name) && !BLOCKS.has(node.name)) return undefined;
      out.push({ from: node.from, to: node.to });
      return false;
    },
  });
  return out;
}
