// Wiki links, tags and heading anchors as the page finds them in a note's text.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { CompletionContext } from '@codemirror/autocomplete';
import { anchorTarget, atxHeading, embedAt, followedAt, headingAnchor, tagsIn, wikiCompletionSource, wikiHref, wikiLinks } from '../src/wiki.js';

function stateOf(text) {
  const state = EditorState.create({ doc: text, extensions: [markdownLanguage(markdownFlags({}))] });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

test('wiki links with fragments, labels and embeds', () => {
  const text = 'See [[B#Part]] and [[Meeting Notes|the meeting]], ![[C]], [[ ]] and [[x#]].';
  assert.deepEqual(wikiLinks(text, 10).map((l) => [l.from - 10, l.embed, l.name, l.fragment, l.label, wikiHref(l)]), [
    [4, false, 'B', 'Part', null, 'wiki:B#Part'],
    [19, false, 'Meeting Notes', '', 'the meeting', 'wiki:Meeting Notes'],
    [50, true, 'C', '', null, 'wiki:C'],
    [68, false, 'x', '', null, 'wiki:x'],
  ]);
});

test('tags after a blank, never a heading mark or a number alone', () => {
  assert.deepEqual(tagsIn('#top and #project/alpha, x#no #123 (#ok)').map((t) => t.tag), ['#top', '#project/alpha', '#ok']);
});

test('a fragment finds its heading by text or anchor', () => {
  const state = stateOf('# Title\n\ntext\n\n## Part 2\n\nmore\n\n## Agenda: Q&A ##\n');
  assert.equal(anchorTarget(state, 'Part 2'), state.doc.toString().indexOf('## Part 2'));
  assert.equal(anchorTarget(state, 'part-2'), state.doc.toString().indexOf('## Part 2'));
  assert.equal(anchorTarget(state, 'agenda-qa'), state.doc.toString().indexOf('## Agenda'));
  assert.equal(anchorTarget(state, 'nowhere'), null);
  assert.equal(anchorTarget(state, ''), null);
  assert.equal(headingAnchor(' Überblick & Plan '), 'überblick-plan');
  // A page just attached has parsed only its first screen; a note too long to parse at once is
  // read line by line.
  for (const lines of [2000, 20000]) {
    const far = EditorState.create({
      doc: `${'filler\n\n'.repeat(lines)}\`\`\`\n## Far\n\`\`\`\n## Far ##\n`,
      extensions: [markdownLanguage(markdownFlags({}))],
    });
    const at = far.doc.length - '## Far ##\n'.length;
    assert.equal(anchorTarget(far, 'Far'), at, `${lines} lines`);
    assert.equal(atxHeading(far, (text) => text === 'Far'), at, `${lines} lines, without the parser`);
  }
});

test('what a Ctrl+click follows', () => {
  const text = 'A [[B#Part]] link, [web](https://example.org) and #tag.\n\n`[[code]] #nottag`\n';
  const state = stateOf(text);
  const at = (needle, shift = 1) => followedAt(state, text.indexOf(needle) + shift);
  assert.equal(at('[[B'), 'wiki:B#Part');
  assert.equal(at('[web'), 'https://example.org');
  assert.equal(at('#tag'), 'tovra-tag:#tag');
  assert.equal(at('[[code'), null);
  assert.equal(at('#nottag'), null);
  assert.equal(at('link'), null);
});

test('note names are offered after "[[", asked once per link begun', async () => {
  const asked = [];
  const source = wikiCompletionSource({
    post: async (kind, payload) => {
      asked.push([kind, payload]);
      return { result: { names: ['Plan', 'plan.markdown', 'Meeting Notes'] } };
    },
  });
  const complete = (text, pos = text.length) => source(new CompletionContext(stateOf(text), pos, false));
  const begun = await complete('See [[');
  assert.equal(begun.from, 6);
  assert.deepEqual(begun.options.map((o) => [o.label, o.apply]), [['Plan', 'Plan]]'], ['plan.markdown', 'plan.markdown]]'], ['Meeting Notes', 'Meeting Notes]]']]);
  const typing = await complete('See [[Mee]]', 9);
  assert.equal(typing.from, 6);
  assert.equal(typing.options[0].apply, 'Plan', 'a closed link is not closed again');
  assert.deepEqual(asked, [['wiki.list', {}]]);
  assert.equal(await complete('See [x]'), null);
  assert.equal(await complete('`x [[`', 5), null, 'in code');
});

test('an embed under the pointer', () => {
  const state = stateOf('a ![[C]] and [[D]]');
  assert.equal(embedAt(state, 4)?.name, 'C');
  assert.equal(embedAt(state, 15), null);
});
