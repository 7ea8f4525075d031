// The Markdown parser takes the blocks of an earlier tree back only in groups at most a quarter
// as long as the text it has already passed in the same step, so a step that starts at the top
// of a long note takes every block one by one: each keystroke then rebuilds the whole tree, and
// the HTML scan that follows walks all of it. Handing it the unchanged text in pieces that double
// in length lets it take whole groups from the second piece on, so a reparse follows the edit.
import { Parser, TreeFragment } from '@lezer/common';

// Below this the blocks are few enough to take one by one.
const FIRST_STEP = 4096;
// Blocks that may go on past a blank line: the parser never stops reusing right after one.
const OPEN_ENDED = new Set(['CodeBlock', 'ListItem', 'OrderedList', 'BulletList']);

export class StepwiseReuse extends Parser {
  constructor(inner) {
    super();
    this.inner = inner;
  }

  createParse(input, fragments, ranges) {
    return this.inner.createParse(input, fragments.flatMap(steps), ranges);
  }
}

/// `fragment` cut at the ends of its top-level blocks after 4 KiB, 8 KiB, 16 KiB... of the
/// text; the pieces carry the fragment's own open sides only at its own ends.
export function steps(fragment) {
  const top = fragment.tree.topNode;
  const out = [];
  let from = fragment.from;
  for (let step = FIRST_STEP; step < fragment.to; step *= 2) {
    if (step <= from) continue;
    const end = blockEndAfter(top, step + fragment.offset);
    if (end === null) break;
    const to = end - fragment.offset;
    if (to <= from || to >= fragment.to) continue;
    out.push(new TreeFragment(from, to, fragment.tree, fragment.offset, out.length ? false : fragment.openStart, false));
    from = to;
  }
  if (!out.length) return [fragment];
  out.push(new TreeFragment(from, fragment.to, fragment.tree, fragment.offset, false, fragment.openEnd));
  return out;
}

// The end of the first top-level block that ends after `pos` and after which reuse may stop.
function blockEndAfter(top, pos) {
  for (let node = top.childAfter(pos); node; node = node.nextSibling) {
    if (!OPEN_ENDED.has(node.name)) return node.to;
  }
  return null;
}
