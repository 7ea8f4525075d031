// The headings of a note from its syntax tree, with their UTF-16 offsets.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

import { topLevelItems } from './topblocks.js';

const atx = /^ATXHeading([1-6])$/;
const setext = /^SetextHeading([12])$/;

/// [{level, text, from}] of the headings that `tree` covers, in order; `doc` is the Text.
export function headings(tree, doc) {
  return topLevelItems(tree, doc, headingsRead, headingOf, (heading, by) => ({ ...heading, from: heading.from + by }));
}

const headingsRead = new WeakMap();

function headingOf(node, doc) {
  const name = node.name;
  const level = atx.exec(name)?.[1] ?? setext.exec(name)?.[1];
  if (!level) return null;
  let text = doc.sliceString(node.from, node.to);
  if (name.startsWith('ATX')) text = text.replace(/^ {0,3}#{1,6}(?=\s|$)/, '').replace(/(^|\s)#+\s*$/, '');
  else text = text.replace(/\n[ \t]*[=-]+[ \t]*$/, '');
  return { level: Number(level), text: text.trim().replace(/\s+/g, ' '), from: node.from };
}

/// The heading whose section holds `pos`: the last of `list` that starts at or before it.
export function sectionHeading(list, pos) {
  let found = null;
  for (const heading of list) if (heading.from <= pos) found = heading;
  return found;
}

/// The file name proposed for a section headed `text`.
export function proposedName(text) {
  const name = text.replace(/[/\\:*?"<>|#^[\]]/g, ' ').replace(/\s+/g, ' ').trim().replace(/^\.+/, '');
  return `${name || 'Section'}.md`;
}

function caretHeading(state) {
  const pos = state.selection.main.head;
  const tree = ensureSyntaxTree(state, pos, 200) ?? syntaxTree(state);
  return sectionHeading(headings(tree, state.doc), pos);
}

/// The page's handlers of the heading whose section holds the caret, for Rename Heading… and
/// Extract Section…; an empty answer when there is none.
export function outlineHandlers(editor) {
  return {
    async [ToPage.headingCurrent]() {
      const at = caretHeading(editor.view.state);
      return ok(at ? { from: at.from, text: at.text } : {});
    },

    async [ToPage.sectionCurrent]() {
      const at = caretHeading(editor.view.state);
      return ok(at ? { from: at.from, text: at.text, name: proposedName(at.text) } : {});
    },
  };
}
