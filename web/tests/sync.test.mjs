// The page's side of text sync against a mirror that answers as the application's document
// does: batches, resync, pulls with local edits kept, remote change sets and flush.
import assert from 'node:assert/strict';
import test from 'node:test';
import { DocSync } from '../src/sync.js';
import { wellFormed } from '../src/text16.js';
import { FakeHost, FakeMirror, quietTimers, random, someText, tick, until } from './fakes.mjs';

function setup(text = '', { idleHashMs = 60_000 } = {}) {
  const mirror = new FakeMirror(text, 5);
  const host = new FakeHost(text);
  const sync = new DocSync({ host, post: mirror.post, timers: quietTimers, idleHashMs });
  host.sync = sync;
  sync.reset(host.doc(), 5);
  return { mirror, host, sync };
}

test('edits made while a batch waits go out together in the next one', async () => {
  const { mirror, host, sync } = setup('abc');
  mirror.hold = true;
  host.type({ from: 3, insert: 'd' });
  await until(() => mirror.held.length === 1);
  host.type({ from: 0, insert: 'X' });
  host.type({ from: 5, insert: 'e' });
  await tick();
  assert.deepEqual(mirror.kinds(), ['doc.changes'], 'nothing more while the first batch waits');
  mirror.release();
  await until(() => mirror.held.length === 1);
  const second = mirror.log[1].payload;
  assert.deepEqual(second.changes, [[0, 0, 'X'], [4, 4, 'e']]);
  assert.equal(second.baseRevision, 6);
  assert.equal(second.revision, 7);
  mirror.release();
  assert.equal(await sync.flush(), 7);
  assert.equal(mirror.text, 'Xabcde');
});

test('flush answers only after every held batch was answered', async () => {
  const { mirror, host, sync } = setup('');
  mirror.hold = true;
  host.type({ from: 0, insert: 'a' });
  let flushed = null;
  sync.flush().then((revision) => { flushed = revision; });
  await until(() => mirror.held.length === 1);
  host.type({ from: 1, insert: 'b' });
  mirror.release();
  await until(() => mirror.held.length === 1);
  assert.equal(flushed, null, 'the second batch is still out');
  mirror.release();
  await until(() => flushed !== null);
  assert.equal(flushed, 7);
  assert.equal(mirror.text, 'ab');
});

test('a composition is held until it ends, but a flush sends it', async () => {
  const { mirror, host, sync } = setup('');
  host.isComposing = true;
  host.type({ from: 0, insert: 'か' });
  await tick();
  assert.deepEqual(mirror.kinds(), []);
  await sync.flush();
  assert.equal(mirror.text, 'か');
});

test('a divergent mirror is answered with the whole text', async () => {
  const { mirror, host, sync } = setup('hello');
  mirror.text = 'jello'; // the mirror lost step: the hash after the edit will not match
  host.type({ from: 5, insert: '!' });
  await sync.flush();
  assert.deepEqual(mirror.kinds(), ['doc.changes', 'doc.resync']);
  assert.equal(mirror.text, 'hello!');
  assert.ok(mirror.log[1].payload.revision > 6);
  assert.equal(mirror.revision, sync.revision);
  // Later edits build on the resynced revision.
  host.type({ from: 0, insert: '>' });
  await sync.flush();
  assert.equal(mirror.text, '>hello!');
});

test('the resync text is well formed', async () => {
  const { mirror, host, sync } = setup('x');
  mirror.revision = 99; // the next batch cannot fit
  host.type({ from: 1, insert: '\ud83d' });
  await sync.flush();
  assert.equal(mirror.log[1].kind, 'doc.resync');
  assert.equal(mirror.log[1].payload.text, 'x\ufffd');
});

test('a pull keeps the local edits the mirror has not taken, on top of its text', async () => {
  const cases = [
    ['in the answer to a refused batch', false],
    ['as doc.pull while the batch waits', true],
  ];
  for (const [name, pullFirst] of cases) {
    const { mirror, host, sync } = setup('one two');
    mirror.views = 2;
    // Another view's edit reached the mirror first.
    mirror.text = 'ONE two';
    mirror.revision = 9;
    mirror.hold = true;
    host.type({ from: 7, insert: ' three' });
    await until(() => mirror.held.length === 1);
    host.type({ from: 0, insert: '0 ' });
    if (pullFirst) {
      sync.adopt('ONE two', 9);
      assert.equal(host.text(), '0 ONE two three', name);
    }
    mirror.hold = false;
    mirror.release();
    await sync.flush();
    assert.equal(host.text(), '0 ONE two three', name);
    assert.equal(mirror.text, host.text(), name);
    assert.equal(mirror.log.at(-1).payload.baseRevision, 9, name);
  }
});

test('a reset pull drops the local edits', async () => {
  const { mirror, host, sync } = setup('abc');
  host.isComposing = true;
  host.type({ from: 3, insert: 'x' });
  sync.adopt('new text', 12, { reset: true });
  host.isComposing = false;
  await sync.flush();
  assert.equal(host.text(), 'new text');
  assert.equal(sync.revision, 12);
  assert.deepEqual(mirror.kinds(), []);
});

test('a remote change set applies only to exactly its base with nothing outstanding', async () => {
  const cases = [
    { name: 'applies', base: 5, typed: false, want: true, text: 'aXbc' },
    { name: 'another revision', base: 4, typed: false, want: false, text: 'abc' },
    { name: 'local edits unsent', base: 5, typed: true, want: false, text: 'abc!' },
  ];
  for (const c of cases) {
    const { host, sync } = setup('abc');
    if (c.typed) host.type({ from: 3, insert: '!' });
    assert.equal(sync.remote([[1, 1, 'X']], c.base, 6), c.want, c.name);
    assert.equal(host.text(), c.text, c.name);
    if (c.want) assert.equal(sync.revision, 6, c.name);
  }
  const { sync } = setup('abc');
  assert.equal(sync.remote([[2, 9, '']], 5, 6), false, 'a range past the end is refused');
});

test('while idle the page asks whether the mirror agrees, and resyncs when it does not', async () => {
  const { mirror, host, sync } = setup('abc', { idleHashMs: 5 });
  host.type({ from: 3, insert: 'd' });
  await sync.flush();
  await until(() => mirror.kinds().includes('doc.hash'));
  assert.deepEqual(mirror.log.at(-1).payload.revision, 6);
  mirror.log.length = 0;
  // Same revision, other text: the mirror says no match, and the page sends its text.
  mirror.text = 'zzzz';
  host.type({ from: 0, insert: '' }); // no change: nothing to send
  sync.hashedRevision = -1;
  sync.checkHash();
  await until(() => mirror.kinds().includes('doc.resync'));
  assert.equal(mirror.text, 'abcd');
});

test('a thousand random edits with answers in random order of time leave the mirror equal', async () => {
  const rand = random(1000);
  const { mirror, host, sync } = setup(someText(rand, 50));
  for (let i = 0; i < 1000; i++) {
    const doc = host.doc();
    const from = rand(doc.length + 1);
    const to = Math.min(doc.length, from + rand(5));
    host.type({ from, to, insert: someText(rand, rand(4)) });
    if (rand(3) === 0) await tick();
    mirror.hold = rand(4) === 0;
    if (!mirror.hold) mirror.release();
  }
  mirror.hold = false;
  mirror.release();
  await sync.flush();
  assert.equal(mirror.text, wellFormed(host.text()));
  assert.ok(!mirror.kinds().includes('doc.resync'), 'no divergence along the way');
});
