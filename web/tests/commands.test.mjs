// The command vocabulary on editor states: text and selection before, text, selection and
// flags after. "¦" marks a caret; "‹" and "›" the start and end of a selection.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { commandContext, commandFlags, escapeMarkdown, runCommand } from '../src/commands.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';

function stateOf(marked, flags = markdownFlags({ highlight: true })) {
  let text = marked;
  let anchor;
  let head;
  const caret = text.indexOf('¦');
  if (caret >= 0) {
    text = text.replace('¦', '');
    anchor = head = caret;
  } else {
    anchor = text.indexOf('‹');
    text = text.replace('‹', '');
    head = text.indexOf('›');
    text = text.replace('›', '');
  }
  const state = EditorState.create({ doc: text, selection: EditorSelection.single(anchor, head), extensions: [markdownLanguage(flags)] });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

function marked(state) {
  const { from, to } = state.selection.main;
  const text = state.doc.toString();
  if (from === to) return `${text.slice(0, from)}¦${text.slice(from)}`;
  return `${text.slice(0, from)}‹${text.slice(from, to)}›${text.slice(to)}`;
}

const ctx = (extra = {}) => commandContext({ editor: { bulletMarker: '*', orderedDelimiter: ')', codeIndent: '4', defaultCodeLanguage: 'js' } }, markdownFlags({ highlight: true }), { name: 'Day one.md', ...extra });

function run(before, id, extra, args) {
  const state = stateOf(before);
  const result = runCommand(state, id, ctx(extra), args);
  if (!result?.spec) return { text: null, result };
  const after = state.update(result.spec).state;
  ensureSyntaxTree(after, after.doc.length, 5000);
  return { text: marked(after), result, after };
}

test('formats text as the menus ask', () => {
  const cases = [
    // [name, before, id, after]
    ['heading on a paragraph', 'Tit¦le', 'heading2', '## Tit¦le'],
    ['the same level again is body text', '## Tit¦le', 'heading2', 'Tit¦le'],
    ['another level replaces the marks', '### Title¦ ###', 'heading1', '# Title¦'],
    ['a setext heading is rewritten with hashes', 'Title¦\n===\n', 'heading3', '### Title¦\n'],
    ['a heading inside a list item keeps the marker', '- ite¦m', 'heading1', '- # ite¦m'],
    ['body', '#### Deep¦', 'paragraph', 'Deep¦'],
    ['promote', '### Thr¦ee', 'increaseHeadingLevel', '## Thr¦ee'],
    ['promote body text', 'Bo¦dy', 'increaseHeadingLevel', '###### Bo¦dy'],
    ['demote the last level', '###### Si¦x', 'decreaseHeadingLevel', 'Si¦x'],
    ['quote lines', '‹one\ntwo›', 'quote', '> ‹one\n> two›'],
    ['unquote', '> o¦ne\n> two', 'quote', 'o¦ne\n> two'],
    ['bullets from the settings', '‹a\nb›', 'bulletList', '* ‹a\n* b›'],
    ['numbers from the settings', '‹a\n\nb›', 'orderedList', '1) ‹a\n\n2) b›'],
    ['bullets to tasks', '‹- a\n- [x] b›', 'taskList', '‹* [ ] a\n* [x] b›'],
    ['a list of the kind asked for is undone', '‹1. a\n2. b›', 'orderedList', '‹a\nb›'],
    ['toggle a task', '- [ ] d¦o it', 'toggleTask', '- [x] d¦o it'],
    ['check the selected tasks', '‹- [ ] a\n- [x] b\n- [ ] c›', 'markTasksDone', '‹- [x] a\n- [x] b\n- [x] c›'],
    ['uncheck the selected tasks', '‹- [x] a\n- [X] b›', 'markTasksUndone', '‹- [ ] a\n- [ ] b›'],
    ['indent a list item by its marker', '- a\n- b¦', 'indent', '- a\n  - b¦'],
    ['outdent it', '- a\n  - b¦', 'outdent', '- a\n- b¦'],
    ['indent code by the setting', '```\nx¦\n```', 'indent', '```\n    x¦\n```'],
    ['bold the word at the caret', 'some wo¦rd here', 'strong', 'some **wo¦rd** here'],
    ['bold a selection', '‹two words›', 'strong', '**‹two words›**'],
    ['unbold from inside', 'a **bo¦ld** b', 'strong', 'a bo¦ld b'],
    ['italic with nothing to wrap', 'a ¦ b', 'emphasis', 'a *¦* b'],
    ['code span', '‹x›', 'code', '`‹x›`'],
    ['strike', '‹x›', 'strike', '~~‹x›~~'],
    ['highlight when on', '‹x›', 'highlight', '==‹x›=='],
    ['underline and back', 'a <u>w¦</u> b', 'underline', 'a w¦ b'],
    ['clear formatting in a selection', '‹**a** and ~~b~~ <u>c</u>›', 'clearFormat', '‹a and b c›'],
    ['link a selection', '‹text›', 'link', '[text](¦)'],
    ['link an address', '‹https://x.y›', 'link', '[¦](https://x.y)'],
    ['wiki link', '‹Note›', 'insertWikiLink', '[[‹Note›]]'],
    ['inline math', '‹x^2›', 'inlineMath', '$‹x^2›$'],
    ['math block', 'Para¦', 'mathBlock', 'Para\n\n$$\n¦\n$$\n'],
    ['code block with the default language', 'Para¦', 'codeBlock', 'Para\n\n```js\n¦\n```\n'],
    ['code block around lines', '‹a\nb›', 'codeBlock', '```js\na\nb¦\n```\n'],
    ['rule on an empty line', 'a\n\n¦\n\nb', 'horizontalRule', 'a\n\n---¦\n\nb'],
    ['footnote', 'Claim¦ here.', 'insertFootnote', 'Claim[^1] here.\n\n[^1]: ¦'],
    ['the next footnote number', 'A[^1]¦\n\n[^1]: x\n', 'insertFootnote', 'A[^1][^2]\n\n[^1]: x\n\n[^2]: ¦'],
    ['reference link', 'see ‹this›', 'insertLinkReference', 'see [this][1]\n\n[1]: ¦'],
    ['inline footnote', '‹x›', 'inlineFootnote', '^[‹x›]'],
    ['table of contents', '# One\n## Two Words\n¦', 'insertTOC', '# One\n## Two Words\n\n- [One](#one)\n  - [Two Words](#two-words)¦\n'],
    ['front matter', 'Text¦', 'insertFrontMatter', '---\ntitle: ¦\n---\n\nText'],
    ['comment', '‹x›', 'comment', '<!-- ‹x› -->'],
    ['Obsidian comment', '‹x›', 'obsidianComment', '%% ‹x› %%'],
    ['alert', 'Para¦', 'alertWarning', 'Para\n\n> [!WARNING]\n> ¦\n'],
    ['callout around a selection', '‹one›', 'calloutInfo', '> [!info]\n> one¦\n'],
    ['move a block up', 'A\n\nB¦\n\nC', 'moveBlockUp', 'B¦\n\nA\n\nC'],
    ['move a list item down', '- a¦\n- b\n- c', 'moveBlockDown', '- b\n- a¦\n- c'],
    ['delete a block', 'A\n\nB¦\n\nC', 'deleteBlock', 'A\n\n¦C'],
    ['paragraph before', 'A\n\nB¦', 'insertParagraphBefore', 'A\n\n¦\n\nB'],
    ['paragraph after', 'A¦\n\nB', 'insertParagraphAfter', 'A\n\n¦\n\nB'],
    ['remove a link', 'a [te¦xt](http://x) b', 'removeLink', 'a te¦xt b'],
  ];
  for (const [name, before, id, after] of cases) assert.equal(run(before, id).text, after, name);
});

test('commands hand over what goes to the clipboard or opens', () => {
  assert.deepEqual(run('```sh\nls -l\nrm x¦\n```', 'copyCode').result, { copy: 'ls -l\nrm x' });
  assert.deepEqual(run('see `a b¦`', 'copyCode').result, { copy: 'a b' });
  assert.deepEqual(run('[t](https://e.org/¦x)', 'openLink').result, { open: 'https://e.org/x' });
  assert.deepEqual(run('[t¦][r]\n\n[r]: https://ref.org', 'copyLink').result, { copy: 'https://ref.org' });
  assert.deepEqual(run('go to www.e.org¦ now', 'openLink').result, { open: 'https://www.e.org' });
  const block = run('Para¦graph', 'copyBlockLink');
  const id = /\^([a-z0-9]+)\]\]$/.exec(block.result.copy)[1];
  assert.equal(block.result.copy, `[[Day one#^${id}]]`);
  assert.equal(block.after.doc.toString(), `Paragraph ^${id}`);
  assert.deepEqual(run('Para¦graph ^abc', 'copyBlockLink').result, { copy: '[[Day one#^abc]]' });
});

test('pastes Markdown as written and plain text as itself', () => {
  assert.equal(run('a¦', 'pasteMarkdown', {}, { text: '**b**\r\nc' }).text, 'a**b**\nc¦');
  assert.equal(run('a¦', 'pastePlain', {}, { text: '# not *a* [heading]\n1. x' }).text, 'a\\# not \\*a\\* \\[heading\\]\n1\\. x¦');
  assert.equal(run('a¦', 'pasteMarkdown', {}, {}).result, null);
  assert.equal(escapeMarkdown('plain words, 3.5 - ok'), 'plain words, 3.5 - ok');
});

test('reports each command enabled and checked where the selection is', () => {
  const flags = (marked, extra) => commandFlags(stateOf(marked), ctx(extra));
  const heading = flags('## He¦ading');
  assert.deepEqual(heading.heading2, { enabled: true, checked: true });
  assert.deepEqual(heading.heading1, { enabled: true, checked: false });
  assert.equal(heading.decreaseHeadingLevel.enabled, true);
  assert.equal(flags('# H¦').increaseHeadingLevel.enabled, false);
  const task = flags('- [x] do¦ne');
  assert.deepEqual(task.taskList, { enabled: true, checked: true });
  assert.deepEqual(task.toggleTask, { enabled: true, checked: true });
  assert.equal(task.bulletList.checked, false);
  assert.equal(task.markTasksDone.enabled, false);
  assert.equal(flags('1. o¦ne').orderedList.checked, true);
  assert.equal(flags('a **b¦** c').strong.checked, true);
  assert.equal(flags('a <u>b¦</u> c').underline.checked, true);
  const plain = flags('pla¦in');
  assert.equal(plain.strong.checked, false);
  assert.equal(plain.copyCode.enabled, false);
  assert.equal(plain.openLink.enabled, false);
  assert.equal(plain.indent.enabled, false);
  assert.equal(plain.moveBlockUp.enabled, false);
  assert.equal(flags('`co¦de`').copyCode.enabled, true);
  const link = flags('<https://a.b¦>');
  assert.deepEqual([link.openLink.enabled, link.removeLink.enabled], [true, false]);
  assert.equal(flags('[a](b¦)').removeLink.enabled, true);
  assert.equal(flags('---\nx: 1\n---\n¦').insertFrontMatter.enabled, false);
  // Off by setting.
  const off = commandFlags(stateOf('x¦', markdownFlags({ highlight: false, inlineMath: false })), commandContext({}, markdownFlags({ highlight: false, inlineMath: false })));
  assert.deepEqual([off.highlight.enabled, off.inlineMath.enabled, off.strong.enabled], [false, false, true]);
  // Read-only: only what reads the text.
  const readOnly = flags('`co¦de` [a](b)', { readOnly: true });
  assert.deepEqual([readOnly.copyCode.enabled, readOnly.jumpToSelection.enabled, readOnly.strong.enabled, readOnly.heading1.enabled], [true, true, false, false]);
});

test('reads the flags from the tree it is given and leaves the rest of a long note to the parser', () => {
  // Long enough that the state's own first parse stops well before the caret at its end.
  const text = `${'Some *text* and a [link](https://example.org).\n\n'.repeat(20000)}## The **end**`;
  const state = EditorState.create({ doc: text, selection: EditorSelection.cursor(text.length), extensions: [markdownLanguage(markdownFlags({}))] });
  assert.equal(syntaxTreeAvailable(state), false, 'parsed whole at once: the note is too short to show anything');
  const partial = commandFlags(state, ctx(), syntaxTree(state));
  assert.equal(syntaxTreeAvailable(state), false, 'the flags parsed on towards the caret');
  // What the tree does not reach reads as plain text.
  assert.deepEqual([partial.heading2.checked, partial.strong.checked, partial.paragraph.checked], [false, false, true]);
  const whole = commandFlags(state, ctx(), ensureSyntaxTree(state, state.doc.length, Infinity));
  assert.deepEqual([whole.heading2.checked, whole.strong.checked, whole.paragraph.checked, whole.insertTOC.enabled], [true, true, false, true]);
});

test('reports the flags of the AI menus', () => {
  const aiCtx = (extra = {}) => commandContext({ ai: { actions: true } }, markdownFlags({}), extra);
  const cases = [
    // [name, text, ctx, [showAIActions, aiDescribeImage, aiEditDiagram, aiReviewDocument, aiTranslateDocument]]
    ['text with AI on', 'Some ¦text', aiCtx(), [true, false, false, true, true]],
    ['AI off for this note', 'Some ¦text', ctx(), [false, false, false, true, true]],
    ['AI actions of another setting', 'Some ¦text', commandContext({ ai: { actions: 'yes' } }, markdownFlags({})), [false, false, false, true, true]],
    ['an image', 'See ![a pic](pi¦c.png) here', aiCtx(), [true, true, false, true, true]],
    ['a link is not an image', 'See [a pic](pi¦c.png) here', aiCtx(), [true, false, false, true, true]],
    ['a Mermaid block', '```mermaid\ngraph TD\n  A-¦->B\n```\n', aiCtx(), [true, false, true, true, true]],
    ['a Mermaid fence in capitals', '```Mermaid\ngraph TD\n  A-¦->B\n```\n', aiCtx(), [true, false, true, true, true]],
    ['another code block', '```js\nlet ¦a;\n```\n', aiCtx(), [true, false, false, true, true]],
    ['after a Mermaid block', '```mermaid\ngraph TD\n```\n\nte¦xt', aiCtx(), [true, false, false, true, true]],
    ['an empty note', '¦', aiCtx(), [true, false, false, false, false]],
    ['only white space', ' \n\t\n¦', aiCtx(), [true, false, false, false, false]],
    ['read-only: no text actions, whole-note ones stay', 'Some ![a](b¦.png)', aiCtx({ readOnly: true }), [false, false, false, true, true]],
  ];
  for (const [name, text, context, expected] of cases) {
    const flags = commandFlags(stateOf(text), context);
    const got = ['showAIActions', 'aiDescribeImage', 'aiEditDiagram', 'aiReviewDocument', 'aiTranslateDocument'].map((id) => flags[id].enabled);
    assert.deepEqual(got, expected, name);
  }
});

test('Rename Heading and Extract Section while the caret is in a heading\'s section', () => {
  const ctx = commandContext({}, markdownFlags({}));
  for (const [marked, enabled] of [['before¦\n\n# A\n', false], ['# A¦\n', true], ['# A\n\ntext¦\n', true], ['¦', false]]) {
    const flags = commandFlags(stateOf(marked), ctx);
    assert.deepEqual([flags.renameHeading.enabled, flags.extractSection.enabled], [enabled, enabled], marked);
  }
  const readOnly = commandFlags(stateOf('# A¦\n'), { ...ctx, readOnly: true });
  assert.equal(readOnly.renameHeading.enabled, false);
});
