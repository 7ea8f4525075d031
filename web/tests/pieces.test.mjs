// The page's small pure parts: counts, the three-way merge, image addresses, the outline, the
// message kinds checked against the one list, and the order the bridge runs requests in.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import test from 'node:test';
import { parser } from '@lezer/markdown';
import { Bridge, ok } from '../src/bridge.js';
import { textOf } from '../src/changes.js';
import { ChangeSet, EditorState } from '@codemirror/state';
import { counts, textCounts } from '../src/counts.js';
import { random, someText } from './fakes.mjs';
import { imagePastes, imageSource, pasteImage, pastedImages } from '../src/images.js';
import { constantName, FromPage, fromPage, ToPage, toPage } from '../src/kinds.js';
import { merge3 } from '../src/merge3.js';
import { headings, outlineHandlers } from '../src/outline.js';
import { backlinkHandlers } from '../src/backlinks.js';
import { commandHandlers } from '../src/commands.js';
import { exportHandlers } from '../src/exporting.js';
import { findHandlers } from '../src/find.js';
import { formHandlers } from '../src/forms.js';
import { imageRefHandlers } from '../src/imagerefs.js';
import { jobHandlers } from '../src/jobs.js';
import { linkingHandlers } from '../src/linking.js';
import { markHandlers } from '../src/marks.js';
import { serviceHandlers } from '../src/services.js';
import { wikiHandlers } from '../src/wiki.js';

const source = new URL('../src/', import.meta.url);
const list = JSON.parse(readFileSync(new URL('kinds.json', source), 'utf8'));

test('every kind of the list has its constant, and nothing else does', () => {
  for (const [side, table] of [[list.toPage, ToPage], [list.fromPage, FromPage]]) {
    for (const kind of side) assert.equal(table[constantName(kind)], kind);
    assert.equal(new Set(side.map(constantName)).size, side.length, 'two kinds share a constant name');
  }
  assert.throws(() => FromPage.docChanged, /no kind "docChanged"/);
  assert.throws(() => ToPage.docChanges, /no kind/);
});

test('the page names kinds only through the constants, and only the right side of the list', () => {
  // A kind written as a literal would escape the check against the list.
  const all = new Set([...toPage, ...fromPage]);
  for (const file of readdirSync(source).filter((f) => f.endsWith('.js') && f !== 'kinds.js')) {
    const text = readFileSync(new URL(file, source), 'utf8');
    for (const [, literal] of text.matchAll(/['"`]([a-zA-Z]+\.[a-zA-Z.]+)['"`]/g)) {
      assert.ok(!all.has(literal), `${file} writes the kind "${literal}" as a literal`);
    }
    for (const [, name] of text.matchAll(/\bFromPage\.(\w+)/g)) assert.ok(fromPage.has(FromPage[name]), `${file}: ${name}`);
    for (const [, name] of text.matchAll(/\bToPage\.(\w+)/g)) assert.ok(toPage.has(ToPage[name]), `${file}: ${name}`);
  }
});

test('each module answers its own kinds, and together they answer every request', () => {
  // Made without an editor: a table only closes over it. The page core and the proposals'
  // loader cannot load here, so their kinds are read from their source.
  const tables = {
    outline: outlineHandlers(null), backlinks: backlinkHandlers(null), commands: commandHandlers(null),
    exporting: exportHandlers(null), find: findHandlers(null), forms: formHandlers(null), imagerefs: imageRefHandlers(null),
    jobs: jobHandlers, linking: linkingHandlers(null), marks: markHandlers(null), services: serviceHandlers(null),
    wiki: wikiHandlers(null),
  };
  for (const file of ['main.js', 'proposing.js']) {
    const text = readFileSync(new URL(file, source), 'utf8');
    tables[file] = Object.fromEntries([...text.matchAll(/\[ToPage\.(\w+)\]/g)].map(([, name]) => [ToPage[name], true]));
  }
  const owner = new Map();
  for (const [module, table] of Object.entries(tables)) {
    for (const kind of Object.keys(table)) {
      assert.ok(toPage.has(kind), `${module} answers "${kind}", which the application never sends`);
      assert.ok(!owner.has(kind), `${module} and ${owner.get(kind)} both answer "${kind}"`);
      owner.set(kind, module);
    }
  }
  // "freeze" is on the list but the application never sends it, and the page never answered it.
  assert.deepEqual([...toPage].filter((kind) => !owner.has(kind)), [ToPage.freeze], 'requests nobody answers');

  const bridge = new Bridge(null);
  bridge.handle(tables.find);
  assert.throws(() => bridge.handle({ [ToPage.findSet]: async () => ok() }), /a second handler for "find.set"/);
  assert.throws(() => bridge.handle({ 'no.such': async () => ok() }), /never sends "no.such"/);
});

test('counts words, characters and lines by the statistics rules', () => {
  const cases = [
    ['empty', '', { words: 0, characters: 0, lines: 1 }],
    ['final line feed opens no line', 'one two\n', { words: 2, characters: 7, lines: 1 }],
    ['apostrophes and hyphens stay in a word', "it's a well-known fact", { words: 4, characters: 22, lines: 1 }],
    ['each Han character is a word', '漢字です', { words: 4, characters: 4, lines: 1 }],
    ['an emoji is one character', 'a😀\nb', { words: 2, characters: 3, lines: 2 }],
    ['link destinations and tags do not count', '[text](http://x.y/a) <b>bold</b>', { words: 2, characters: 32, lines: 1 }],
    ['code spans count', 'see `a b`', { words: 3, characters: 9, lines: 1 }],
    ['a greeting', 'Hello, world', { words: 2, characters: 12, lines: 1 }],
    ['blank lines count as lines', 'a\n\nb\n', { words: 2, characters: 2, lines: 3 }],
    ['joined words and a number with a point', 'well-known rock’n’roll 3.14', { words: 4, characters: 27, lines: 1 }],
    ['Latin letters run on through Han characters, not back', 'ab漢字 漢字ab', { words: 4, characters: 9, lines: 1 }],
  ];
  for (const [name, text, want] of cases) assert.deepEqual(counts(text), want, name);
});

test('counts a long text piece by piece as it changes, with the same result', () => {
  const rand = random(5);
  let doc = textOf(Array.from({ length: 3000 }, (_, i) => `line ${i} it's **word** [x](y) ${someText(rand, 3)}`).join('\n'));
  for (let i = 0; i < 60; i++) {
    assert.deepEqual(textCounts(doc), counts(doc.toString()), `edit ${i}`);
    const from = rand(doc.length + 1);
    const to = Math.min(doc.length, from + rand(30));
    doc = ChangeSet.of([{ from, to, insert: someText(rand, rand(6)) }], doc.length, '\n').apply(doc);
  }
  assert.deepEqual(textCounts(textOf('')), counts(''));
  assert.deepEqual(textCounts(textOf('a\n')), counts('a\n'));
});

test('merges changes on different lines and refuses overlapping ones', () => {
  const base = 'one\ntwo\nthree\nfour\n';
  const cases = [
    ['disjoint', 'ONE\ntwo\nthree\nfour\n', 'one\ntwo\nthree\nFOUR\n', 'ONE\ntwo\nthree\nFOUR\n'],
    ['the same change on both sides', 'one\nTWO\nthree\nfour\n', 'one\nTWO\nthree\nfour\n', 'one\nTWO\nthree\nfour\n'],
    ['only theirs changed', base, 'one\ntwo\n3\nfour\n', 'one\ntwo\n3\nfour\n'],
    ['insertions at both ends', 'zero\n' + base, base + 'five\n', 'zero\n' + base + 'five\n'],
    ['overlapping', 'one\nTWO\nthree\nfour\n', 'one\nTwo\nthree\nfour\n', null],
    ['mine deleted a line they changed', 'one\nthree\nfour\n', 'one\n2\nthree\nfour\n', null],
  ];
  for (const [name, mine, theirs, want] of cases) assert.equal(merge3(mine, base, theirs), want, name);
});

test('loads local images through the application and web images as written', () => {
  const where = { baseDir: '/notes/day one', home: '/home/u' };
  const cases = [
    ['relative', 'pics/a.png', 'app://file/notes/day%20one/pics/a.png'],
    ['escaped blank', 'my%20pic.png', 'app://file/notes/day%20one/my%20pic.png'],
    ['angle brackets', '<my pic.png>', 'app://file/notes/day%20one/my%20pic.png'],
    ['parent folder', '../b.png', 'app://file/notes/b.png'],
    ['absolute', '/tmp/c.png', 'app://file/tmp/c.png'],
    ['home', '~/d.png', 'app://file/home/u/d.png'],
    ['file URL', 'file:///tmp/e%23.png', 'app://file/tmp/e%23.png'],
    ['query dropped', 'f.png?v=2', 'app://file/notes/day%20one/f.png'],
    ['https as written', 'https://example.org/g.png', 'https://example.org/g.png'],
    ['data image as written', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['other schemes are not loaded', 'javascript:alert(1)', null],
    ['plain http is not loaded', 'http://example.org/h.png', null],
  ];
  for (const [name, dest, want] of cases) assert.equal(imageSource(dest, where), want, name);
  assert.equal(imageSource('a.png', { baseDir: '' }), null, 'an untitled note has no folder');
});

test('a pasted image is linked where the paste was, after the edits made while it was stored', async () => {
  const view = {
    state: EditorState.create({ doc: 'ab cd', selection: { anchor: 3, head: 5 }, extensions: [imagePastes] }),
    dispatch(spec) {
      this.state = this.state.update(spec).state;
    },
  };
  const answers = [];
  const post = (payload) => new Promise((resolve) => answers.push({ payload, resolve }));
  const stored = pasteImage(view, post, { data: 'AAAA', type: 'image/png' });
  const failed = pasteImage(view, post, { data: 'AAAA' });
  assert.deepEqual(answers.map((a) => a.payload), [{ data: 'AAAA', name: '', type: 'image/png' }, { data: 'AAAA', name: '', type: '' }]);
  view.dispatch({ changes: { from: 0, insert: 'xx ' } });
  answers[1].resolve({ result: { error: 'no room' } });
  await failed;
  assert.equal(view.state.doc.toString(), 'xx ab cd', 'a failed store inserts nothing');
  answers[0].resolve({ result: { src: 'a.assets/image.png' } });
  await stored;
  assert.equal(view.state.doc.toString(), 'xx ab ![](a.assets/image.png)');
  assert.deepEqual(view.state.field(imagePastes), []);

  // A new attachment is a new state: a paste still out then links nothing.
  let answer;
  const late = pasteImage(view, () => new Promise((resolve) => { answer = resolve; }), { data: 'AAAA' });
  view.state = EditorState.create({ doc: 'other', extensions: [imagePastes] });
  answer({ result: { src: 'x.png' } });
  await late;
  assert.equal(view.state.doc.toString(), 'other');
});

test('only a paste without text is one of image files', () => {
  const png = { type: 'image/png' };
  const cases = [
    [{ types: ['Files'], files: [png] }, [png]],
    [{ types: ['Files', 'text/plain'], files: [png] }, []],
    [{ types: ['Files', 'text/html'], files: [png] }, []],
    [{ types: ['Files'], files: [{ type: 'application/pdf' }] }, []],
    [null, []],
  ];
  for (const [data, want] of cases) assert.deepEqual(pastedImages(data), want);
});

test('the outline lists headings with their UTF-16 offsets', () => {
  const text = '😀 intro\n# One #\n\n```\n# not a heading\n```\nTwo\n===\n> # quoted\n###### Six';
  const doc = textOf(text);
  assert.deepEqual(headings(parser.parse(text), doc), [
    { level: 1, text: 'One', from: 9 },
    { level: 1, text: 'Two', from: 42 },
    { level: 6, text: 'Six', from: 61 },
  ]);
});

test('renders a selection as HTML and as the text a reader sees', async () => {
  const { renderMarkdown, fill, plainText } = await import('../src/render.js');
  const { markdownFlags } = await import('../src/language.js');
  const flags = markdownFlags({ latexDelimiters: true });
  const markdown = '# T\n\nA $x$ and \\(y\\) and $5 or $6.\n\n$$\nz\n$$\n\n```mermaid\ngraph\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n<b>raw</b><script>hidden()</script>';
  const rendered = renderMarkdown(markdown, flags);
  assert.deepEqual(rendered.formulas, [{ tex: 'x', display: false }, { tex: 'y', display: false }, { tex: 'z', display: true }]);
  assert.deepEqual(rendered.diagrams, ['graph\n']);
  const html = fill(rendered.html, rendered, { formulas: ['<math>X</math>'], diagrams: [] });
  assert.match(html, /A <math>X<\/math> and \$y\$ and \$5 or \$6\./);
  assert.match(html, /<p>\$\$z\$\$<\/p>/);
  assert.match(html, /<pre><code class="language-mermaid">graph\n<\/code><\/pre>/);
  assert.equal(plainText(markdown, flags), 'T\n\nA x and y and $5 or $6.\n\nz\n\ngraph\n\na\tb\n1\t2\n\nraw');
});

test('finds literal text and expressions, skipping empty matches and whole surrogate pairs', async () => {
  const { answer, compile, collect, expand } = await import('../src/search.js');
  const cases = [
    ['literal with special characters', { search: 'a.b' }, 'a.b axb a.b', [[0, 3], [8, 11]]],
    ['empty matches are passed over', { search: 'x*', regexp: true }, '😀x😀xx', [[2, 3], [5, 7]]],
    ['whole words with letters of any script', { search: 'über', wholeWord: true }, 'über überall Über', [[0, 4], [13, 17]]],
    ['anchors at line ends', { search: '^b', regexp: true, caseSensitive: true }, 'ab\nb\nB', [[3, 4]]],
  ];
  for (const [name, query, text, want] of cases) assert.deepEqual(collect(compile(query), text).ranges, want, name);
  assert.deepEqual(collect(compile({ search: 'a' }), 'aaaa', 3), { ranges: [[0, 1], [1, 2], [2, 3]], capped: true });
  assert.deepEqual(answer({ op: 'collect', query: { search: '(', regexp: true } }, 'x'), { invalid: true });
  const m = /(?<first>a)(b)/.exec('xab');
  assert.equal(expand('[$&|$1|$2|$<first>|$$|$3|$12|$`]', m, 'xab'), '[ab|a|b|a|$|$3|a2|x]');
  assert.deepEqual(answer({ op: 'replaceAll', query: { search: '(\\w)(\\d)', regexp: true, replace: '$2$1' } }, 'a1 b2'), { changes: [[0, 2, '1a'], [3, 5, '2b']] });
  assert.deepEqual(answer({ op: 'replacement', query: { search: 'b', replace: 'c' }, from: 0, to: 1 }, 'ab'), { insert: null });
});

test('a find answer overtaken by a newer search of the matches waits for it', async () => {
  const { EditorState } = await import('@codemirror/state');
  const { Find } = await import('../src/find.js');
  const { answer } = await import('../src/search.js');
  // The view's state alone, and a worker that answers only when told to, oldest first.
  const view = {
    state: EditorState.create({ doc: 'cat cat cat' }),
    dispatch(spec) {
      this.state = this.state.update(spec).state;
    },
  };
  const pending = [];
  const search = { run: (request, doc) => new Promise((resolve) => pending.push(() => resolve(answer(request, doc.toString())))) };
  const answerNext = async () => {
    pending.shift()();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  const find = new Find({ view, readOnly: () => false, refused() {}, post() {} }, search);
  const set = find.set({ search: 'c(a)t', regexp: true, replace: '$1$1' });
  while (pending.length) await answerNext();
  assert.deepEqual(await set, { total: 3, current: 1, capped: false, invalid: false });

  const replaced = find.replace('all');
  await answerNext();
  assert.equal(view.state.doc.toString(), 'aa aa aa');
  // The search after the edit starts while the replacement's own is still out.
  const afterEdit = find.refresh();
  while (pending.length) await answerNext();
  assert.deepEqual(await replaced, { total: 0, current: 0, capped: false, invalid: false });
  assert.equal(await afterEdit, true);
});

test('web images a paste brings in are downloaded and take the answer while unchanged', async () => {
  const { EditorState } = await import('@codemirror/state');
  const { imagePastes, pasteImage, webImages, WebImageDownloads } = await import('../src/images.js');
  assert.deepEqual(
    webImages('![a](http://x.example/a.png) ![b](<HTTPS://y.example/b c.jpg> "t") ![c](pics/c.png) [d](http://z/d.png)').map((i) => i.url),
    ['http://x.example/a.png', 'HTTPS://y.example/b c.jpg'],
  );

  let state = EditorState.create({ doc: 'Trip\n', extensions: [imagePastes] });
  let enabled = true;
  const asked = [];
  const downloads = new WebImageDownloads({
    post: (kind, payload) => new Promise((resolve) => asked.push({ kind, url: payload.url, resolve })),
    enabled: () => enabled,
    state: () => state,
    dispatch: (spec) => apply(spec),
  });
  function apply(spec) {
    const tr = state.update(spec);
    state = tr.state;
    downloads.update({ transactions: [tr] });
  }
  const paste = (text, at = state.doc.length) => apply({ changes: { from: at, insert: text }, userEvent: 'input.paste' });

  paste('![](http://a.example/pic.png) and ![](https://b.example/x.png) and ![](local.png)\n');
  assert.deepEqual(asked.map((a) => [a.kind, a.url]), [[FromPage.assetFetch, 'http://a.example/pic.png'], [FromPage.assetFetch, 'https://b.example/x.png']]);
  // Typing before the image moves it; the answer still lands on it.
  apply({ changes: { from: 0, insert: 'My ' }, userEvent: 'input.type' });
  asked[0].resolve({ result: { src: 'Trip.assets/pic.png', path: '/n/Trip.assets/pic.png' } });
  // The second address was edited meanwhile: its answer is dropped.
  const second = state.doc.toString().indexOf('b.example');
  apply({ changes: { from: second, insert: 'c' }, userEvent: 'input.type' });
  asked[1].resolve({ result: { src: 'Trip.assets/x.png' } });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(state.doc.toString(), 'My Trip\n![](Trip.assets/pic.png) and ![](https://cb.example/x.png) and ![](local.png)\n');

  // A failure leaves the address; typed text and a paste while the setting is off ask nothing.
  paste('![](http://d.example/e.png)');
  asked[2].resolve({ result: { error: 'That address doesn’t point to an image.' } });
  apply({ changes: { from: 0, insert: '![](http://t.example/t.png)' }, userEvent: 'input.type' });
  enabled = false;
  paste('![](http://o.example/o.png)');
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(asked.length, 3);
  assert.ok(state.doc.toString().includes('![](http://d.example/e.png)'));

  // The link of pasted image data that was uploaded keeps the upload's address.
  enabled = true;
  const view = { get state() { return state; }, dispatch: (spec) => apply(spec) };
  await pasteImage(view, async () => ({ result: { src: 'https://uploads.example/shot.png' } }), { data: 'iVBORw0KGgo=', type: 'image/png' });
  assert.ok(state.doc.toString().includes('![](https://uploads.example/shot.png)'));
  assert.equal(asked.length, 3);
});

test('a comparison is too long once the two texts pass 2 MB of UTF-8', async () => {
  const { COMPARE_LIMIT, tooLongToCompare } = await import('../src/comparelimit.js');
  const cases = [
    ['exactly at the limit', 'a'.repeat(COMPARE_LIMIT - 4), 'abcd', false],
    ['one byte past it', 'a'.repeat(COMPARE_LIMIT - 4), 'abcde', true],
    // "é" is two bytes and "😀" four, though one and two UTF-16 units.
    ['two-byte letters counted as bytes', 'é'.repeat(COMPARE_LIMIT / 2), '', false],
    ['and past it', 'é'.repeat(COMPARE_LIMIT / 2), 'x', true],
    ['in the document too', 'x', '😀'.repeat(COMPARE_LIMIT / 4), true],
  ];
  for (const [name, other, doc, want] of cases) assert.equal(tooLongToCompare(other, textOf(doc)), want, name);
});

test('requests behind one that waits for its module run after it, in order; a failed load holds none up', async () => {
  for (const fails of [false, true]) {
    const bridge = new Bridge(null);
    const ran = [];
    let loaded = false;
    let finish;
    const loading = new Promise((resolve, reject) => {
      finish = () => (fails ? reject(new Error('no module')) : resolve());
    });
    bridge.waitFor((envelope) => (envelope.kind === ToPage.reviewMerge && !loaded ? loading.then(() => { loaded = true; }) : null));
    bridge.handle({
      async [ToPage.reviewMerge]() {
        if (!loaded) throw new Error('not loaded');
        ran.push('merge');
        return ok();
      },
      async [ToPage.flush](p) {
        ran.push(`flush ${p.n}`);
        return ok();
      },
    });
    const flush = (n) => bridge.receive({ kind: ToPage.flush, payload: { n } });
    const answers = [flush(1), bridge.receive({ kind: ToPage.reviewMerge }), flush(2), bridge.receive({ kind: ToPage.reviewMerge }), flush(3)];
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(ran, ['flush 1'], 'the later requests wait for the module');
    finish();
    const outcomes = (await Promise.allSettled(answers)).map((a) => a.status);
    assert.deepEqual(ran, fails ? ['flush 1', 'flush 2', 'flush 3'] : ['flush 1', 'merge', 'flush 2', 'merge', 'flush 3']);
    assert.deepEqual(outcomes, fails ? ['fulfilled', 'rejected', 'fulfilled', 'rejected', 'fulfilled'] : Array(5).fill('fulfilled'));
    // Nothing waits any more: a request runs as it comes.
    flush(4);
    assert.equal(ran.at(-1), 'flush 4');
  }
});
