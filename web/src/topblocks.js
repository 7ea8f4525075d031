// Reading the top-level blocks of a long note after every edit, without reading them all again.
// A syntax tree holds its top-level blocks in nested groups; a group of an updated tree that is
// the same object as a group of the tree before covers the same text, so what was read from it
// then holds now, moved to where the group now starts.
import { IterMode, NodeProp } from '@lezer/common';
import { highlightTree } from '@lezer/highlight';

/// The items `read(node, doc)` makes of the top-level nodes of `tree` (null for none), in order.
/// `cache` is a WeakMap kept for one `read`; `shift(item, by)` answers `item` moved by `by`.
export function topLevelItems(tree, doc, cache, read, shift) {
  const found = [];
  const cursor = tree.cursor(IterMode.IncludeAnonymous);
  if (cursor.firstChild()) readSiblings(cursor, doc, { cache, read, shift }, found, 0);
  const out = [];
  flatten(found, 0, shift, out);
  return out;
}

// What a group holds, from its start: the items of its nodes, and its inner groups as
// {group, at}, flattened only once for the whole tree.
class Nested {
  constructor(group, at) {
    this.group = group;
    this.at = at;
  }
}

function readSiblings(cursor, doc, reader, out, base) {
  do {
    if (!cursor.type.isAnonymous) {
      const item = reader.read(cursor.node, doc);
      if (item) out.push(base ? reader.shift(item, -base) : item);
      continue;
    }
    const group = cursor.tree;
    let items = group && reader.cache.get(group);
    if (!items) {
      items = [];
      if (cursor.firstChild()) {
        readSiblings(cursor, doc, reader, items, cursor.from);
        cursor.parent();
      }
      if (group) reader.cache.set(group, items);
    }
    if (items.length) out.push(new Nested(items, cursor.from - base));
  } while (cursor.nextSibling());
}

function flatten(items, at, shift, out) {
  for (const item of items) {
    if (item instanceof Nested) flatten(item.group, at + item.at, shift, out);
    else out.push(shift(item, at));
  }
}

/// Calls `highlightTree` for [from, to) of `tree`, one top-level block at a time: the tree's own
/// walk goes through every block before `from`, which in a long note is most of the time spent
/// on the lines in view. A block that holds another language's tree, or is no tree of its own,
/// is highlighted through the whole tree.
export function highlightBlocks(tree, highlighter, from, to, put) {
  for (let node = tree.topNode.childAfter(from); node && node.from < to; node = node.nextSibling) {
    const block = node.tree;
    const start = Math.max(from, node.from);
    const end = Math.min(to, node.to);
    if (!block || block.prop(NodeProp.mounted)) {
      highlightTree(tree, highlighter, put, start, end);
      continue;
    }
    const at = node.from;
    highlightTree(block, highlighter, (a, b, style) => put(a + at, b + at, style), start - at, end - at);
  }
}
