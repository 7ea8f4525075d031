// The page's own texts: the German file names every English text, and nothing else.
import assert from 'node:assert/strict';
import test from 'node:test';
import english from '../strings/en.json' with { type: 'json' };
import german from '../strings/de.json' with { type: 'json' };

test('every page text has its German', () => {
  assert.deepEqual(Object.keys(german).sort(), Object.keys(english).sort());
  for (const [key, text] of Object.entries(german)) assert.ok(typeof text === 'string' && text.trim() !== '', key);
});
