// The page check of a PDF export: where each picture is in the text, and which pictures the
// printed pages cut.
import assert from 'node:assert/strict';
import test from 'node:test';
import { pageCheck, picturePlaces } from '../src/export.js';
import { renderMarkdown } from '../src/render.js';

const places = (markdown, kinds, drawn = []) => picturePlaces(markdown, renderMarkdown(markdown, {}).tokens, kinds, drawn);

test('pictures are found where the text has them, in the order the page has them', () => {
  const text = [
    '# Pictures', // 1
    '',
    'Two: ![a](a.png) and [![b *x*](b.png)](https://b.example) end', // 3
    '',
    '<p><img src="c.png" alt="c"></p>', // 5
    '',
    '```mermaid', // 7
    'graph TD; A-->B',
    '```',
    '',
    '```mermaid', // 11, not drawn
    'bad',
    '```',
    '',
    '| x | y |', // 15
    '|---|---|',
    '| ![d](d.png) | <img src="e.png"> |', // 17
  ].join('\n');
  assert.deepEqual(places(text, ['image', 'image', 'image', 'diagram', 'image', 'image'], [true, false]), [
    { line: 3, column: 5, match: '![a](a.png)' },
    { line: 3, column: 22, match: '![b *x*](b.png)' },
    { line: 5, column: 3, match: '<img src="c.png" alt="c">' },
    { line: 7, column: 0, match: '```mermaid' },
    { line: 17, column: 2, match: '![d](d.png)' },
    { line: 17, column: 16, match: '<img src="e.png">' },
  ]);
  // When the page's pictures and the text's do not pair up, none has a place.
  const nowhere = { line: 0, column: 0, match: '' };
  assert.deepEqual(places('![a](a.png) ![b](b.png)', ['image']), [nowhere]);
  assert.deepEqual(places('![a](a.png)', ['diagram']), [nowhere]);
});

test('a picture a page boundary runs through is an issue; the taller than a page are named so', () => {
  const texts = { cut: 'Cut', cutDetail: 'cut detail', tall: 'Tall', tallDetail: 'tall detail' };
  const place = (n) => ({ line: n, column: 1, match: `p${n}` });
  const check = pageCheck({ places: [place(1), place(2), place(3), place(4), place(5)], texts });
  const mark = { width: 500, height: 700, top: 50, pageHeight: 800 };
  const issues = check({
    mark,
    scale: 1,
    at: {
      // on one page
      'picture:0': { page: 1, y: 700 }, 'picture:0:end': { page: 1, y: 300 },
      // over a boundary, 150 + 100 tall
      'picture:1': { page: 1, y: 200 }, 'picture:1:end': { page: 2, y: 650 },
      // from the top of a page to below the top of the next: taller than a page
      'picture:2': { page: 2, y: 750 }, 'picture:2:end': { page: 3, y: 700 },
      // its end not located
      'picture:3': { page: 3, y: 600 },
      'picture:4': { page: 4, y: 700 }, 'picture:4:end': { page: 6, y: 500 },
    },
  });
  assert.deepEqual(issues, [
    { code: 'pictureCut', title: 'Cut', detail: 'cut detail', page: 1, y: 200, line: 2, column: 1, match: 'p2' },
    { code: 'pictureTall', title: 'Tall', detail: 'tall detail', page: 2, y: 750, line: 3, column: 1, match: 'p3' },
    { code: 'pictureTall', title: 'Tall', detail: 'tall detail', page: 4, y: 700, line: 5, column: 1, match: 'p5' },
  ]);
  // Its text alone, as the printer runs it, gives the same.
  const script = `(${pageCheck.toString()})(${JSON.stringify({ places: [place(1)], texts })})`;
  const report = { mark, scale: 1, at: { 'picture:0': { page: 1, y: 100 }, 'picture:0:end': { page: 2, y: 700 } } };
  assert.equal(new Function(`return (${script})(${JSON.stringify(report)})`)()[0].code, 'pictureCut');
});
