// The link destinations of a note's images, exactly as written, and their rewrite. The
// application asks for them (images.refs), works out new destinations, and sends a map back
// (images.rewrite) that applies only to the text it was made from: `epoch` names that text.
//
// What counts: Markdown images (inline, and the reference definitions images use), the `src` of
// HTML <img> tags and, unless only images are asked for, links and reference definitions that
// lead to local files (no scheme, or file:), so that a note moved elsewhere can re-point them.
// Code is never looked into. A destination is the source text between the parentheses, angle
// brackets, backslash escapes, character references and "#" or "?" parts included.
//
// A rewrite that follows a rename of the image file carries the rename ({from, to, id}) in its
// transaction: undoing the rewrite asks the application to move the file back (image.rename with
// from and to swapped), redoing it to move it again. The application checks the id, the file's
// identity, before it moves anything.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { StateEffect } from '@codemirror/state';
import { invertedEffects, isolateHistory } from '@codemirror/commands';
import { ok } from './bridge.js';
import { ToPage } from './kinds.js';

const CODE = new Set(['FencedCode', 'CodeBlock', 'InlineCode', 'CodeText']);
const IMG_SRC = /<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/gi;
/// How long the whole text's parse may take before the refs make do with what is parsed.
const PARSE_MS = 2000;

const label = (text) => text.slice(1, -1).trim().replace(/\s+/g, ' ').toLowerCase();
const local = (dest) => {
  const plain = dest.startsWith('<') ? dest.slice(1) : dest;
  return !plain.startsWith('#') && (!/^[a-z][a-z0-9+.-]*:/i.test(plain) || /^file:/i.test(plain));
};

/// Every destination of `state`'s text that images.refs reports: {from, to, dest}, in order.
export function imageRefs(state, { imagesOnly = false } = {}) {
  const tree = ensureSyntaxTree(state, state.doc.length, PARSE_MS) ?? syntaxTree(state);
  const text = (from, to) => state.doc.sliceString(from, to);
  const found = [];
  const definitions = [];
  const imageLabels = new Set();
  tree.iterate({
    enter(node) {
      if (CODE.has(node.name)) return false;
      if (node.name === 'Image' || node.name === 'Link') {
        const url = node.node.getChild('URL');
        const ref = node.node.getChild('LinkLabel');
        if (url) {
          const dest = text(url.from, url.to);
          if (node.name === 'Image' || (!imagesOnly && local(dest))) found.push({ from: url.from, to: url.to, dest });
        } else if (node.name === 'Image') {
          imageLabels.add(label(text(ref ? ref.from : node.from + 1, ref ? ref.to : node.to)));
        }
        return undefined;
      }
      if (node.name === 'LinkReference') {
        const url = node.node.getChild('URL');
        const name = node.node.getChild('LinkLabel');
        if (url && name) definitions.push({ from: url.from, to: url.to, dest: text(url.from, url.to), label: label(text(name.from, name.to)) });
        return false;
      }
      if (node.name === 'HTMLTag' || node.name === 'HTMLBlock') {
        const html = text(node.from, node.to);
        for (const match of html.matchAll(IMG_SRC)) {
          const value = match[1] ?? match[2] ?? match[3];
          const start = node.from + match.index + match[0].length - value.length - (match[3] === undefined ? 1 : 0);
          found.push({ from: start, to: start + value.length, dest: value });
        }
        return false;
      }
      return undefined;
    },
  });
  for (const def of definitions) {
    if (imageLabels.has(def.label) || (!imagesOnly && local(def.dest))) found.push(def);
  }
  return found.sort((a, b) => a.from - b.from).map(({ from, to, dest }) => ({ from, to, dest }));
}

/// The file move a rewrite went with, as it is to be done now: {from, to, id}.
export const fileRenamed = StateEffect.define();

/// Keeps a rewrite's file move in the undo history: its undo carries the move back, and the
/// redo of that undo the move again.
export const renameHistory = invertedEffects.of((tr) =>
  tr.effects.filter((e) => e.is(fileRenamed)).map(({ value }) => fileRenamed.of({ from: value.to, to: value.from, id: value.id })));

/// The file moves an undo or redo asks of the application (the rewrite itself asks none: the
/// application moved the file before it).
export function renamesOf(tr) {
  if (!tr.isUserEvent('undo') && !tr.isUserEvent('redo')) return [];
  return tr.effects.filter((e) => e.is(fileRenamed)).map((e) => e.value);
}

const renameOf = (rename) => {
  if (!rename || typeof rename !== 'object') return null;
  const { from, to, id } = rename;
  if (typeof from !== 'string' || typeof to !== 'string' || !from || !to) return null;
  return { from, to, id: typeof id === 'string' ? id : '' };
};

/// What images.rewrite answers for `map` at `epoch` when the text is at `current`: {stale} for
/// another text, else {spec, changed} (spec null when nothing is replaced).
export function rewriteAt(state, { map, epoch, rename }, current) {
  if (epoch !== current) return { stale: true };
  return rewriteSpec(state, map && typeof map === 'object' ? map : {}, renameOf(rename));
}

/// The images.rewrite change for `map` (destination as written → its replacement) over
/// `state`, with the file move it follows, if any: {spec, changed}; spec is null when nothing
/// is replaced.
export function rewriteSpec(state, map, rename = null) {
  const changes = [];
  for (const ref of imageRefs(state)) {
    if (Object.hasOwn(map, ref.dest) && typeof map[ref.dest] === 'string' && map[ref.dest] !== ref.dest) {
      changes.push({ from: ref.from, to: ref.to, insert: map[ref.dest] });
    }
  }
  if (!changes.length) return { spec: null, changed: 0 };
  const spec = { changes, annotations: isolateHistory.of('full'), userEvent: 'input.rewrite' };
  if (rename) spec.effects = fileRenamed.of(rename);
  return { spec, changed: changes.length };
}

/// The page's handlers of the image links and their rewrite.
export function imageRefHandlers(editor) {
  return {
    async [ToPage.imagesRefs](p) {
      return ok(editor.imageRefs(p.imagesOnly === true));
    },

    async [ToPage.imagesRewrite](p) {
      return ok(editor.rewriteImages(p.map, p.epoch, p.rename));
    },
  };
}
