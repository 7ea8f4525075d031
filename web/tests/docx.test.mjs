// Word documents written from an exported HTML document, read back by pandoc.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';
import { deflateSync } from 'node:zlib';
import { DOMParser } from '@xmldom/xmldom';
import JSZip from 'jszip';
import * as docx from 'docx';
import { docxOfTree, pictureSize, xmlText } from '../src/export.js';

// A real PNG of `width` × `height` grey pixels.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per sample
  header[9] = 0; // greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0; // no filter
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const picture = `data:image/png;base64,${png(3000, 20).toString('base64')}`;

const FIXTURE = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="generator" content="Tovra"><title>Notes</title></head>
<body class="with-outline"><nav class="tovra-outline"><ul><li><a href="#trip-notes">Trip notes</a></li></ul></nav><main>
<h1 id="trip-notes">Trip notes</h1>
<p>Some <strong>bold</strong>, <em>slanted</em> and <code>code</code> text with
<a href="https://example.org/guide">a guide</a> and <a href="#packing">a way down</a>.</p>
<ul>
<li>
<p>first</p>
</li>
<li>
<p>second</p>
<ol>
<li>inner</li>
</ol>
</li>
</ul>
<h2 id="packing">Packing &amp; more</h2>
<table><thead><tr><th>Item</th><th>Count</th></tr></thead>
<tbody><tr><td>Tent</td><td>1</td></tr><tr><td>Socks</td><td>7</td></tr></tbody></table>
<p><img src="${picture}" alt="A map"> <img src="data:image/webp;base64,UklGRg==" alt="webp stays words"></p>
<pre><code>line one
line two</code></pre>
</main></body></html>`;

function writeDocx(html, paper) {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const root = parsed.getElementsByTagName('main')[0] ?? parsed.getElementsByTagName('body')[0];
  return docxOfTree(root, paper);
}

test('a docx written from an exported page reads back with its headings, cells, links and picture', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'tovra-docx-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const bytes = Buffer.from(await writeDocx(FIXTURE, { width: 595, height: 842, top: 72, left: 72, bottom: 72, right: 72 }), 'base64');
  const file = join(folder, 'notes.docx');
  writeFileSync(file, bytes);

  const pandoc = spawnSync('pandoc', ['-f', 'docx', '-t', 'markdown', '--wrap=none', file], { encoding: 'utf8' });
  assert.equal(pandoc.status, 0, pandoc.stderr);
  const markdown = pandoc.stdout;
  assert.match(markdown, /^# Trip notes/m);
  assert.match(markdown, /^## Packing & more/m);
  assert.match(markdown, /\*\*bold\*\*/);
  assert.match(markdown, /\*slanted\*/);
  assert.match(markdown, /`code`/);
  assert.match(markdown, /\[a guide\]\(https:\/\/example\.org\/guide\)/);
  // The link into the document leads to the heading.
  assert.match(markdown, /\[a way down\]\(#packing-more\)/);
  for (const cell of ['Item', 'Count', 'Tent', 'Socks', '7']) assert.match(markdown, new RegExp(`\\b${cell}\\b`));
  // Loose items as markdown-it writes them: each paragraph is its item's line.
  assert.match(markdown, /^-\s+first$/m);
  assert.match(markdown, /^-\s+second$/m);
  assert.match(markdown, /^\s+1\.\s+inner$/m);
  assert.match(markdown, /!\[A map\]\(media\/\S+\.png/);
  assert.match(markdown, /webp stays words/);
  assert.match(markdown, /^ {4}line one\n {4}line two$/m);
  assert.doesNotMatch(markdown, /tovra-outline/);

  // The picture is in the package, scaled down to the width of the text.
  const zip = await JSZip.loadAsync(bytes);
  const media = Object.values(zip.files).filter((entry) => !entry.dir && entry.name.startsWith('word/media/'));
  assert.equal(media.length, 1);
  const body = await zip.file('word/document.xml').async('string');
  const extent = /<wp:extent cx="(\d+)" cy="(\d+)"/.exec(body);
  assert.ok(extent, 'the picture has a size');
  const textWidthEmu = (595 - 144) * 12700;
  assert.ok(Number(extent[1]) <= textWidthEmu && Number(extent[1]) > textWidthEmu * 0.95, extent[1]);
  assert.match(body, /<w:pgSz w:w="11900" w:h="16840"/);
});

test('a resized picture keeps its zoom in Word, still no wider than the text', async () => {
  const small = `data:image/png;base64,${png(400, 100).toString('base64')}`;
  const paper = { width: 595, height: 842, top: 72, left: 72, bottom: 72, right: 72 };
  const textWidthEmu = (595 - 144) * 12700;
  const emuPerPixel = 9525;
  const cases = [
    ['no zoom', '', 400 * emuPerPixel],
    ['half', ' style="zoom:50%"', 200 * emuPerPixel],
    ['one and a half', ' style="zoom:150%"', 600 * emuPerPixel],
    ['past the text', ' style="zoom:300%"', textWidthEmu],
  ];
  for (const [name, style, want] of cases) {
    const bytes = Buffer.from(await writeDocx(`<html><body><main><p><img src="${small}" alt="x"${style}></p></main></body></html>`, paper), 'base64');
    const body = await (await JSZip.loadAsync(bytes)).file('word/document.xml').async('string');
    const width = Number(/<wp:extent cx="(\d+)"/.exec(body)?.[1]);
    assert.ok(Math.abs(width - want) <= emuPerPixel, `${name}: ${width} against ${want}`);
  }
});

test('an empty page still makes a document Word opens', async () => {
  const bytes = Buffer.from(await writeDocx('<html><body><main></main></body></html>', null), 'base64');
  const zip = await JSZip.loadAsync(bytes);
  assert.ok(zip.file('word/document.xml'));
});

test('picture sizes come from the headers of each type Word takes', () => {
  const bytes = (...parts) => Uint8Array.from(parts.flat());
  const cases = [
    ['png', png(17, 5), { width: 17, height: 5 }],
    ['gif', bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61], [0x2c, 0x01], [0x0a, 0x00]), { width: 300, height: 10 }],
    // A JPEG with an application segment before its frame header.
    ['jpg', bytes([0xff, 0xd8], [0xff, 0xe0, 0x00, 0x04, 0x00, 0x00], [0xff, 0xc2, 0x00, 0x11, 0x08, 0x00, 0x30, 0x01, 0x40, 0x03]), { width: 320, height: 48 }],
    ['bmp', bytes(Array(18).fill(0), [0x40, 0, 0, 0], [0xe0, 0xff, 0xff, 0xff]), { width: 64, height: 32 }],
    ['png', bytes([0x89, 0x50]), null],
    ['jpg', bytes([0xff, 0xd8, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0]), null],
  ];
  for (const [type, data, size] of cases) assert.deepEqual(pictureSize(new Uint8Array(data), type), size, type);
});

test('the body written in one pass is the text the packer writes for the same blocks', async () => {
  const picture = png(40, 30);
  const blocks = () => [
    new docx.Paragraph({ heading: docx.HeadingLevel.HEADING_1, keepNext: true, spacing: { before: 240, after: 120 },
      children: [new docx.Bookmark({ id: 'tovra1', children: [new docx.TextRun('Fish & "chips" <b> \'x\'')] })] }),
    new docx.Paragraph({ children: [new docx.TextRun({ text: 'bold', bold: true }), new docx.TextRun({ text: ' ', italics: true }),
      new docx.TextRun({ break: 1 }), new docx.ExternalHyperlink({ link: 'https://example.org/?a=1&b=2', children: [new docx.TextRun({ text: 'out', style: 'Hyperlink' })] }),
      new docx.InternalHyperlink({ anchor: 'tovra1', children: [new docx.TextRun('up')] }),
      new docx.ImageRun({ type: 'png', data: picture, transformation: { width: 40, height: 30 }, altText: { name: 'a', description: 'a', title: 'a' } })] }),
    new docx.Paragraph({ children: [new docx.TextRun('one')], numbering: { reference: 'ordered', level: 0, instance: 1 } }),
    new docx.Paragraph({ children: [new docx.TextRun('dot')], bullet: { level: 1 } }),
    new docx.Table({ width: { size: 100, type: docx.WidthType.PERCENTAGE }, rows: [
      new docx.TableRow({ tableHeader: true, children: [new docx.TableCell({ children: [new docx.Paragraph({ children: [new docx.TextRun({ text: 'Item', bold: true })] })] })] }),
      new docx.TableRow({ children: [new docx.TableCell({ children: [new docx.Paragraph({})] })] }),
    ] }),
    new docx.Paragraph({ border: { bottom: { style: docx.BorderStyle.SINGLE, size: 6, space: 1, color: 'auto' } } }),
  ];
  const make = (children) => new docx.Document({
    numbering: { config: [{ reference: 'ordered', levels: [{ level: 0, format: docx.LevelFormat.DECIMAL, text: '%1.' }] }] },
    sections: [{ children }],
  });
  const packed = await JSZip.loadAsync(await docx.Packer.toBuffer(make(blocks())));
  const theirs = /<w:body>([\s\S]*)<w:sectPr/.exec(await packed.file('word/document.xml').async('string'))[1];
  const ours = blocks();
  const file = make([]);
  const context = { viewWrapper: file.Document, file, stack: [] };
  const text = ours.map((block) => xmlText(block.prepForXml(context))).join('');
  // Relationship ids, bookmark numbers and the packer's placeholders differ from run to run.
  const plain = (xml) => xml.replace(/(r:id|r:embed|w:id|id)="[^"]*"/g, '$1=""').replace(/w:val="(\{[^}"]*\}|\d+)"/g, 'w:val=""');
  assert.equal(plain(text), plain(theirs));
  assert.match(text, /Fish &amp; &quot;chips&quot; &lt;b&gt; &apos;x&apos;/);
});
