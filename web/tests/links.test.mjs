// The link engine and the document jobs over small inputs: the issue each text gives, the
// written forms of one destination, wiki links, letter case, image roots, partial inventories,
// and the copy plans.
import assert from 'node:assert/strict';
import test from 'node:test';
import { backlinksJob, cancelJob, checkJob, copyPlanJob } from '../src/jobs.js';
import { mayName, parserFor, scanLinks } from '../src/links.js';

const ROOT = '/notes';

/// A job input: `docs` maps paths below the root to texts, `files` lists the other files.
function input(docs, { files = [], directories = [], unavailable = [], skipped = [], flags = { obsidian: true }, ...rest } = {}) {
  const at = (p) => (p.startsWith('/') ? p : `${ROOT}/${p}`);
  return {
    root: ROOT,
    current: at(Object.keys(docs)[0]),
    documents: Object.entries(docs).map(([path, text]) => (typeof text === 'string' ? { path: at(path), text } : { path: at(path), ...text })),
    files: [...files, ...Object.keys(docs)].map(at),
    directories: directories.map(at),
    unavailable: unavailable.map(at),
    skipped: skipped.map((path) => ({ path: at(path), reason: 'Excluded by the folder’s ignore rules.' })),
    caseSensitive: true,
    flags,
    inventoryComplete: true,
    ...rest,
  };
}

async function check(text, options = {}, selected = ['a.md']) {
  const docs = { 'a.md': text, ...(options.docs ?? {}) };
  const answer = await checkJob({ input: input(docs, options), selected: selected.map((p) => `${ROOT}/${p}`), job: 'test' });
  assert.ok(answer.result, JSON.stringify(answer.error));
  return answer.result;
}

const codes = (report) => report.issues.map((i) => [i.code, i.match, i.target.replace(`${ROOT}/`, '')]);

test('each issue code from the smallest text that gives it', async () => {
  const docs = { 'b.md': '# Part\n\ntext ^blk\n' };
  const cases = [
    ['[a](b.md)', {}, []],
    ['[a](gone.md)', {}, [['missing', '[a](gone.md)', 'gone.md']]],
    ['[a](b.md#nowhere)', {}, [['anchor', '[a](b.md#nowhere)', 'b.md#nowhere']]],
    ['[a](b.md#part) [[b#Part]] [[b#^blk]]', {}, []],
    ['[[b#^other]]', {}, [['anchor', '[[b#^other]]', 'b.md#^other']]],
    ['[[b]]', { docs: { 'b.md': '', 'x/b.md': '' } }, [['ambiguous', '[[b]]', 'b']]],
    ['[a](../out.md)', {}, [['outside', '[a](../out.md)', '/out.md']]],
    ['![p](.hidden/p.png)', { unavailable: ['.hidden'] }, [['unreadable', '![p](.hidden/p.png)', '.hidden/p.png']]],
    ['[a](big.md#part)', { files: ['big.md'] }, [['uncheckedAnchor', '[a](big.md#part)', 'big.md#part']]],
    ['[a][nope]', {}, [['undefinedReference', '[a][nope]', 'nope']]],
    ['[a](%zz.md)', {}, [['invalid', '[a](%zz.md)', '%zz.md']]],
    ['[[b]]', { flags: { obsidian: false } }, [['obsidianSyntax', '[[b]]', 'b']]],
    ['<link rel="stylesheet" href="s.css">\n', { files: ['s.css'] }, [['unsupportedResource', 's.css', 's.css']]],
    ['[a][r] ![i][r]\n\n[r]: /p.png\n', { files: ['p.png'], docs: { 'a.md': { text: '[a][r] ![i][r]\n\n[r]: /p.png\n', imageRoot: ROOT } } },
      [['referenceContext', '[r]: /p.png', '/p.png']]],
    ['[a](gone.md)', { inventoryComplete: false }, [['partialInventory', '[a](gone.md)', 'gone.md']]],
    ['[a](build/out.md)', { skipped: ['build'] }, [['unchecked', '[a](build/out.md)', 'build/out.md']]],
  ];
  for (const [text, options, expected] of cases) {
    const report = await check(text, { ...options, docs: { ...docs, ...(options.docs ?? {}) } });
    assert.deepEqual(codes(report), expected, text);
  }
});

test('links in code spans and blocks are no links', async () => {
  const report = await check('`[a](gone.md)` and `[[gone]]`\n\n```\n[a](gone.md) ![[x]]\n```\n\n    [a](gone.md)\n\n<!-- [a](gone.md) -->\n');
  assert.deepEqual(report.issues, []);
  assert.equal(report.local, 0);
});

test('the link parse, which reads inline syntax only where a link may be, finds what the full parse finds', () => {
  const texts = [
    'plain words only\n\nmore plain words, with *emphasis* and `code`',
    'mail a.b+c@example.org or mailto:x@y.zz or xmpp:u@h.org/r',
    'www.example.com/x and https://example.org/a_(b) then ftp://h/p',
    'inline <b>html</b> <a href="a.md">x</a> <img src=p.png> <!-- [c](gone.md) -->',
    '`[a](x.md)` [b](y.md "t") ![i](<p q.png>) [r][ref] [s]\n\n[ref]: r.md\n[s]: <s.md>',
    '# Heading with [link](h.md)\n\nSetext with <https://a.b>\n===\n\n- [ ] task [t](t.md)\n- item www.x.org',
    '| a | b |\n|---|---|\n| [c](c.md) | d@e.fg |\n| `[[w]]` | $[x](m.md)$ |',
    '> quote [[wiki#head|alias]] and ![[embed.png]]\n\n\\[escaped](no.md) &lt;a href="n.md"&gt;',
    'a\\\nhard break with trailing  \nspaces [x](y.md)',
  ];
  // Every node a link is read from (with the block an address sits in), and the code that may
  // hide a wiki link; code and formatting in plain text may differ, and a paragraph without
  // links may be left out.
  const linkish = (text, tree) => {
    const found = [];
    tree.iterate({
      enter: (n) => {
        const code = /^(InlineCode|InlineMath|Comment)$/.test(n.name);
        const within = n.name === 'URL' ? `<${n.node.parent?.name}` : '';
        if (code ? text.slice(n.from, n.to).includes('[') : /^(Link|Image|URL|Autolink|HTMLTag|HTMLBlock|LinkReference|LinkLabel|.*Heading.*|TableCell)$/.test(n.name)) found.push(`${n.name}@${n.from}-${n.to}${within}`);
      },
    });
    return found;
  };
  const same = (parsers, text) => assert.deepEqual(linkish(text, parsers.linkParser.parse(text)), linkish(text, parsers.parser.parse(text)), text);
  for (const flags of [{}, { autoLinks: false, strictMarkdown: true }, { latexDelimiters: true, highlight: true }]) {
    for (const text of [...texts, texts.join('\n\n')]) same(parserFor(flags), text);
  }
  assert.deepEqual(scanLinks('no link here: only words, a colon and a dot.'), []);
});

test('the written forms of one destination all reach it', async () => {
  const forms = [
    '[a](my%20file.md)', '[a](<my file.md>)', '[a](./my%20file.md)', '[a](sub/../my%20file.md)',
'[a][r]\n\n[r]: <my file.md>', '<a href="my file.md">a</a>', '[a](file:///notes/my%20file.md)',
  ];
  for (const form of forms) {
    const report = await check(form, { docs: { 'my file.md': '' } });
    assert.deepEqual(report.issues, [], form);
    assert.equal(report.local, 1, form);
  }
  // Escapes of the destination's own syntax, and character references in HTML.
  const odd = { 'a(1).md': '', 'x&y.md': '' };
  for (const form of ['[a](a\\(1\\).md)', '[a](<a(1).md>)', '[a](a%281%29.md)', '<a href="x&amp;y.md">x</a>', '[a](x&amp;y.md)']) {
    assert.deepEqual((await check(form, { docs: odd })).issues, [], form);
  }
});

test('wiki links with headings, blocks and aliases', async () => {
  const docs = { 'Meeting Notes.md': '# Agenda\n\nline ^k1\n', 'pic.png': '' };
  const report = await check('[[Meeting Notes]] [[Meeting Notes#Agenda|the plan]] [[Meeting Notes#^k1]] ![[pic.png]] [[Meeting Notes#Nope|x]] [[#Here]]\n\n# Here\n',
    { docs: { 'Meeting Notes.md': docs['Meeting Notes.md'] }, files: ['pic.png'] });
  assert.deepEqual(codes(report), [['anchor', '[[Meeting Notes#Nope|x]]', 'Meeting Notes.md#Nope']]);
  assert.equal(report.local, 6);
  const off = await check('[[Meeting Notes]] [x](y.md)', { flags: { obsidian: false }, docs: { 'y.md': '' } });
  assert.deepEqual(codes(off), [['obsidianSyntax', '[[Meeting Notes]]', 'Meeting Notes']]);
  assert.equal(off.local, 1);
});

test('letter case counts unless the volume ignores it; other normal forms never match', async () => {
  const docs = { 'Café.md': '' };  // NFC
  const nfd = 'Cafe\u0301.md';
  for (const [text, caseSensitive, expected] of [
    ['[a](Café.md)', true, []],
    ['[a](café.md)', true, ['missing']],
    ['[a](CAFÉ.md)', false, []],
    ['[[café]]', false, []],
    ['[[café]]', true, ['missing']],
    [`[a](${nfd})`, false, ['missing']],
    [`[[${nfd.slice(0, -3)}]]`, true, ['missing']],
  ]) {
    const report = await check(text, { docs, caseSensitive });
    assert.deepEqual(report.issues.map((i) => i.code), expected, `${text} ${caseSensitive}`);
  }
});

test('root-relative images resolve against the image root; links do not', async () => {
  const docs = { 'a.md': { text: '![p](/img/p.png) <img src="/img/p.png"> [l](/img/p.png)', imageRoot: `${ROOT}/site` } };
  const report = await checkJob({ input: input(docs, { files: ['site/img/p.png'] }), selected: [`${ROOT}/a.md`] });
  assert.deepEqual(report.result.issues.map((i) => [i.code, i.target]), [['outside', '/img/p.png']]);
});

test('positions count UTF-16 units after an emoji', async () => {
  const report = await check('😀 x\n🎉🎉 [a](gone.md)');
  assert.deepEqual(report.issues.map((i) => [i.line, i.column, i.from, i.to]), [[2, 5, 10, 22]]);
  assert.deepEqual(scanLinks('😀[[x]]', { obsidian: true }).map((l) => [l.column, l.to]), [[2, 7]]);
});

test('web links and remote images are counted, never checked', async () => {
  const report = await check('[w](https://example.org/x) ![r](http://example.org/p.png) <https://a.b> www.example.com [m](mailto:a@b.c)');
  assert.deepEqual([report.issues, report.local, report.web], [[], 0, 4]);
});

test('a job checks the selected documents in their order', async () => {
  const docs = { 'a.md': '[x](gone1.md)', 'b.md': '[y](gone2.md) [z](gone3.md)' };
  const answer = await checkJob({ input: input(docs), selected: [`${ROOT}/b.md`, `${ROOT}/a.md`] });
  assert.deepEqual(answer.result.issues.map((i) => i.target), ['gone2.md', 'gone3.md', 'gone1.md'].map((p) => `${ROOT}/${p}`));
  assert.deepEqual([answer.result.checked, answer.result.local], [2, 3]);
});

test('an input without its arrays answers invalid-input', async () => {
  const good = input({ 'a.md': '' });
  for (const p of [{}, { input: null, selected: [] }, { input: [], selected: [] }, { input: { ...good, files: 'x' }, selected: [] },
    { input: { ...good, documents: [{ path: '/notes/a.md' }] }, selected: [] }, { input: good }]) {
    assert.equal((await checkJob(p)).error?.code, 'invalid-input', JSON.stringify(p));
    assert.equal((await copyPlanJob(p)).error?.code, 'invalid-input', JSON.stringify(p));
  }
});

test('a cancelled job ends with "cancelled" before its end', async () => {
  const docs = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [`n${i}.md`, `[x](n${i + 1}.md)`]));
  const running = checkJob({ input: input(docs), selected: Object.keys(docs).map((p) => `${ROOT}/${p}`), job: 'J1' });
  assert.deepEqual(cancelJob({ job: 'J1' }).result, { cancelled: true });
  assert.equal((await running).error?.code, 'cancelled');
  assert.deepEqual(cancelJob({ job: 'J1' }).result, { cancelled: false });
});

const plan = async (docs, selected, options = {}) => {
  const answer = await copyPlanJob({ input: input(docs, options), selected: selected.map((p) => `${ROOT}/${p}`) });
  assert.ok(answer.result, JSON.stringify(answer.error));
  const rel = (p) => p.replace(`${ROOT}/`, '');
  return {
    entries: answer.result.entries.map((e) => (e.text === undefined ? [rel(e.source), e.path] : [rel(e.source), e.path, e.text])),
    issues: answer.result.issues.map((i) => [i.code, rel(i.file), i.target]),
    web: answer.result.web,
  };
};

test('copy plans', async () => {
  const chain = { 'A.md': '[b](B.md)', 'B.md': '[c](sub/C.md)', 'sub/C.md': 'end' };
  const shared = { 'a.md': '![p](img/p.png) ![again](img/p.png)', 'sub/b.md': '![p](../img/p.png) [w](https://x.org)' };
  const cases = [
    ['A alone leaves B out', chain, ['A.md'], {}, { entries: [['A.md', 'A.md']], issues: [['notIncluded', 'A.md', `${ROOT}/B.md`]], web: 0 }],
    ['A and B leave C out', chain, ['A.md', 'B.md'], {},
      { entries: [['A.md', 'A.md'], ['B.md', 'B.md']], issues: [['notIncluded', 'B.md', `${ROOT}/sub/C.md`]], web: 0 }],
    ['a shared image is copied once', shared, ['a.md', 'sub/b.md'], { files: ['img/p.png'] },
      { entries: [['a.md', 'a.md'], ['img/p.png', 'img/p.png'], ['sub/b.md', 'sub/b.md']], issues: [], web: 1 }],
    ['a root-relative image is rewritten', { 'sub/a.md': { text: 'x ![p](/img/p%20q.png#f "t") <img src="/img/p q.png">', imageRoot: ROOT } }, ['sub/a.md'],
      { files: ['img/p q.png'] },
      { entries: [['sub/a.md', 'sub/a.md', 'x ![p](../img/p%20q.png#f "t") <img src="../img/p%20q.png">'], ['img/p q.png', 'img/p q.png']], issues: [], web: 0 }],
    ['a target outside the root blocks', { 'a.md': '![p](../elsewhere/p.png)' }, ['a.md'], {},
      { entries: [['a.md', 'a.md']], issues: [['outside', 'a.md', '/elsewhere/p.png']], web: 0 }],
    ['an absolute path inside the root is made relative', { 'a.md': '[b](<file:///notes/d/b c.pdf>)' }, ['a.md'], { files: ['d/b c.pdf'] },
      { entries: [['a.md', 'a.md', '[b](<d/b%20c.pdf>)'], ['d/b c.pdf', 'd/b c.pdf']], issues: [], web: 0 }],
  ];
  for (const [name, docs, selected, options, expected] of cases) assert.deepEqual(await plan(docs, selected, options), expected, name);
});

test('the backlinks job lists each line that links to the current note, whatever its spelling', async () => {
  const e = 'Caf\u00e9';            // composed
  const d = 'Cafe\u0301';           // decomposed
  const docs = {
    'notes/Café.md': '# Café',
    'a.md': `[[${e}]] and [[${d}]]\nplain ${e}\n\`[[${e}]]\`\n\n\`\`\`\n[[${e}]]\n\`\`\`\n[x](notes/${encodeURIComponent(d)}.md#top)`,
    'b.md': `<a href="notes/${d}.md">x</a>\n[[Other]]\n[y](notes/caf%C3%A9.md)`,
  };
  const p = { input: { ...input(docs, { files: ['Other.md'] }), documents: input(docs).documents.slice(1) }, selected: [] };
  const answer = await backlinksJob(p);
  assert.ok(answer.result, JSON.stringify(answer.error));
  assert.deepEqual(answer.result.map((r) => [r.file.replace(`${ROOT}/`, ''), r.line]), [['a.md', 1], ['a.md', 8], ['b.md', 1]]);
  assert.deepEqual(answer.result.map((r) => r.text), [`[[${e}]] and [[${d}]]`, `[x](notes/${encodeURIComponent(d)}.md#top)`, `<a href="notes/${d}.md">x</a>`]);
  // Letter case counts only where the volume ignores it; a last line has no line break.
  const folded = await backlinksJob({ ...p, input: { ...p.input, caseSensitive: false } });
  assert.deepEqual(folded.result.map((r) => [r.line, r.text]).slice(2), [[1, `<a href="notes/${d}.md">x</a>`], [3, '[y](notes/caf%C3%A9.md)']]);
});

test('the backlinks job reads closely only what names the note, and finds the same lines', async () => {
  const note = 'Backlink Target';
  const fence = '```\n[[Backlink Target]]\n\nstill code [x](Backlink%20Target.md)\n```';
  const cases = [
    // [what, text, lines]
    ['a link beside the same one in a code span', 'See [[Backlink Target]] and `[[Backlink Target]]`', [1]],
    ['links only in code spans', '`[[Backlink Target]]` and `[x](Backlink%20Target.md)`', []],
    ['a fence opened paragraphs above', `intro\n\n${fence}\n\n[[Backlink Target]]`, [9]],
    ['an indented code block and math', '    [[Backlink Target]]\n\n$$\n[[Backlink Target]]\n$$\n\n$[[Backlink Target]]$', []],
    ['escaped brackets are no link; an escaped one inside the text is', '\\[x\\](Backlink%20Target.md)\n\n[a\\]b](Backlink%20Target.md)', [3]],
    ['a link split over lines counts at its first line', 'text before\n[the\ntarget](Backlink%20Target.md)\n\n[def]:\n  <Backlink Target.md>', [2, 5]],
    ['several links on one line give one row', '[[Other]] [a](Backlink%20Target.md) [[Backlink Target|b]] <a href="Backlink%20Target.md">c</a>', [1]],
    ['destinations spelled with escapes', '[a](%42acklink%20Target.md)\n[b](Backlink&#32;Target.md)\n[c](Backlink&#37;20Target.md)\n<a href="Backlink&#x20;Target.md">d</a>\n[e](BACKLINK%20target.MD)', [1, 2, 3, 4]],
    ['an HTML block, a table cell, a quote and a heading', '<div><a href="Backlink%20Target.md">x</a></div>\n\n| a | [[Backlink Target]] |\n|---|---|\n\n> one\n> [x](Backlink%20Target.md)\n\n# [[Backlink Target]]', [1, 3, 7, 9]],
    ['a line naming the note without linking to it', 'Backlink Target, [[Other]] and [x](Backlink%20Target.md.bak)', []],
  ];
  const docs = Object.fromEntries(cases.map(([, text], i) => [`d${i}.md`, text]));
  const p = { input: { ...input({ [`${note}.md`]: '# Target', ...docs }, { files: ['Other.md'] }), caseSensitive: true }, selected: [] };
  p.input.documents = p.input.documents.slice(1);
  const answer = await backlinksJob(p);
  assert.ok(answer.result, JSON.stringify(answer.error));
  for (const [i, [what, , lines]] of cases.entries()) {
    assert.deepEqual(answer.result.filter((r) => r.file === `${ROOT}/d${i}.md`).map((r) => r.line), lines, what);
  }
  // A document whose image root is the note links to it without naming it.
  const rooted = { ...p, input: { ...p.input, documents: [{ path: `${ROOT}/r.md`, text: 'x\n\n![i](/)', imageRoot: `${ROOT}/${note}.md` }] } };
  assert.deepEqual((await backlinksJob(rooted)).result.map((r) => r.line), [3]);
});

test('a stretch may link to a note when it spells the name, letter case and escapes aside', () => {
  const cases = [
    // [stem, text, may link]
    ['Backlink Target', 'see BACKLINK target here', true],
    ['Backlink Target', 'see Backlink Targe', false],
    ['Backlink Target', 'Backlink%20Target.md', true],
    ['Backlink Target', 'Backlink&#32;Target', true],
    ['a.b (c)', 'x A.B (C) y', true],
    ['a.b (c)', 'x aXb (c) y', false],
    // The Kelvin sign lowers to "k"; the dotted capital I to "i" and a dot.
    ['kilo', '\u212Ailo', true],
    ['i\u0307x', '\u0130x', true],
    ['Café', 'CAFÉ au lait', true],
    ['Σοφία', 'σοφίας', true],
  ];
  for (const [stem, text, expected] of cases) assert.equal(mayName(stem)(text), expected, `${stem} in ${text}`);
});

test('the backlinks job answers a text it read before as it did, and reads again what changed', async () => {
  const docs = { 'Target.md': '# Target', 'Other.md': '# Other' };
  const job = async (text, { imageRoot, current = 'Target.md', files = [] } = {}) => {
    const base = input(docs, { files });
    const doc = { path: '/notes/a.md', text, ...(imageRoot ? { imageRoot } : {}) };
    const answer = await backlinksJob({ input: { ...base, current: `/notes/${current}`, documents: [doc] }, selected: [] });
    assert.ok(answer.result, JSON.stringify(answer.error));
    return answer.result.map((r) => `${r.line}:${r.text}`);
  };
  const text = 'x\n[[Target]]\n[[Other]]';
  assert.deepEqual(await job(text), ['2:[[Target]]']);
  assert.deepEqual(await job(text), ['2:[[Target]]'], 'the same text again');
  assert.deepEqual(await job('[[Target]]\n\n[[Target]]'), ['1:[[Target]]', '3:[[Target]]'], 'a changed text');
  assert.deepEqual(await job(text, { current: 'Other.md' }), ['3:[[Other]]'], 'another note');
  // A second file of the name in the folder changes where the wiki link leads.
  assert.deepEqual(await job(text, { files: ['sub/Target.md'] }), [], 'the folder changed');
  assert.deepEqual(await job('![i](/)', { imageRoot: '/notes/Target.md' }), ['1:![i](/)'], 'an image root');
  assert.deepEqual(await job('![i](/)'), [], 'no image root');
});
