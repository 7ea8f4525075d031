// The whole-document runs of the page: the parts a note splits into, which answers are held,
// how far a run is and its cancel, and the end of a review and of a translation as the
// application receives it.
import assert from 'node:assert/strict';
import test from 'node:test';
import { EditorState } from '@codemirror/state';
import { AIDocument, answerText, losesMarkdown, splitParts } from '../src/aidocument.js';

const partTexts = (text, limit) => splitParts(text, limit).map((p) => text.slice(p.from, p.to));

test('a note splits at headings and paragraph groups, never inside fenced code', () => {
  const cases = [
    ['paragraphs under the limit stay together', 'One.\n\nTwo.\n\nThree.', 100, ['One.\n\nTwo.\n\nThree.']],
    ['a heading starts a part', 'Intro.\n\n# A\n\nText a.\n\n## B\nText b.', 100, ['Intro.', '# A\n\nText a.', '## B\nText b.']],
    ['the limit closes a part', 'aaaa\n\nbbbb\n\ncccc', 10, ['aaaa\n\nbbbb', 'cccc']],
    ['a group longer than the limit is one part', 'a long paragraph here', 5, ['a long paragraph here']],
    ['blank lines inside a fence', 'Text.\n\n```\ncode\n\n# not a heading\n```\n\nAfter.', 40, ['Text.\n\n```\ncode\n\n# not a heading\n```', 'After.']],
    ['blank lines around the note', '\n\n  \nOnly.\n\n', 100, ['Only.']],
    ['an empty note', ' \n\n', 100, []],
  ];
  for (const [what, text, limit, expected] of cases) assert.deepEqual(partTexts(text, limit), expected, what);
});

test('an answer that lost text, links, code or other Markdown is held', () => {
  const original = '## Title\n\nSee [the site](https://x.org) and [[Other Note]], run `make`.\n\n```sh\nls -l\n```';
  const cases = [
    ['the same Markdown reworded', '## Heading\n\nVisit [site](https://x.org) and [[Other Note]]; run `make`.\n\n```sh\nls -l\n```', false],
    ['nothing left', '  \n', true],
    ['a lost link', '## Title\n\nSee the site and [[Other Note]], run `make`.\n\n```sh\nls -l\n```', true],
    ['a changed destination', '## Title\n\n[site](https://y.org) [[Other Note]] `make`\n\n```sh\nls -l\n```', true],
    ['a lost wiki link', '## Title\n\n[site](https://x.org) Other Note `make`\n\n```sh\nls -l\n```', true],
    ['changed code', '## Title\n\n[site](https://x.org) [[Other Note]] `make`\n\n```sh\nls -la\n```', true],
    ['lost inline code', '## Title\n\n[site](https://x.org) [[Other Note]] make\n\n```sh\nls -l\n```', true],
    ['a lost heading', 'Title\n\n[site](https://x.org) [[Other Note]] `make`\n\n```sh\nls -l\n```', true],
  ];
  for (const [what, answer, held] of cases) assert.equal(losesMarkdown(original, answer), held, what);
  assert.equal(answerText('```markdown\nNew text.\n```\n', 'Old text.'), 'New text.');
  assert.equal(answerText('```js\nx\n```', '```js\ny\n```'), '```js\nx\n```');
});

/// A page's run over `text` with a stand-in view and review; `posted` gathers what it sends.
function page(text, { readOnly = false, otherReview = false } = {}) {
  const view = {
    state: null,
    dispatch(spec) {
      const tr = this.state.update(spec);
      this.state = tr.state;
      if (tr.docChanged) runs.changed(tr.changes);
    },
  };
  const review = {
    active: false,
    start(_view, original) {
      this.active = true;
      this.original = original;
    },
    chunks() {
      return this.active ? [1, 2] : [];
    },
  };
  const posted = [];
  const post = (kind, payload) => {
    posted.push([kind, payload]);
    return Promise.resolve();
  };
  const runs = new AIDocument({ view: () => view, readOnly: () => readOnly, otherReview: () => otherReview, review, post });
  view.state = EditorState.create({ doc: text, extensions: runs.extension() });
  return { view, review, runs, posted };
}

const NOTE = '# One\n\nFirst [link](a.md).\n\n# Two\n\nSecond.\n\n# Three\n\nThird.';

test('the parts are counted and begun with their prompts', () => {
  const { runs } = page(NOTE);
  assert.deepEqual(runs.parts({}), { parts: 3 });
  assert.deepEqual(page('  \n').runs.parts({ copy: true }), { refused: 'empty' });
  assert.deepEqual(page('x'.repeat(600000)).runs.parts({}), { refused: 'tooLong' });
  assert.deepEqual(page('x'.repeat(600000)).runs.parts({ copy: true }), { parts: 1 });
  const begun = runs.begin({ runId: 4, instruction: 'Fix it.', change: 'rewrite' });
  assert.equal(begun.parts.length, 3);
  assert.deepEqual(begun.parts[1].map((m) => m.role), ['system', 'user']);
  assert.equal(begun.parts[1][1].content, 'Fix it.\n\nPart 2 of 3:\n# Two\n\nSecond.');
});

test('a review ends with its suggestions shown and its counts', () => {
  const { view, review, runs } = page(NOTE);
  runs.begin({ runId: 1, instruction: 'Fix it.', change: 'rewrite' });
  // Answers in any order; another run's and a repeated one change nothing.
  assert.deepEqual(runs.part({ runId: 1, part: 2, text: '# Three\n\nThird, better.\n' }), {});
  assert.deepEqual(runs.part({ runId: 9, part: 0, text: 'other run' }), {});
  assert.deepEqual(runs.part({ runId: 1, part: 2, text: 'again' }), {});
  assert.deepEqual(runs.part({ runId: 1, part: 0, text: '# One\n\nFirst link.' }), {});
  const { done } = runs.part({ runId: 1, part: 1, error: 'The service is busy.' });
  assert.deepEqual(done, { parts: 3, held: 1, failed: 1, edited: 0, message: 'The service is busy.', changes: 2 });
  assert.equal(view.state.doc.toString(), NOTE.replace('Third.', 'Third, better.'));
  assert.equal(review.original, NOTE);
  assert.deepEqual(runs.part({ runId: 1, part: 1, text: 'late' }), {});
});

test('a review counts parts edited meanwhile and refuses to show over another review or a read-only note', () => {
  const answer = (runs, id) => {
    runs.part({ runId: id, part: 0, text: '# One\n\nFirst [link](a.md), better.' });
    runs.part({ runId: id, part: 1, text: '# Two\n\nSecond, better.' });
    return runs.part({ runId: id, part: 2, text: '# Three\n\nThird.' }).done;
  };
  const edited = page(NOTE);
  edited.runs.begin({ runId: 2, instruction: 'x', change: 'rewrite' });
  const at = NOTE.indexOf('Second');
  edited.view.dispatch({ changes: { from: at, insert: 'The ' } });
  edited.view.dispatch({ changes: { from: 0, insert: 'Intro.\n\n' } });
  assert.deepEqual(answer(edited.runs, 2), { parts: 3, held: 0, failed: 0, edited: 1, changes: 2 });
  // The unedited part's suggestion lands where its text went.
  assert.ok(edited.view.state.doc.toString().startsWith('Intro.\n\n# One\n\nFirst [link](a.md), better.\n\n# Two\n\nThe Second.'));

  for (const [what, options, refused] of [
    ['another review', { otherReview: true }, 'review'],
    ['a read-only note', { readOnly: true }, 'readOnly'],
  ]) {
    const { view, runs } = page(NOTE, options);
    runs.begin({ runId: 3, instruction: 'x', change: 'rewrite' });
    assert.equal(answer(runs, 3).refused, refused, what);
    assert.equal(view.state.doc.toString(), NOTE, what);
  }
  const same = page(NOTE);
  same.runs.begin({ runId: 5, instruction: 'x', change: 'rewrite' });
  for (let i = 0; i < 3; i++) same.runs.part({ runId: 5, part: i, text: NOTE.split('\n\n# ')[i].replace(/^(?!#)/, '# ') });
  assert.equal(same.review.active, false);
});

test('a translation is assembled from its parts, the original kept where one failed or was held', () => {
  const { view, runs } = page(`${NOTE}\n`);
  runs.begin({ runId: 6, instruction: 'Translate into German.', change: 'translate', copy: true });
  view.dispatch({ changes: { from: 0, insert: 'Edited meanwhile. ' } });
  runs.part({ runId: 6, part: 0, text: '# Eins\n\nErster [Link](a.md).' });
  runs.part({ runId: 6, part: 1, error: 'No answer.' });
  const { done } = runs.part({ runId: 6, part: 2, text: '# Drei\n\nDritter.' });
  assert.deepEqual(done, {
    parts: 3,
    held: 0,
    failed: 1,
    edited: 0,
    message: 'No answer.',
    text: '# Eins\n\nErster [Link](a.md).\n\n# Two\n\nSecond.\n\n# Drei\n\nDritter.\n',
  });
});

test('a running run shows how far it is until it ends, and its cancel forgets it', () => {
  const { view, runs, posted } = page(NOTE);
  const progress = () => view.state.field(runs.progressField);
  assert.equal(progress(), null);
  runs.begin({ runId: 7, instruction: 'x', change: 'rewrite' });
  assert.deepEqual(progress(), { id: 7, copy: false, answered: 0, parts: 3 });
  runs.part({ runId: 7, part: 1, text: '# Two\n\nSecond.' });
  assert.deepEqual(progress(), { id: 7, copy: false, answered: 1, parts: 3 });
  runs.cancel(6);
  assert.deepEqual(posted, []);
  runs.cancel(7);
  assert.equal(progress(), null);
  assert.deepEqual(posted, [['ai.cancel', { runId: 7 }]]);
  // Answers still on their way end nothing.
  assert.deepEqual(runs.part({ runId: 7, part: 0, text: '# One' }), {});

  runs.begin({ runId: 8, instruction: 'Translate.', change: 'translate', copy: true });
  assert.equal(progress().copy, true);
  for (const part of [0, 1]) runs.part({ runId: 8, part, error: 'No answer.' });
  assert.ok(runs.part({ runId: 8, part: 2, error: 'No answer.' }).done);
  assert.equal(progress(), null);
  runs.begin({ runId: 9, instruction: 'x', change: 'rewrite' });
  runs.drop();
  assert.equal(progress(), null);
});
