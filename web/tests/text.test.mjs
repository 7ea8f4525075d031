// Hashing, surrogate repair and change triples: what the page sends must be exactly what the
// mirror (UTF-8, UTF-16 offsets, 32-bit FNV-1a over UTF-16 units) computes.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ChangeSet, Text } from '@codemirror/state';
import { applyTriples, diffTexts, fromTriples, textOf, toTriples } from '../src/changes.js';
import { DocHasher, hash16, wellFormed } from '../src/text16.js';
import { random, someText } from './fakes.mjs';


test('hashes like the mirror', () => {
  const cases = [
    ['empty', '', 2166136261],
    ['ascii', 'abc', 440920331],
    ['lone high surrogate reads as U+FFFD', 'a\ud83db', hash16('a\ufffdb')],
    ['lone low surrogate reads as U+FFFD', '\ude00', hash16('\ufffd')],
    ['high surrogate at the end', 'x\ud83d', hash16('x\ufffd')],
    ['pair stays', '😀', hash16('\ud83d\ude00')],
  ];
  for (const [name, text, want] of cases) assert.equal(hash16(text), want, name);
  assert.notEqual(hash16('😀'), hash16('\ufffd\ufffd'));
  assert.equal(wellFormed('\ude00\ud83d\ude00\ud83d'), '\ufffd😀\ufffd');
});

test('refolds a changed document only from the change, with the same result', () => {
  const rand = random(7);
  const hasher = new DocHasher(16);
  let doc = textOf(someText(rand, 300));
  assert.equal(hasher.hash(doc), hash16(doc.toString()));
  for (let i = 0; i < 300; i++) {
    const from = rand(doc.length + 1);
    const to = Math.min(doc.length, from + rand(6));
    const changes = ChangeSet.of([{ from, to, insert: someText(rand, rand(4)) }], doc.length, '\n');
    doc = changes.apply(doc);
    assert.equal(hasher.hash(doc, from), hash16(doc.toString()), `edit ${i}`);
  }
});

test('triples stay in UTF-16 offsets of the old text, across emoji and CR LF', () => {
  const cases = [
    // [name, before, edit, triples]
    ['typed after an emoji', 'a😀b', { from: 3, insert: 'X' }, [[3, 3, 'X']]],
    ['CR LF counts two units', 'a\r\nb', { from: 3, insert: 'X' }, [[3, 3, 'X']]],
    ['a line break typed inside CR LF', 'a\r\nb', { from: 2, insert: '\n' }, [[2, 2, '\n']]],
    ['emoji replaced by one with the same high surrogate', 'a😀b', { from: 2, to: 3, insert: '\ude01' }, [[1, 3, '😁']]],
    ['half a pair deleted', 'a😀b', { from: 1, to: 2 }, [[1, 3, '\ufffd']]],
    ['lone surrogate typed', 'ab', { from: 1, insert: '\ud83d' }, [[1, 1, '\ufffd']]],
  ];
  for (const [name, before, edit, want] of cases) {
    const a = textOf(before);
    const changes = ChangeSet.of([edit], a.length, '\n');
    assert.deepEqual(toTriples(changes, a, changes.apply(a)), want, name);
  }
});

test('random edits: the triples turn the mirror text into the page text', () => {
  const rand = random(42);
  for (let round = 0; round < 400; round++) {
    const before = textOf(someText(rand, rand(30)));
    const specs = [];
    let at = 0;
    for (let n = rand(4); n >= 0 && at <= before.length; n--) {
      const from = at + rand(before.length - at + 1);
      const to = Math.min(before.length, from + rand(4));
      specs.push({ from, to, insert: someText(rand, rand(3)) });
      at = to + 1;
    }
    const changes = ChangeSet.of(specs, before.length, '\n');
    const after = changes.apply(before);
    const triples = toTriples(changes, before, after);
    const mirror = wellFormed(before.toString());
    assert.equal(applyTriples(mirror, triples), wellFormed(after.toString()), `round ${round}`);
    let end = 0;
    for (const [from, to] of triples) {
      assert.ok(from >= end && to >= from, `round ${round}: sorted`);
      for (const offset of [from, to]) {
        const cut = /[\ud800-\udbff]/.test(mirror[offset - 1] ?? '') && /[\udc00-\udfff]/.test(mirror[offset] ?? '');
        assert.ok(!cut, `round ${round}: ${offset} cuts a pair`);
      }
      end = to;
    }
  }
});

test('reads triples only when sorted, apart and inside the text', () => {
  const cases = [
    ['good', [[0, 1, 'x'], [2, 2, 'y']], true],
    ['two inserts at one offset', [[1, 1, 'x'], [1, 1, 'y']], true],
    ['unsorted', [[2, 2, 'y'], [0, 1, 'x']], false],
    ['overlapping', [[0, 2, ''], [1, 3, '']], false],
    ['past the end', [[3, 5, '']], false],
    ['two entries', [[0, 1]], false],
    ['not a list', 'x', false],
  ];
  for (const [name, triples, good] of cases) assert.equal(fromTriples(triples, 4) !== null, good, name);
  assert.equal(fromTriples([[1, 1, 'x'], [1, 1, 'y']], 4).apply(Text.of(['abcd'])).toString(), 'axybcd');
});

test('one change between two texts', () => {
  const a = textOf('one\ntwo\nthree');
  const b = textOf('one\nTWO\nthree');
  const change = diffTexts(a, b);
  assert.equal(change.apply(a).toString(), b.toString());
  assert.deepEqual(toTriples(change, a, b), [[4, 7, 'TWO']]);
  assert.ok(diffTexts(a, a).empty);
});
