// Typing helpers on editor states: pairing of brackets and Markdown symbols, smart quotes and
// dashes. "¦" marks the caret before and after.
import assert from 'node:assert/strict';
import test from 'node:test';
import { closeBrackets } from '@codemirror/autocomplete';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { closers, deleteMarkdownPair, typeBracket, typeMarkdown } from '../src/pairing.js';
import { substitute } from '../src/substitutions.js';

const flags = markdownFlags({ highlight: true, inlineMath: true });

function stateOf(marked) {
  const caret = marked.indexOf('¦');
  const state = EditorState.create({
    doc: marked.replace('¦', ''),
    selection: EditorSelection.single(caret),
    extensions: [markdownLanguage(flags), closeBrackets(), closers],
  });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  // The state's own tree takes the whole parse with its next transaction.
  return state.update({}).state;
}

const shown = (state) => {
  const text = state.doc.toString();
  const at = state.selection.main.head;
  return `${text.slice(0, at)}¦${text.slice(at)}`;
};

// Types each character of `keys` ("⌫" is Backspace) through the helpers, in the editor's order:
// substitutions, brackets, Markdown symbols, then plain typing.
function typeKeys(marked, keys, on = {}) {
  let state = stateOf(marked);
  for (const ch of keys) {
    let spec;
    if (ch === '⌫') {
      spec = deleteMarkdownPair(state);
      if (!spec) {
        const at = state.selection.main.head;
        spec = { changes: { from: at - 1, to: at }, selection: { anchor: at - 1 } };
      }
    } else {
      spec = (on.subs && substitute(state, ch, on.subs)) || typeBracket(state, ch) || typeMarkdown(state, ch, flags) || state.replaceSelection(ch);
    }
    state = state.update(spec).state;
    ensureSyntaxTree(state, state.doc.length, 60_000);
    state = state.update({}).state;
  }
  return shown(state);
}

test('brackets and Markdown symbols pair, are typed over and are removed together', () => {
  const cases = [
    ['¦', '(', '(¦)'],
    ['¦', '[', '[¦]'],
    ['¦', '{', '{¦}'],
    ['¦', '"', '"¦"'],
    ["¦", "'", "'¦'"],
    ['¦', '(x)', '(x)¦'],
    ['¦', '**', '**¦**'],
    ['¦', '**b**', '**b**¦'],
    ['¦', '_', '_¦_'],
    ['¦', '_i_', '_i_¦'],
    ['¦', '`y', '`y¦`'],
    ['¦', '`y`', '`y`¦'],
    ['¦', '~~', '~~¦~~'],
    ['¦', '==', '==¦=='],
    ['¦', '$', '$¦$'],
    ['¦', '**⌫', '¦'],
    ['¦', '`⌫', '¦'],
    ['¦', '==⌫', '¦'],
    // An apostrophe after a letter, snake_case and a price stay single.
    ["don¦", "'", "don'¦"],
    ['snake¦', '_', 'snake_¦'],
    ['costs 5¦', '$', 'costs 5$¦'],
    // A fence is typed as three backticks.
    ['¦', '```', '```¦'],
    // Before a word nothing closes.
    ['¦word', '_', '_¦word'],
    // Inside code and math nothing pairs.
    ['`a¦b`', '(', '`a(¦b`'],
    ['`a¦b`', '*', '`a*¦b`'],
    ['```\nx¦\n```', '(', '```\nx(¦\n```'],
    ['```\nx¦\n```', '**', '```\nx**¦\n```'],
    ['$a¦b$', '[', '$a[¦b$'],
    ['---\ntitle: ¦\n---\n', '"', '---\ntitle: "¦\n---\n'],
  ];
  for (const [before, keys, after] of cases) assert.equal(typeKeys(before, keys), after, `${JSON.stringify(before)} + ${keys}`);
});

test('a symbol that is next but was not inserted by the pairing is not typed over', () => {
  assert.equal(typeKeys('a ¦`b`', '`'), 'a `¦`b`');
  assert.equal(typeKeys('¦*', '*'), '*¦*');
});

test('smart quotes open and close by context and dashes join, outside code', () => {
  const both = { subs: { quotes: true, dashes: true } };
  const cases = [
    ['¦', '"a"', '“a”¦'],
    ['say ¦', '"hi"', 'say “hi”¦'],
    ['(¦', "'", '(‘¦'],
    ["don¦", "'t", 'don’t¦'],
    ["¦", "'tis", '‘tis¦'],
    ['a¦', '--', 'a–¦'],
    ['a ¦', '--- b', 'a — b¦'],
    ['1¦', '-', '1-¦'],
    // Rules, front matter, list markers and table rows keep their hyphens.
    ['¦', '---', '---¦'],
    ['- ¦', '-', '- -¦'],
    ['| a | b |\n|¦', '---', '| a | b |\n|---¦'],
    // Code keeps what is typed.
    ['`a¦`', '"--', '`a"--¦`'],
    ['```\n¦\n```', "'--", "```\n'--¦\n```"],
  ];
  for (const [before, keys, after] of cases) assert.equal(typeKeys(before, keys, both), after, `${JSON.stringify(before)} + ${keys}`);
  // Each switch alone.
  assert.equal(typeKeys('¦', '"a" --', { subs: { quotes: true, dashes: false } }), '“a” --¦');
  assert.equal(typeKeys('¦', 'a--', { subs: { quotes: false, dashes: true } }), 'a–¦');
});
