// Wiki links, tags and heading anchors as the page finds them in a note's text.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { markdownFlags, markdownLanguage } from '../src/language.js';
import { CompletionContext } from '@codemirror/autocomplete';
import { anchorTarget, atxHeading, embedAt, followedAt, headingAnchor, hiddenParts, tagsIn, wikiCompletionSource, wikiHref, wikiLinks } from '../src/wiki.js';
import { embeddedSource, wikiWords, withoutFrontMatter } from '../src/embeds.js';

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

test('live mode shows a wiki link as its display text, else its name', () => {
  const shown = (text) => {
    const [link] = wikiLinks(text);
    let out = '';
    let at = 0;
    for (const [from, to] of hiddenParts(link)) {
      out += text.slice(at, from);
      at = to;
    }
    return out + text.slice(at);
  };
  const cases = [
    ['[[Journal|my journal]]', 'my journal'],
    ['[[Journal]]', 'Journal'],
    ['[[Journal#Week 2|this week]]', 'this week'],
    ['[[Journal#Week 2]]', 'Journal#Week 2'],
    ['[[Journal| ]]', 'Journal| ', 'a blank display text shows what was written'],
  ];
  for (const [text, want, why] of cases) assert.equal(shown(text), want, why ?? text);
});

test('an embedded note: its words, its front matter and its pictures', () => {
  assert.equal(wikiWords('See [[A|the a]], [[B#Part]] and ![[C]]; `[[ ]]`'), 'See the a, B#Part and C; `[[ ]]`');
  assert.equal(withoutFrontMatter('---\ntitle: x\n---\n# Body\n'), '# Body\n');
  assert.equal(withoutFrontMatter('---\nno end\n'), '---\nno end\n', 'without its closing line it is text');
  const source = (dest) => `<${dest}>`;
  const cases = [
    ['pic.png', 'sub/Note.md', '<sub/pic.png>'],
    ['pic.png', 'Note.md', '<pic.png>'],
    ['../img/a%20b.png', 'sub/deeper/Note.md', '<sub/deeper/../img/a%20b.png>'],
    ['/abs/p.png', 'sub/Note.md', '</abs/p.png>'],
    ['https://example.org/p.png', 'sub/Note.md', '<https://example.org/p.png>'],
    ['<my pic.png>', 'sub/Note.md', '<sub/my pic.png>'],
  ];
  for (const [dest, ref, want] of cases) assert.equal(embeddedSource(dest, ref, source), want, `${dest} from ${ref}`);
});
