// What an export's body is made of: the note without its front matter, and wiki links as links
// to the exports of their notes or as their text.
import assert from 'node:assert/strict';
import test from 'node:test';
import { withoutFrontMatter, wikiMarkup } from '../src/export.js';
import { fill, renderMarkdown } from '../src/render.js';

test('front matter leaves the body, its lines kept blank; anything else stays', () => {
  const cases = [
    ['front matter', '---\ntitle: T\nauthor: A\n---\n# Body\n', '\n\n\n\n# Body\n'],
    ['closed by dots', '---\ntitle: T\n...\ntext', '\n\n\ntext'],
    ['blanks after the opening line', '---  \ntitle: T\n---\nx', '\n\n\nx'],
    ['never closed: a rule and text', '---\ntitle: T\n\ntext', '---\ntitle: T\n\ntext'],
    ['not at the start', '\n---\ntitle: T\n---\n', '\n---\ntitle: T\n---\n'],
    ['a rule alone', '---', '---'],
  ];
  for (const [name, text, want] of cases) assert.equal(withoutFrontMatter(text), want, name);
  // Rendered, no rule and no heading made of the fields.
  const { html } = renderMarkdown(withoutFrontMatter('---\ntitle: T\nauthor: A\n---\n# Body\n'), {});
  assert.equal(html, '<h1>Body</h1>\n');
});

test('wiki links become links to their notes\' exports, pictures or their text', () => {
  const link = (name, more = {}) => ({ embed: false, name, fragment: '', label: null, ...more });
  const cases = [
    ['a note', link('Other'), 'Other.md', 'html', '<a href="Other.html">Other</a>'],
    ['a note in a folder, escaped', link('Far'), 'sub/Far%20Away.markdown', 'docx', '<a href="sub/Far%20Away.docx">Far</a>'],
    ['a heading in HTML', link('Other', { fragment: 'Two Words', label: 'see' }), 'Other.md', 'html', '<a href="Other.html#two-words">see</a>'],
    ['a heading elsewhere', link('Other', { fragment: 'Two' }), 'Other.md', 'pdf', '<a href="Other.pdf">Other &gt; Two</a>'],
    ['a heading of this note', link('', { fragment: 'Intro' }), undefined, 'rtf', '<a href="#intro">Intro</a>'],
    ['no such note', link('Gone'), null, 'html', 'Gone'],
    ['a note outside the folder', link('Abs'), 'file:///elsewhere/Abs.md', 'html', 'Abs'],
    ['no links in the format', link('Other'), 'Other.md', null, 'Other'],
    ['a file that is no note', link('paper.pdf'), 'paper.pdf', 'html', '<a href="paper.pdf">paper.pdf</a>'],
    ['a picture embedded', link('p.png', { embed: true }), 'img/p.png', 'docx', '<img src="img/p.png" alt="p.png">'],
    ['a note embedded', link('Other', { embed: true }), 'Other.md', 'html', '<a href="Other.html">Other</a>'],
    ['text is escaped', link('A<b>', { label: '<i>' }), null, 'html', '&lt;i&gt;'],
  ];
  for (const [name, given, ref, ext, want] of cases) assert.equal(wikiMarkup(given, ref, ext), want, name);
});

test('wiki links are read only with the Obsidian syntax, never in code, and kept as written by default', () => {
  const text = 'See [[Other#Part|there]] and ![[p.png]], not `[[code]]`.';
  const on = renderMarkdown(text, { obsidian: true });
  assert.deepEqual(on.wikis.map((w) => [w.name, w.fragment, w.label, w.embed]), [['Other', 'Part', 'there', false], ['p.png', '', null, true]]);
  assert.equal(fill(on.html, on, { wikis: ['<a>1</a>', '<img>'] }), '<p>See <a>1</a> and <img>, not <code>[[code]]</code>.</p>\n');
  assert.equal(fill(on.html, on, {}), '<p>See [[Other#Part|there]] and ![[p.png]], not <code>[[code]]</code>.</p>\n');
  const off = renderMarkdown(text, { obsidian: false });
  assert.deepEqual(off.wikis, []);
});
