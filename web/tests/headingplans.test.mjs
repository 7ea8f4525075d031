// The rename and extraction plans over small inputs: which links follow a heading in wiki and
// Markdown forms, what is invalid or in conflict, a section's extent and new text, what takes
// its place, what blocks it, and the heading at the caret.
import assert from 'node:assert/strict';
import test from 'node:test';
import { cancelJob, headingPlanJob, sectionPlanJob } from '../src/jobs.js';
import { proposedName, sectionHeading } from '../src/outline.js';

const ROOT = '/n';
const GUIDE = '# Guide\n\nSee [s](#setup) and [[#Setup]].\n\n## Setup\n\nInstall, see [o](other.md#x) and [g](#guide).\n\n### Deep\n\nMore.\n\n## Use\n\nUse.\n';

function input(docs, { flags = { obsidian: true }, files = [] } = {}) {
  return {
    root: ROOT,
    current: `${ROOT}/${Object.keys(docs)[0]}`,
    documents: Object.entries(docs).map(([p, text]) => ({ path: `${ROOT}/${p}`, text })),
    files: [...Object.keys(docs), ...files].map((p) => `${ROOT}/${p}`),
    directories: [`${ROOT}/sub`],
    unavailable: [],
    skipped: [],
    caseSensitive: true,
    flags,
    inventoryComplete: true,
  };
}

const at = (text, heading) => text.indexOf(heading);
async function rename(docs, next, { heading = '## Setup', text = 'Setup', ...options } = {}) {
  const first = Object.values(docs)[0];
  const answer = await headingPlanJob({ input: input(docs, options), selected: [], job: 'r', rename: { from: at(first, heading), text, next } });
  assert.ok(answer.result, JSON.stringify(answer.error));
  return answer.result;
}
async function extract(docs, path, { heading = '## Setup', text = 'Setup', ...options } = {}) {
  const first = Object.values(docs)[0];
  const answer = await sectionPlanJob({ input: input(docs, options), selected: [], job: 'e', extract: { from: at(first, heading), text, path } });
  assert.ok(answer.result, JSON.stringify(answer.error));
  return answer.result;
}
const applied = (text, changes) => [...changes].sort((a, b) => b.from - a.from).reduce((t, c) => t.slice(0, c.from) + c.insert + t.slice(c.to), text);
const after = (plan, docs, name) => applied(docs[name], plan.documents.find((d) => d.path === `${ROOT}/${name}`)?.changes ?? []);

test('a rename rewrites every link to the heading, in both forms, and nothing else', async () => {
  const docs = {
    'Guide.md': GUIDE,
    'a.md': '[[Guide#Setup]] [[Guide#setup|alias]] [t](Guide.md#setup) [u](<Guide.md#setup>) [[Guide#Use]]\n',
    'sub/b.md': '[b](../Guide.md#setup)\n\n[ref]: ../Guide.md#setup\n\nuse [ref]\n',
    'code.md': '`[[Guide#Setup]]`\n\n```\n[x](Guide.md#setup)\n```\n',
  };
  const plan = await rename(docs, '  Getting Started ');
  assert.equal(plan.anchor, 'getting-started');
  assert.equal(after(plan, docs, 'Guide.md').split('\n')[2], 'See [s](#getting-started) and [[#Getting Started]].');
  assert.match(after(plan, docs, 'Guide.md'), /^## Getting Started$/m);
  assert.equal(after(plan, docs, 'a.md'), '[[Guide#Getting Started]] [[Guide#Getting Started|alias]] [t](Guide.md#getting-started) [u](<Guide.md#getting-started>) [[Guide#Use]]\n');
  assert.equal(after(plan, docs, 'sub/b.md'), '[b](../Guide.md#getting-started)\n\n[ref]: ../Guide.md#getting-started\n\nuse [ref]\n');
  assert.equal(plan.documents.find((d) => d.path.endsWith('code.md')), undefined);
  assert.deepEqual(plan.links.map((l) => [l.file.slice(3), l.line, l.match, l.target]), [
    ['Guide.md', 3, '[s](#setup)', '[s](#getting-started)'],
    ['Guide.md', 3, '[[#Setup]]', '[[#Getting Started]]'],
    ['a.md', 1, '[[Guide#Setup]]', '[[Guide#Getting Started]]'],
    ['a.md', 1, '[[Guide#setup|alias]]', '[[Guide#Getting Started|alias]]'],
    ['a.md', 1, '[t](Guide.md#setup)', '[t](Guide.md#getting-started)'],
    ['a.md', 1, '[u](<Guide.md#setup>)', '[u](<Guide.md#getting-started>)'],
    ['sub/b.md', 1, '[b](../Guide.md#setup)', '[b](../Guide.md#getting-started)'],
    ['sub/b.md', 3, '[ref]: ../Guide.md#setup', '[ref]: ../Guide.md#getting-started'],
  ]);
});

test('a rename that cannot be a heading, or meets an HTML anchor, changes nothing', async () => {
  const docs = { 'Guide.md': `${GUIDE}\n<a id="new-name"></a>\n`, 'a.md': '[[Guide#Setup]]\n' };
  for (const [next, invalid, conflict] of [['', true, false], ['   ', true, false], ['a\nb', true, false], ['!!!', true, false], ['New Name', false, true], ['Setup', false, false]]) {
    const plan = await rename(docs, next);
    assert.deepEqual([plan.invalid, plan.conflict], [invalid, conflict], next);
    if (invalid || conflict) assert.deepEqual([plan.documents, plan.links], [[], []], next);
  }
  // The anchor of a repeated heading is numbered.
  const twice = { 'Guide.md': '# Use\n\n## Setup\n\nx\n' };
  assert.equal((await rename(twice, 'Use')).anchor, 'use-1');
});

test('an extraction moves the section with its links rebased and points the links into it at the new file', async () => {
  const docs = {
    'Guide.md': GUIDE,
    'a.md': '[[Guide#Setup]] [[Guide#Deep]] [t](Guide.md#deep) [u](Guide.md#use)\n',
  };
  const plan = await extract(docs, `${ROOT}/sub/Setup`);
  assert.equal(plan.path, `${ROOT}/sub/Setup.md`);
  assert.deepEqual([plan.firstLine, plan.lastLine, plan.invalid, plan.exists, plan.blocked], [5, 11, false, false, []]);
  assert.equal(plan.text, '## Setup\n\nInstall, see [o](../other.md#x) and [g](../Guide.md#guide).\n\n### Deep\n\nMore.\n');
  assert.equal(after(plan, docs, 'Guide.md'), '# Guide\n\nSee [s](sub/Setup.md#setup) and [[Setup#Setup]].\n\n[[sub/Setup]]\n\n## Use\n\nUse.\n');
  assert.equal(after(plan, docs, 'a.md'), '[[Setup#Setup]] [[Setup#Deep]] [t](sub/Setup.md#deep) [u](Guide.md#use)\n');
  assert.deepEqual(plan.links[0], { file: `${ROOT}/Guide.md`, from: at(GUIDE, '## Setup'), to: at(GUIDE, '## Use') - 1, line: 5, column: 0, match: '## Setup', code: 'section', target: '[[sub/Setup]]' });
  assert.equal(plan.links.length, 6);
  // Without wiki links the section's place takes a Markdown link.
  const plain = await extract({ 'Guide.md': GUIDE }, `${ROOT}/Part one.md`, { flags: { obsidian: false } });
  assert.match(applied(GUIDE, plain.documents[0].changes), /^\[Setup\]\(Part%20one\.md\)$/m);
  // The last section of a note, one line long, CR LF kept in the source.
  const crlf = '# A\r\n\r\n## Last\r\n';
  const last = await extract({ 'Guide.md': crlf }, `${ROOT}/last.md`, { heading: '## Last', text: 'Last' });
  assert.deepEqual([last.firstLine, last.lastLine, last.text], [3, 3, '## Last\n']);
  assert.equal(applied(crlf, last.documents[0].changes), '# A\r\n\r\n[[last]]\r\n');
});

test('extraction destinations and what blocks a section', async () => {
  const docs = { 'Guide.md': GUIDE };
  for (const [path, invalid, exists] of [['', true, false], [`${ROOT}/sub/`, true, false], ['relative.md', true, false], [`${ROOT}/.hidden`, true, false],
    [`${ROOT}/Guide.md`, false, true], [`${ROOT}/sub`, false, false], [`${ROOT}/taken.md`, false, true], [`${ROOT}/new.markdown`, false, false]]) {
    const plan = await extract(docs, path, { files: ['taken.md'] });
    assert.deepEqual([plan.invalid, plan.exists], [invalid, exists], path);
  }
  const references = { 'Guide.md': '# A\n\n## S\n\nuse [r]\n\n[d]: x.md\n\n## T\n\n[r]: y.md\n\nuse [d]\n' };
  const plan = await extract(references, `${ROOT}/s.md`, { heading: '## S', text: 'S' });
  assert.deepEqual(plan.blocked.map((b) => [b.code, b.line, b.target]), [['sectionDefinedOutside', 5, 'r'], ['sectionUsedOutside', 7, 'd']]);
  assert.deepEqual([plan.documents, plan.links], [[], []]);
});

test('plans stop on document.cancel and refuse an incomplete request', async () => {
  const many = Object.fromEntries([['Guide.md', GUIDE], ...Array.from({ length: 400 }, (_, i) => [`n${i}.md`, `${'[[Guide#Setup]] '.repeat(200)}\n`])]);
  const running = headingPlanJob({ input: input(many), selected: [], job: 'slow', rename: { from: at(GUIDE, '## Setup'), text: 'Setup', next: 'X' } });
  assert.deepEqual(cancelJob({ job: 'slow' }).result, { cancelled: true });
  assert.equal((await running).error?.code, 'cancelled');
  const incomplete = await sectionPlanJob({ input: input({ 'Guide.md': GUIDE }), selected: [], job: 'e', extract: { from: 0, text: 'Guide' } });
  assert.equal(incomplete.error?.code, 'job-failed');
});

test('the heading at the caret and the name proposed for its section', () => {
  const list = [{ level: 1, text: 'A', from: 0 }, { level: 2, text: 'B', from: 10 }];
  assert.deepEqual([sectionHeading(list, 0), sectionHeading(list, 9), sectionHeading(list, 30), sectionHeading([], 3)], [list[0], list[0], list[1], null]);
  assert.deepEqual(['Set Up', 'a/b: c?', '...', '#'].map(proposedName), ['Set Up.md', 'a b c.md', 'Section.md', 'Section.md']);
});

test('later plans reuse the links of unchanged texts, follow every change, and miss no written form', async () => {
  const docs = {
    'Guide.md': GUIDE,
    'a.md': '[[Guide#Setup]]\n',
    // The first definition of a label is the one used; a character reference can write the "#".
    'b.md': 'use [d] and [e][]\n\n[d]: other.md\n[d]: Guide.md#setup\n[e]: Guide.md#setup\n\n[f](Guide.md&#35;setup) [g](Guide.md)\n',
  };
  const linked = (plan) => plan.links.filter((l) => !l.file.endsWith('Guide.md')).map((l) => [l.file.slice(3), l.match]);
  const expected = [['a.md', '[[Guide#Setup]]'], ['b.md', '[e]: Guide.md#setup'], ['b.md', '[f](Guide.md&#35;setup)']];
  assert.deepEqual(linked(await rename(docs, 'One')), expected);
  assert.deepEqual(linked(await rename(docs, 'Two')), expected);
  docs['a.md'] = '[[Guide#Setup]] [[Guide#Setup|again]]\n';
  assert.deepEqual(linked(await rename(docs, 'Two')), [['a.md', '[[Guide#Setup]]'], ['a.md', '[[Guide#Setup|again]]'], ...expected.slice(1)]);
  assert.equal(after(await rename(docs, 'Two'), docs, 'a.md'), '[[Guide#Two]] [[Guide#Two|again]]\n');
});
