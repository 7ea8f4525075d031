// The table commands on small tables: text and caret before and after, their flags, and resizing
// that pads or cuts as one change that one undo takes back. "¦" marks the caret.
import assert from 'node:assert/strict';
import test from 'node:test';
import { history, undo } from '@codemirror/commands';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { commandContext, commandFlags, runCommand } from '../src/commands.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { splitRow } from '../src/tables.js';

function stateOf(marked) {
  const at = marked.indexOf('¦');
  const state = EditorState.create({
    doc: marked.replace('¦', ''),
    selection: EditorSelection.cursor(at),
    extensions: [markdownLanguage(markdownFlags({})), history()],
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

const show = (state) => {
  const text = state.doc.toString();
  const at = state.selection.main.head;
  return `${text.slice(0, at)}¦${text.slice(at)}`;
};

const ctx = () => commandContext({}, markdownFlags({}));

function run(before, id, args) {
  const state = stateOf(before);
  const result = runCommand(state, id, ctx(), args);
  if (!result?.spec) return { text: null, state };
  const after = state.update(result.spec).state;
  return { text: show(after), state: after };
}

const T = '| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3 | 4 |';

test('each table command on a small table', () => {
  const cases = [
    // [name, before, id, after]
    ['add a row above', '| a | b |\n| --- | :-: |\n| 1 | 2¦ |\n| 3 | 4 |', 'tableAddRowAbove',
      '| a | b |\n| --- | :-: |\n|  | ¦ |\n| 1 | 2 |\n| 3 | 4 |'],
    ['add a row below', '| a | b |\n| --- | :-: |\n| 1¦ | 2 |\n| 3 | 4 |', 'tableAddRowBelow',
      '| a | b |\n| --- | :-: |\n| 1 | 2 |\n| ¦ |  |\n| 3 | 4 |'],
    ['a row "above" the header is the first body row', '| a¦ | b |\n| --- | :-: |\n| 1 | 2 |', 'tableAddRowAbove',
      '| a | b |\n| --- | :-: |\n| ¦ |  |\n| 1 | 2 |'],
    ['add a column before', '| a | b¦ |\n| --- | :-: |\n| 1 | 2 |', 'tableAddColumnBefore',
      '| a | ¦ | b |\n| --- | --- | :-: |\n| 1 |  | 2 |'],
    ['add a column after', '| a¦ | b |\n| --- | :-: |\n| 1 | 2 |', 'tableAddColumnAfter',
      '| a | ¦ | b |\n| --- | --- | :-: |\n| 1 |  | 2 |'],
    ['delete a row, its text with it', `| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3¦ | 4 |`, 'tableDeleteRow',
      '| a | b |\n| --- | :-: |\n| ¦1 | 2 |'],
    ['delete a column with its alignment', '| a | b¦ |\n| --- | :-: |\n| 1 | 2 |', 'tableDeleteColumn',
      '| ¦a |\n| --- |\n| 1 |'],
    ['delete the table and its line break', `before\n\n${T.replace('| 1', '| 1¦')}\n\nafter`, 'tableDelete',
      'before\n\n¦\nafter'],
    ['move a row up', `| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3¦ | 4 |`, 'tableMoveRowUp',
      '| a | b |\n| --- | :-: |\n| ¦3 | 4 |\n| 1 | 2 |'],
    ['move a row down', `| a | b |\n| --- | :-: |\n| 1¦ | 2 |\n| 3 | 4 |`, 'tableMoveRowDown',
      '| a | b |\n| --- | :-: |\n| 3 | 4 |\n| ¦1 | 2 |'],
    ['move a column right with its alignment', '| a¦ | b |\n| --- | :-: |\n| 1 | 2 |', 'tableMoveColumnRight',
      '| b | ¦a |\n| :-: | --- |\n| 2 | 1 |'],
    ['move a column left', '| a | b¦ |\n| --- | :-: |\n| 1 | 2 |', 'tableMoveColumnLeft',
      '| ¦b | a |\n| :-: | --- |\n| 2 | 1 |'],
    ['align right', '| a¦ | b |\n| --- | :-: |\n| 1 | 2 |', 'tableAlignRight',
      '| ¦a | b |\n| --: | :-: |\n| 1 | 2 |'],
    ['align left', '| a | b¦ |\n| --- | :-: |\n| 1 | 2 |', 'tableAlignLeft',
      '| a | ¦b |\n| --- | :-- |\n| 1 | 2 |'],
    ['escaped pipes stay one cell', '| a \\| x | b |\n| --- | --- |\n| 1¦ | 2 |', 'tableAddColumnAfter',
      '| a \\| x |  | b |\n| --- | --- | --- |\n| 1 | ¦ | 2 |'],
    ['tidy the source by the alignments', '|a|b|\n|-|:-:|\n|long one¦|2|', 'formatTable',
      '| a        |  b  |\n| -------- | :-: |\n| ¦long one |  2  |'],
    ['a table without outer pipes', 'a | b\n--- | ---\n1¦ | 2', 'tableAddRowBelow',
      '| a | b |\n| --- | --- |\n| 1 | 2 |\n| ¦ |  |'],
    ['insert a table', 'Para¦', 'insertTable', 'Para\n\n| ¦ |  |\n| --- | --- |\n|  |  |\n'],
  ];
  for (const [name, before, id, after] of cases) assert.equal(run(before, id).text, after, name);
});

test('commands that do not apply do nothing', () => {
  const cases = [
    ['outside a table', 'text¦\n\n| a |\n| - |', 'tableAddRowBelow'],
    ['the header row is not deleted', '| a¦ | b |\n| --- | --- |\n| 1 | 2 |', 'tableDeleteRow'],
    ['the last column is not deleted', '| a¦ |\n| --- |\n| 1 |', 'tableDeleteColumn'],
    ['the first row does not move up', '| a | b |\n| --- | --- |\n| 1¦ | 2 |', 'tableMoveRowUp'],
    ['the last column does not move right', '| a | b¦ |\n| --- | --- |', 'tableMoveColumnRight'],
    ['a tidy table stays', '| a   |\n| --- |\n| 1¦   |', 'formatTable'],
  ];
  for (const [name, before, id] of cases) assert.equal(run(before, id).text, null, name);
});

test('the flags follow the caret in the table', () => {
  const flags = (before) => commandFlags(stateOf(before), ctx());
  const onOff = (f, ids) => ids.map((id) => f[id].enabled);
  const ids = ['tableAddRowBelow', 'tableDeleteRow', 'tableDeleteColumn', 'tableMoveRowUp', 'tableMoveRowDown',
    'tableMoveColumnLeft', 'tableMoveColumnRight', 'tableSize', 'formatTable', 'insertTable'];
  assert.deepEqual(onOff(flags('x¦\n\n| a | b |\n| - | - |'), ids), [false, false, false, false, false, false, false, false, false, true]);
  assert.deepEqual(onOff(flags('| a¦ | b |\n| --- | --- |\n| 1 | 2 |'), ids), [true, false, true, false, false, false, true, true, true, true]);
  assert.deepEqual(onOff(flags('| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4¦ |'), ids), [true, true, true, true, false, true, false, true, true, true]);
  const center = flags('| a | b¦ |\n| --- | :-: |');
  assert.deepEqual([center.tableAlignLeft.checked, center.tableAlignCenter.checked, center.tableAlignRight.checked], [false, true, false]);
  // A read-only note changes no table.
  const readOnly = commandFlags(stateOf('| a¦ |\n| --- |'), commandContext({}, markdownFlags({}), { readOnly: true }));
  assert.equal(readOnly.tableAddRowBelow.enabled, false);
});

test('tableResize pads and cuts the table as one undoable change', () => {
  const table = '| a | b \\| c |\n| :-- | --: |\n| 1 | 2 |\n| 3 | 4¦ |';
  // Padding: new cells are empty, alignments kept.
  assert.equal(run(table, 'tableResize', { cols: 3, rows: 4 }).text,
    '| a | b \\| c |  |\n| :-- | --: | --- |\n| 1 | 2 |  |\n| 3 | ¦4 |  |\n|  |  |  |');
  // Cutting drops the cells past the size, text included; the escaped pipe and the alignment row stay.
  const cut = run(table, 'tableResize', { cols: 1, rows: 2 });
  assert.equal(cut.text, '| a |\n| :-- |\n| ¦1 |');
  assert.equal(undo({ state: cut.state, dispatch: (tr) => { cut.state = tr.state; } }), true);
  assert.equal(cut.state.doc.toString(), table.replace('¦', ''));
  // The header alone, and counts out of range or not numbers.
  assert.equal(run(table, 'tableResize', { cols: 2, rows: 1 }).text, '| a | ¦b \\| c |\n| :-- | --: |');
  assert.equal(run(table, 'tableResize', { cols: 0, rows: 2.7 }).text, '| a |\n| :-- |\n| ¦1 |');
  assert.equal(run(table, 'tableResize', { cols: 'x', rows: 2 }).text, null);
  assert.equal(run(table, 'tableResize', { cols: 2, rows: 3 }).text, null, 'the same size changes nothing');
  // Deleting a row or a column is one undo step too.
  const row = run(table, 'tableDeleteRow');
  undo({ state: row.state, dispatch: (tr) => { row.state = tr.state; } });
  assert.equal(row.state.doc.toString(), table.replace('¦', ''));
});

test('rows split at unescaped pipes only', () => {
  assert.deepEqual(splitRow('| a \\| b | `c` |'), ['a \\| b', '`c`']);
  assert.deepEqual(splitRow('a | b\\\\| c'), ['a', 'b\\\\', 'c']);
  assert.deepEqual(splitRow('| a | b \\|'), ['a', 'b \\|']);
});
