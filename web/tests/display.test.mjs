// What the display behaviours find: colour literals, the numbered lines of code blocks, and the
// entries of the slash list.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { codeLines } from '../src/codelines.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { emojiMatches, emojiQueryAt, loadEmoji } from '../src/emoji.js';
import { slashMatches, slashQueryAt } from '../src/slash.js';
import { colorLiterals } from '../src/swatches.js';

function stateOf(text, pos = 0) {
  const state = EditorState.create({ doc: text, selection: EditorSelection.single(pos), extensions: [markdownLanguage(markdownFlags({}))] });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  // The state's own tree takes the whole parse with its next transaction.
  return state.update({}).state;
}

test('colour literals are found alone and refused inside words, entities and odd lengths', () => {
  const cases = [
    ['red #f00 here', ['#f00']],
    ['#FF0000, #00ff0080.', ['#FF0000', '#00ff0080']],
    ['(#abc)', ['#abc']],
    ['#abcd #12345 #1234567 #ggg', []],
    ['a#fff C#123 &#123; x/#abc', []],
    ['#fff0000 #abcdefg', []],
  ];
  for (const [text, found] of cases) assert.deepEqual(colorLiterals(text).map((c) => c.color), found, text);
});

test('code lines are counted per fenced block, fences left out', () => {
  const text = 'a\n```js\none\ntwo\n```\nb\n~~~\nx\n~~~\n```\nopen';
  const lines = codeLines(stateOf(text)).map(({ from, n }) => [stateOf(text).doc.lineAt(from).text, n]);
  assert.deepEqual(lines, [['one', 1], ['two', 2], ['x', 1], ['open', 1]]);
});

test('the slash list opens on an empty line and is filtered by what follows the slash', () => {
  const query = (marked) => {
    const pos = marked.indexOf('¦');
    return slashQueryAt(stateOf(marked.replace('¦', ''), pos), pos)?.query ?? null;
  };
  assert.equal(query('/¦'), '');
  assert.equal(query('  /he¦'), 'he');
  assert.equal(query('text /¦'), null);
  assert.equal(query('/x¦ more'), null);
  assert.equal(query('```\n/¦\n```'), null);
  const ids = (q, obsidian = true) => slashMatches(q, { obsidian }).map((e) => e.id);
  assert.deepEqual(ids('head'), ['heading1', 'heading2', 'heading3', 'heading4', 'heading5', 'heading6']);
  assert.deepEqual(ids('heading 2'), ['heading2']);
  assert.deepEqual(ids('code'), ['codeBlock']);
  assert.deepEqual(ids('check'), ['taskList']);
  assert.deepEqual(ids('ima'), ['insertImage']);
  assert.ok(ids('').includes('calloutInfo'));
  assert.ok(!ids('', false).some((id) => id.startsWith('callout')));
  assert.deepEqual(ids('zzz'), []);
});

test('emoji completion opens after a colon and two name letters, outside code', async () => {
  const query = (marked) => {
    const pos = marked.indexOf('¦');
    return emojiQueryAt(stateOf(marked.replace('¦', ''), pos), pos)?.query ?? null;
  };
  assert.equal(query(':sm¦'), 'sm');
  assert.equal(query('say :Smi¦'), 'smi');
  assert.equal(query('(:+1¦'), '+1');
  assert.equal(query(':s¦'), null);
  assert.equal(query('a:sm¦'), null);
  assert.equal(query('10:30¦'), null);
  assert.equal(query('::sm¦'), null);
  assert.equal(query('`:sm¦`'), null);
  assert.equal(query('```\n:sm¦\n```'), null);
  const list = await loadEmoji();
  const found = (q) => emojiMatches(list, q).map(([name]) => name);
  assert.equal(emojiMatches(list, 'smile')[0][1], '😄');
  assert.equal(found('smile')[0], 'smile');
  assert.ok(found('smile').includes('smiley_cat'), 'names starting with the query');
  assert.ok(found('cat').includes('smiley_cat'), 'a word inside a name after an underscore');
  assert.ok(found('cat').indexOf('cat') < found('cat').indexOf('smiley_cat'), 'prefix matches first');
  assert.equal(emojiMatches(list, 'thumbs').find(([name]) => name === 'thumbsup')[1], '👍');
  assert.deepEqual(found('zzzzq'), []);
  assert.ok(found('s').length <= 50);
});
