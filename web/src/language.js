// The Markdown dialect the settings ask for, and how its syntax is coloured.
import { commonmarkLanguage, markdown } from '@codemirror/lang-markdown';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { Autolink, Strikethrough, Subscript, Superscript, Table, TaskList } from '@lezer/markdown';
import { tags } from '@lezer/highlight';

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

/// The flags of the settings' `markdown` group this part of the page reads.
export function markdownFlags(group) {
  const on = (key, fallback) => (typeof group?.[key] === 'boolean' ? group[key] : fallback);
  return {
    strict: on('strictMarkdown', false),
    autoLinks: on('autoLinks', true),
    alerts: on('alerts', true),
    highlight: on('highlight', false),
    superscript: on('superscript', false),
    subscript: on('subscript', false),
  };
}

export function markdownLanguage(flags) {
  const extensions = flags.strict ? [] : [Table, TaskList, Strikethrough];
  if (!flags.strict) {
    if (flags.autoLinks) extensions.push(Autolink);
    if (flags.highlight) extensions.push(Highlight);
    if (flags.superscript) extensions.push(Superscript);
    if (flags.subscript) extensions.push(Subscript);
  }
  return markdown({ base: commonmarkLanguage, extensions, completeHTMLTags: false });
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
]);

export const markdownHighlighting = syntaxHighlighting(style);
