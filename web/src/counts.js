// Word, character and line counts by the same rules as the application's statistics, so the
// window subtitle and the statistics agree.

// ’ is written as an escape: the page's script holds only ASCII.
const word = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]|[\p{L}\p{N}][\p{L}\p{N}\p{M}'\u2019-]*/gu;
// Code spans, HTML tags, comment markers and link destinations: all but code spans are
// blanked before words are counted.
const unseen = /`[^`\n]*`|<\/?[A-Za-z][A-Za-z0-9-]*(?:[\s/][^<>\n]*)?>|<!--|-->|\]\([^()\s]*(?:\s+"[^"\n]*")?\)/g;

export function countWords(text) {
  const visible = text.replace(unseen, (match) => (match.startsWith('`') ? match : ' '));
  let n = 0;
  for (const _ of visible.matchAll(word)) n++;
  return n;
}

/// {words, characters, lines}: characters are Unicode scalars other than line feeds; lines are
/// separated by line feeds, a final one opening none.
export function counts(text) {
  let characters = 0;
  let feeds = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit === 10) feeds++;
    // A surrogate pair is one scalar: count its high half only.
    else if (!(unit >= 0xdc00 && unit <= 0xdfff && i > 0 && isHighAt(text, i - 1))) characters++;
  }
  const lines = feeds + 1 - (text.endsWith('\n') ? 1 : 0);
  return { words: countWords(text), characters, lines };
}

const isHighAt = (text, i) => {
  const unit = text.charCodeAt(i);
  return unit >= 0xd800 && unit <= 0xdbff;
};

// Counts of the pieces of a CodeMirror Text. The pieces are shared between versions of a
// document, so after an edit only the few along the edited path are counted again. Words and
// characters add up across line breaks: no counted pattern spans one.
const pieceCounts = new WeakMap();

function piece(text) {
  let found = pieceCounts.get(text);
  if (found) return found;
  if (text.children) {
    found = { words: 0, characters: 0 };
    for (const child of text.children) {
      const part = piece(child);
      found.words += part.words;
      found.characters += part.characters;
    }
  } else {
    const { words, characters } = counts(text.toString());
    found = { words, characters };
  }
  pieceCounts.set(text, found);
  return found;
}

/// counts() of a CodeMirror Text, without reading what an earlier call already counted.
export function textCounts(doc) {
  const { words, characters } = piece(doc);
  const endsWithBreak = doc.length > 0 && doc.line(doc.lines).length === 0;
  return { words, characters, lines: doc.lines - (endsWithBreak ? 1 : 0) };
}
