// The ranges that focus mode keeps bright. "¦" marks the caret, "‹" and "›" the range.
import assert from 'node:assert/strict';
import test from 'node:test';
import { Text } from '@codemirror/state';
import { focusRange } from '../src/focus.js';

function check(marked, scope) {
  const pos = marked.replace(/[‹›]/g, '').indexOf('¦');
  const plain = marked.replace(/[‹›¦]/g, '');
  const range = focusRange(Text.of(plain.split('\n')), pos, scope);
  const shown = `${plain.slice(0, range.from)}‹${plain.slice(range.from, range.to)}›${plain.slice(range.to)}`;
  assert.equal(shown, marked.replace('¦', ''), `${scope}: ${marked}`);
}

test('focus ranges by paragraph, sentence and line', () => {
  const cases = [
    ['paragraph', 'One.\n\n‹Two ¦lines\nof text.›\n\nThree.'],
    ['paragraph', '‹One¦›\n\nTwo'],
    ['paragraph', 'One\n‹¦›\nTwo'],
    // Headings and list items are paragraphs of their own.
    ['paragraph', '# Title\n‹Text ¦here›\n- item'],
    ['paragraph', 'Text\n‹- it¦em›\n- next'],
    ['sentence', '‹First ¦one.› Second one.'],
    ['sentence', 'First one. ‹Second ¦one.›'],
    ['sentence', '‹First one.¦› Second one.'],
    ['sentence', 'First one! ‹Is it¦?› Yes.'],
    // Abbreviations and initials end no sentence.
    ['sentence', '‹Ask Dr. Smith, e.g. J. Doe, ¦now.› Then go.'],
    ['sentence', 'Zuerst. ‹Siehe z.B. das ¦Haus.›'],
    // CJK full stops need no space after them.
    ['sentence', '今日は晴れ。‹明日は¦雨。›週末は雪。'],
    ['sentence', '‹Across a soft\nline ¦break.› Next.'],
    ['sentence', 'Para one.\n\n‹Only ¦one›'],
    ['line', 'One\n‹Tw¦o›\nThree'],
    ['line', '‹¦›\nTwo'],
  ];
  for (const [scope, marked] of cases) check(marked, scope);
});
