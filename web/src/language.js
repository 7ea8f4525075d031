// The Markdown dialect the settings ask for, and how its syntax is coloured.
import { commonmarkLanguage, markdown } from '@codemirror/lang-markdown';
import { HighlightStyle, Language, LanguageSupport, highlightingFor, syntaxHighlighting, syntaxTree } from '@codemirror/language';
import { Prec, RangeSetBuilder } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin } from '@codemirror/view';
import { Autolink, Strikethrough, Subscript, Superscript, Table, TaskList } from '@lezer/markdown';
import { Tag, tags } from '@lezer/highlight';
import { StepwiseReuse } from './reuse.js';
import { highlightBlocks } from './topblocks.js';

const HighlightDelim = { resolve: 'Highlight', mark: 'HighlightMark' };

/// `==marked text==`, delimited like strikethrough.
export const Highlight = {
  defineNodes: [
    { name: 'Highlight', style: { 'Highlight/...': tags.special(tags.content) } },
    { name: 'HighlightMark', style: tags.processingInstruction },
  ],
  parseInline: [{
    name: 'Highlight',
    parse(cx, next, pos) {
      if (next !== 61 || cx.char(pos + 1) !== 61 || cx.char(pos + 2) === 61) return -1;
      const before = cx.slice(pos - 1, pos);
      const after = cx.slice(pos + 2, pos + 3);
      return cx.addDelimiter(HighlightDelim, pos, pos + 2, !/\s|^$/.test(after), !/\s|^$/.test(before));
    },
    after: 'Emphasis',
  }],
};

/// Formulas and front matter, coloured alike in both modes.
export const mathTag = Tag.define();
const metaBlockTag = Tag.define();

const DOLLAR = 36;
const BACKSLASH = 92;
const isSpace = (code) => code === 32 || code === 9 || code === 10 || code === 13 || Number.isNaN(code) || code < 0;

// `$…$` and `$$…$$` in running text. An opening dollar is not followed by a blank, a closing
// one not preceded by one nor followed by a digit, so prices ("$5 and $6") stay text.
const dollarMath = {
  name: 'InlineMath',
  parse(cx, next, pos) {
    if (next !== DOLLAR) return -1;
    const n = cx.char(pos + 1) === DOLLAR ? 2 : 1;
    if (n === 1 && isSpace(cx.char(pos + 1))) return -1;
    for (let i = pos + n; i < cx.end; i++) {
      const c = cx.char(i);
      if (c === BACKSLASH) {
        i++;
        continue;
      }
      if (c !== DOLLAR) continue;
      if (n === 2) {
        if (cx.char(i + 1) !== DOLLAR) continue;
        if (i === pos + 2) return -1;
        return addMath(cx, pos, i + 2, 2);
      }
      if (i === pos + 1 || isSpace(cx.char(i - 1)) || (cx.char(i + 1) >= 48 && cx.char(i + 1) <= 57)) return -1;
      return addMath(cx, pos, i + 1, 1);
    }
    return -1;
  },
  after: 'Escape',
};

// `\(…\)` and `\[…\]` in running text; before escapes, which would take the backslash.
const latexInlineMath = {
  name: 'LatexInlineMath',
  parse(cx, next, pos) {
    if (next !== BACKSLASH) return -1;
    const open = cx.char(pos + 1);
    if (open !== 40 && open !== 91) return -1;
    const close = open === 40 ? '\\)' : '\\]';
    const end = cx.slice(pos + 2, cx.end).indexOf(close);
    if (end <= 0) return -1;
    return addMath(cx, pos, pos + 2 + end + 2, 2);
  },
  before: 'Escape',
};

function addMath(cx, from, to, mark) {
  return cx.addElement(cx.elt('InlineMath', from, to, [cx.elt('MathMark', from, from + mark), cx.elt('MathMark', to - mark, to)]));
}

// Display math on lines of its own: `$$` … `$$` (also on one line), or `\[` … `\]` with
// LaTeX delimiters. An unclosed block ends at a blank line.
function mathBlock(open, close, alone) {
  return (cx, line) => {
    if (line.indent - line.baseIndent >= 4 || !line.text.startsWith(open, line.pos)) return false;
    const rest = line.text.slice(line.pos + open.length);
    if (alone && rest.trim()) return false;
    const from = cx.lineStart + line.pos;
    const marks = [cx.elt('MathMark', from, from + open.length)];
    const sameLine = alone ? -1 : rest.lastIndexOf(close);
    if (sameLine >= 0 && !rest.slice(sameLine + close.length).trim()) {
      const at = from + open.length + sameLine;
      marks.push(cx.elt('MathMark', at, at + close.length));
      cx.nextLine();
    } else {
      while (cx.nextLine()) {
        const text = line.text.trimEnd();
        if (!text.trim()) break;
        if (text.endsWith(close) && (!alone || text.trim() === close)) {
          const at = cx.lineStart + text.length - close.length;
          marks.push(cx.elt('MathMark', at, at + close.length));
          cx.nextLine();
          break;
        }
      }
    }
    cx.addElement(cx.elt('BlockMath', from, cx.prevLineEnd(), marks));
    return true;
  };
}

/// `$$` display blocks and, with `inline`, `$…$` in running text; with `latex` also `\(…\)`
/// and `\[…\]`.
export function MathSyntax({ inline = true, latex = false } = {}) {
  const parseInline = [];
  if (inline) parseInline.push(dollarMath);
  if (latex) parseInline.push(latexInlineMath);
  const parseBlock = [{ name: 'BlockMath', parse: mathBlock('$$', '$$', false), before: 'FencedCode' }];
  if (latex) parseBlock.push({ name: 'LatexBlockMath', parse: mathBlock('\\[', '\\]', true), before: 'FencedCode' });
  return {
    defineNodes: [
      { name: 'InlineMath', style: mathTag },
      { name: 'BlockMath', block: true, style: mathTag },
      { name: 'MathMark', style: tags.processingInstruction },
    ],
    parseInline,
    parseBlock,
  };
}

/// A YAML block between `---` lines at the very start of the note.
export const FrontMatter = {
  defineNodes: [{ name: 'FrontMatter', block: true, style: metaBlockTag }],
  parseBlock: [{
    name: 'FrontMatter',
    parse(cx, line) {
      if (cx.lineStart !== 0 || line.text.trimEnd() !== '---') return false;
      let closed = false;
      while (cx.nextLine()) {
        if (/^(---|\.\.\.)\s*$/.test(line.text)) {
          closed = true;
          cx.nextLine();
          break;
        }
      }
      // Without its closing line the whole note would be taken; it is no front matter then.
      if (!closed) return false;
      cx.addElement(cx.elt('FrontMatter', 0, cx.prevLineEnd()));
      return true;
    },
    before: 'HorizontalRule',
  }],
};

/// The flags of the settings' `markdown` group this part of the page reads.
export { markdownFlags } from './flags.js';

// `#Heading` without a blank after the marks, which strict Markdown reads as text.
const LaxHeading = {
  parseBlock: [{
    name: 'LaxHeading',
    parse(cx, line) {
      // Most blocks begin otherwise: no copy of their line for the look.
      if (line.next !== 35) return false;
      const m = /^#{1,6}(?=[^\s#])/.exec(line.text.slice(line.pos));
      if (!m || line.indent - line.baseIndent >= 4) return false;
      const from = cx.lineStart + line.pos;
      const to = cx.lineStart + line.text.trimEnd().length;
      const level = m[0].length;
      cx.nextLine();
      cx.addElement(cx.elt(`ATXHeading${level}`, from, to, [cx.elt('HeaderMark', from, from + level)]));
      return true;
    },
    before: 'ATXHeading',
  }],
};

/// The dialect of `flags`; `htmlTags` is the HTML language once it has loaded (without it, HTML
/// in the note is not parsed as HTML).
export function markdownLanguage(flags, htmlTags = undefined) {
  const support = markdown({ base: commonmarkLanguage, extensions: markdownExtensions(flags), completeHTMLTags: false, htmlTagLanguage: htmlTags });
  const { data, name } = support.language;
  // Without the HTML language nothing is parsed inside the text, and the walk that looks for
  // what to parse inside would cost a whole tree's walk after every edit.
  const parser = htmlTags ? support.language.parser : commonmarkLanguage.parser.configure(markdownExtensions(flags));
  return new LanguageSupport(new Language(data, new StepwiseReuse(parser), [], name), support.support);
}

/// The parser extensions of the dialect of `flags`, for a parse outside the editor that must
/// read the note as the editor does.
export function markdownExtensions(flags) {
  const extensions = [FrontMatter, Table, TaskList, Strikethrough, MathSyntax({ inline: flags.inlineMath, latex: flags.latexDelimiters })];
  if (!flags.strict) extensions.push(LaxHeading);
  if (flags.autoLinks) extensions.push(Autolink);
  if (flags.highlight) extensions.push(Highlight);
  if (flags.superscript) extensions.push(Superscript);
  if (flags.subscript) extensions.push(Subscript);
  return extensions;
}

const style = HighlightStyle.define([
  { tag: tags.heading, fontWeight: 'bold', class: 'tok-heading' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.link, class: 'tok-link' },
  { tag: tags.url, class: 'tok-url' },
  { tag: tags.monospace, class: 'tok-code' },
  { tag: tags.quote, class: 'tok-quote' },
  { tag: tags.list, class: 'tok-list' },
  { tag: tags.processingInstruction, class: 'tok-mark' },
  { tag: tags.contentSeparator, class: 'tok-mark' },
  { tag: tags.labelName, class: 'tok-mark' },
  { tag: tags.special(tags.content), class: 'tok-highlight' },
  { tag: [tags.comment, tags.meta], class: 'tok-meta' },
  { tag: tags.escape, class: 'tok-mark' },
  { tag: mathTag, class: 'tok-math' },
  { tag: metaBlockTag, class: 'tok-meta' },
]);

// One mark per class, shared by every build.
const marks = Object.create(null);
const markOf = (name) => (marks[name] ??= Decoration.mark({ class: name }));

// CodeMirror's own highlighter runs exactly when a state has a highlighter registered: while a
// comparison shows (see mergeHighlighting), it draws instead.
const treeHighlighterOn = (state) => highlightingFor(state, [tags.heading]) !== null;

/// The syntax marks of `ranges` (the lines in view), the same as the whole tree's highlighting
/// with the editor's style, read a top-level block at a time (see highlightBlocks); none while
/// CodeMirror's own highlighter draws.
export function highlightMarks(state, ranges, tree = syntaxTree(state)) {
  if (!tree.length || treeHighlighterOn(state)) return Decoration.none;
  const builder = new RangeSetBuilder();
  for (const { from, to } of ranges) highlightBlocks(tree, style, from, to, (a, b, name) => builder.add(a, b, markOf(name)));
  return builder.finish();
}

class BlockHighlighter {
  constructor(view) {
    this.tree = syntaxTree(view.state);
    this.decorations = highlightMarks(view.state, view.visibleRanges, this.tree);
    this.decoratedTo = view.viewport.to;
  }

  update(update) {
    const tree = syntaxTree(update.state);
    const { viewport } = update.view;
    const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
    const handedOver = treeHighlighterOn(update.state) !== treeHighlighterOn(update.startState);
    // A parse still short of the view keeps the marks it had until it gets there.
    if (!handedOver && tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
      this.decorations = this.decorations.map(update.changes);
      this.decoratedTo = decoratedTo;
    } else if (handedOver || tree !== this.tree || update.viewportChanged) {
      this.tree = tree;
      this.decorations = highlightMarks(update.state, update.view.visibleRanges, tree);
      this.decoratedTo = viewport.to;
    }
  }
}

/// The editor's syntax colouring: the style's CSS and the block highlighter, without CodeMirror's
/// own highlighter, which would walk the whole tree up to the lines in view.
export const markdownHighlighting = [
  Prec.high(ViewPlugin.fromClass(BlockHighlighter, { decorations: (v) => v.decorations })),
  EditorView.styleModule.of(style.module),
];

/// CodeMirror's own highlighting with the editor's style, for a comparison: its removed text is
/// drawn with the highlighter this registers, and the block highlighter steps aside meanwhile.
export const mergeHighlighting = syntaxHighlighting(style);
