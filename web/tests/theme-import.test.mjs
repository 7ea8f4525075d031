// The theme import's readings of computed styles: colours as the theme format writes them, and
// font-family lists split where CSS splits them.
import assert from 'node:assert/strict';
import test from 'node:test';
import { families, hexColor } from '../src/theme-import.js';

test('computed colours become #rrggbb, with an alpha pair only when not opaque', () => {
  const cases = [
    ['rgb(1, 2, 3)', '#010203'],
    ['rgb(255 255 255)', '#ffffff'],
    ['rgba(255, 0, 0, 0.5)', '#ff000080'],
    ['rgba(0, 0, 0, 0)', null],
    ['rgba(10, 20, 30, 1)', '#0a141e'],
    ['rgb(0 128 0 / 25%)', '#00800040'],
    ['#A0B0C0', '#a0b0c0'],
    ['#fff', null],
    ['transparent', null],
    ['color(srgb 1 0 0)', null],
  ];
  for (const [css, want] of cases) assert.equal(hexColor(css), want, css);
});

test('font families split at commas outside quotes and lose their quotes', () => {
  assert.deepEqual(families('"Fixture Serif", Georgia, serif'), ['Fixture Serif', 'Georgia', 'serif']);
  assert.deepEqual(families("'A, B', monospace"), ['A, B', 'monospace']);
  assert.deepEqual(families('system-ui'), ['system-ui']);
  assert.deepEqual(families(''), []);
});
