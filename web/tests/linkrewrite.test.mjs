// The link engine alone: what counts as a link, each written form kept when a move rewrites it,
// moved notes' relative links rebased, wiki names followed, code left alone, and replays.
import assert from 'node:assert/strict';
import test from 'node:test';
import { applyChanges, linksIn, rewritePlan } from '../src/linkrewrite.js';
import { markdownFlags, markdownLanguage } from '../src/language.js';

const parser = markdownLanguage(markdownFlags({})).language.parser;
const parse = (text) => parser.parse(text);
const rewrite = (text, context) => rewritePlan(text, parse, context).text;

const rename = (file, old, next, extra = {}) => ({
  file, root: '/n', moves: [{ old, next, directory: false }], beforeFiles: [], files: [], wiki: true, caseSensitive: true, assets: {}, ...extra,
});

test('links to local files are found in every form, code skipped', () => {
  const text = '[a](a.md) ![i](p.png "t") <file:///x/y.md> [w](https://e.org) [h](#top)\n\n'
    + '[r]: ref.md\n\n<a href="h.md">x</a> <img src=q.png>\n\n`[c](c.md)` [[Wiki#H|al]]\n\n```\n[d](d.md) [[W2]]\n```\n';
  assert.deepEqual(linksIn(text, parse, { wiki: true }).map((l) => [l.kind, l.dest]), [
    ['link', 'a.md'], ['link', 'p.png'], ['link', '<file:///x/y.md>'], ['link', 'ref.md'],
    ['html', 'h.md'], ['html', 'q.png'], ['wiki', 'Wiki'],
  ]);
  assert.deepEqual(linksIn('[[Wiki]]', parse, { wiki: false }), []);
});

test('a renamed note is followed in the form each link was written in', () => {
  const ctx = rename('/n/x.md', '/n/My Note.md', '/n/Über & (1).md');
  const cases = [
    ['plain escaped', '[a](My%20Note.md)', '[a](%C3%9Cber%20&%20(1).md)'],
    ['angle brackets', '[a](<My Note.md>)', '[a](<Über & (1).md>)'],
    ['dot and fragment', '[a](./My%20Note.md#Part)', '[a](./%C3%9Cber%20&%20(1).md#Part)'],
    ['character reference', '[a](<My Note.md>) <a href="My%20Note.md">', '[a](<Über & (1).md>) <a href="%C3%9Cber%20&%20(1).md">'],
    ['absolute file address', '<file:///n/My%20Note.md>', '<file:///n/%C3%9Cber%20%26%20(1).md>'],
    ['reference definition', '[r]: <My Note.md>\n', '[r]: <Über & (1).md>\n'],
    ['wiki link with heading and alias', '[[My Note#Top|see]] ![[my note]]', '[[Über & (1)#Top|see]] ![[Über & (1)]]'],
    ['code untouched', '`[a](My%20Note.md)`\n\n    [[My Note]]\n', '`[a](My%20Note.md)`\n\n    [[My Note]]\n'],
    ['others untouched', '[a](Other.md) [[Other]] [w](https://e.org/My%20Note.md)', '[a](Other.md) [[Other]] [w](https://e.org/My%20Note.md)'],
  ];
  for (const [name, before, after] of cases) assert.equal(rewrite(before, ctx), after, name);
});

test('escapes, references and NFD letters are written back as they were', () => {
  const ctx = rename('/n/x.md', '/n/a(1).md', '/n/Café&b(2).md');
  assert.equal(rewrite('[a](a\\(1\\).md)', ctx), '[a](Caf\u00e9&b\\(2\\).md)');
  assert.equal(rewrite('<img src="a(1).md">', rename('/n/x.md', '/n/a(1).md', '/n/b&amp(2).md')), '<img src="b&amp(2).md">');
  const amp = rename('/n/x.md', '/n/a&b.md', '/n/c&d.md');
  assert.equal(rewrite('<a href="a&amp;b.md">', amp), '<a href="c&amp;d.md">');
  const nfd = rename('/n/x.md', '/n/Cafe\u0301.md', '/n/The\u0301.md', { caseSensitive: false });
  assert.equal(rewrite('[a](<cafe\u0301.md>) [b](<Caf\u00e9.md>)', nfd), '[a](<The\u0301.md>) [b](<Th\u00e9.md>)');
});

test('case matters only on a case-sensitive volume', () => {
  const text = '[a](NOTE.md)';
  assert.equal(rewrite(text, rename('/n/x.md', '/n/note.md', '/n/b.md')), text);
  assert.equal(rewrite(text, rename('/n/x.md', '/n/note.md', '/n/b.md', { caseSensitive: false })), '[a](b.md)');
});

test('a moved note rebases its relative links; links moved along stay', () => {
  const moves = [{ old: '/n/a/doc.md', next: '/n/b/c/doc.md', directory: false }];
  const ctx = { file: '/n/b/c/doc.md', root: '/n', moves, wiki: false, caseSensitive: true };
  assert.equal(rewrite('[s](sib.md) ![p](img/p.png) [u](../up.md) [abs](/n/a/sib.md) [w](http://x/y)', ctx),
    '[s](../../a/sib.md) ![p](../../a/img/p.png) [u](../../up.md) [abs](/n/a/sib.md) [w](http://x/y)');
  const folder = { file: '/n/B/doc.md', root: '/n', moves: [{ old: '/n/A', next: '/n/B', directory: true }], caseSensitive: true };
  assert.equal(rewrite('[s](sib.md) [o](../out.md)', folder), '[s](sib.md) [o](../out.md)');
  assert.equal(rewrite('[x](A/doc.md) [[A/doc]]', { ...folder, file: '/n/top.md', wiki: true }), '[x](B/doc.md) [[B/doc]]');
  const chain = { file: '/n/x.md', root: '/n', caseSensitive: true, moves: [{ old: '/n/a.md', next: '/n/b.md' }, { old: '/n/b.md', next: '/n/c.md' }] };
  assert.equal(rewrite('[a](a.md) [b](b.md)', chain), '[a](c.md) [b](c.md)');
  const assets = { ...ctx, assets: { '/n/a/img/p.png': '/n/b/c/doc.assets/p.png' } };
  assert.equal(rewrite('![p](img/p.png)', assets), '![p](doc.assets/p.png)');
});

test('a wiki name follows only the note it named; a taken name becomes a path', () => {
  const base = { file: '/n/x.md', root: '/n', wiki: true, caseSensitive: true, moves: [{ old: '/n/a/Trip.md', next: '/n/a/Tour.md' }] };
  const only = { ...base, beforeFiles: ['/n/a/Tour.md', '/n/x.md'], files: ['/n/a/Tour.md', '/n/x.md'] };
  assert.equal(rewrite('[[Trip]] [[trip.md]] [[Trip.png]]', only), '[[Tour]] [[Tour.md]] [[Trip.png]]');
  const twice = { ...base, beforeFiles: ['/n/a/Tour.md', '/n/b/Trip.md'], files: ['/n/a/Tour.md', '/n/b/Trip.md'] };
  assert.equal(rewrite('[[Trip]]', twice), '[[Trip]]');
  const taken = { ...base, beforeFiles: ['/n/a/Tour.md', '/n/b/Tour.md'], files: ['/n/a/Tour.md', '/n/b/Tour.md'] };
  assert.equal(rewrite('[[Trip#H]]', taken), '[[a/Tour#H]]');
});

test('a batch sends its file lists once: later requests take them by the batch id', () => {
  const moves = [{ old: '/n/a/Trip.md', next: '/n/a/Tour.md' }];
  const lists = { beforeFiles: ['/n/a/Tour.md', '/n/b/Trip.md'], files: ['/n/a/Tour.md', '/n/b/Trip.md'] };
  const base = { file: '/n/x.md', root: '/n', wiki: true, caseSensitive: true, moves };
  // The first request of batch 1 has no wiki link, yet leaves its lists for the next.
  assert.equal(rewrite('no links', { ...base, batch: 'B1', ...lists }), 'no links');
  assert.equal(rewrite('[[Trip]]', { ...base, batch: 'B1' }), '[[Trip]]', 'two notes were named Trip');
  // A new batch with other lists replaces them.
  assert.equal(rewrite('[[Trip]]', { ...base, batch: 'B2', beforeFiles: ['/n/a/Tour.md'], files: ['/n/a/Tour.md'] }), '[[Tour]]');
  assert.equal(rewrite('[[trip]]', { ...base, batch: 'B2' }), '[[Tour]]');
  assert.throws(() => rewrite('[[Trip]]', { ...base, batch: 'B1' }), /never came/);
});

test('the undo edits take the text back; a replay applies the journal changes only to the expected text', () => {
  const before = '# T\n[a](a.md) and [[a]]\n';
  const plan = rewritePlan(before, parse, rename('/n/x.md', '/n/a.md', '/n/longer name.md', { beforeFiles: ['/n/longer name.md'] }));
  assert.equal(plan.text, '# T\n[a](longer%20name.md) and [[longer name]]\n');
  const back = rewritePlan(plan.text, parse, { restore: { expect: plan.text, changes: plan.undo } });
  assert.equal(back.text, before);
  assert.equal(applyChanges(back.text, back.undo).text, plan.text);
  assert.throws(() => rewritePlan('other', parse, { restore: { expect: plan.text, changes: plan.undo } }));
  assert.throws(() => applyChanges('abc', [{ from: 0, to: 2, insert: '' }, { from: 1, to: 3, insert: '' }]));
});
