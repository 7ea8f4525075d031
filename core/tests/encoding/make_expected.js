#!/usr/bin/env node
// Writes the expected results of the WHATWG decoders and encoders, as computed by the reference
// implementation Debian ships (package libjs-text-encoding), into expected/*.txt. The C++
// test encoding_test.cpp checks every line against our converters.
//
//   node core/tests/encoding/make_expected.js [/usr/share/javascript/text-encoding]
//   node core/tests/encoding/make_expected.js --dump <encoding> <first cp> <last cp>
//
// The second form prints the reference's HTML-mode output for single code points, to look into
// an "M" line that does not match.
//
// File format, one case per line ("#" starts a comment):
//   D <bytes> <text|!>                 strict decode of bytes; ! = decoder error
//   E <text> <bytes> <U|->             HTML-mode encode; U = some character was unmappable
//   P <prefix> <r00,r01,...,rFF>       strict decode of prefix + one byte, for each byte value;
//                                      each r is a text or !
//   Q <prefix> <lo>-<hi> <lo>-<hi> <h> FNV-1a digest over strict decodes of prefix + two bytes
//                                      from the ranges (a row-major loop)
//   M <first>-<last> <h>               FNV-1a digest over HTML-mode encodes of each code point
//                                      of the range alone (surrogates skipped)
// Bytes are hex, texts are code points in hex joined by "."; "-" is the empty value. Digests
// feed, per case: for a decode, 0xFF on error, else the UTF-8 length and bytes; for an encode,
// the byte count, the bytes, then 1 if unmappable else 0.
'use strict';

const fs = require('fs');
const path = require('path');
const Module = require('module');

// ---------------------------------------------------------------------------------------------
// Loading the reference.

function loadReference(dir) {
  // Debian's index data has no entry for ISO-8859-8-I, which the standard defines to share
  // ISO-8859-8's index; without it the reference throws on every non-ASCII byte.
  const indexesModule = require(path.join(dir, 'encoding-indexes.js'));
  const indexes = indexesModule['encoding-indexes'];
  if (!indexes['iso-8859-8-i']) indexes['iso-8859-8-i'] = indexes['iso-8859-8'];

  const file = path.join(dir, 'encoding.js');
  let source = fs.readFileSync(file, 'utf8');
  const patches = [
    // Reach the encoder handlers directly: the public TextEncoder has no HTML error mode and
    // drops the bytes an encoder emitted just before an error in the same call.
    ["  if (!global['TextEncoder'])",
     "  global['__reference'] = {encodings: encodings, encoders: encoders, Stream: Stream,\n" +
     "    finished: finished, end_of_stream: end_of_stream, getEncoding: getEncoding};\n" +
     "  if (!global['TextEncoder'])"],
    // indexShiftJISPointerFor returns -1 rather than null for a code point without pointer, so
    // the reference's Shift_JIS encoder writes 0x80 0x3F for every unmappable character
    // instead of reporting it. The standard returns null here.
    ['    return index_.indexOf(code_point);\n  }\n  var shift_jis_index;',
     '    var pointer = index_.indexOf(code_point);\n    return pointer === -1 ? null : pointer;\n' +
     '  }\n  var shift_jis_index;'],
  ];
  for (const [from, to] of patches) {
    if (!source.includes(from)) throw new Error(`reference changed; patch not applicable: ${from}`);
    source = source.replace(from, to);
  }
  const m = new Module(file, module);
  m.filename = file;
  m.paths = Module._nodeModulePaths(dir);
  // encoding.js attaches to its module's `this`, the first exports object, then replaces
  // module.exports with its public API.
  const moduleThis = m.exports;
  m._compile(source, file);
  if (!moduleThis.__reference) throw new Error('reference internals not exposed');
  return {api: m.exports, internals: moduleThis.__reference};
}

const args = process.argv.slice(2);
const refDir = args[0] && !args[0].startsWith('--') ? args[0] : '/usr/share/javascript/text-encoding';
const ref = loadReference(refDir);
const {TextDecoder} = ref.api;
const {encoders, Stream, finished} = ref.internals;
const ENCODINGS = ref.internals.encodings.flatMap((g) => g.encodings);

// ---------------------------------------------------------------------------------------------
// The reference, driven the way the standard's algorithms are.

function outputEncoding(name) {
  return name === 'replacement' || name === 'UTF-16BE' || name === 'UTF-16LE' ? 'UTF-8' : name;
}

/// Strict decode without byte-order-mark handling: a string, or null on error.
function decode(name, bytes) {
  if (name === 'replacement') return bytes.length === 0 ? '' : null;  // the standard's decoder
  try {
    return new TextDecoder(name, {fatal: true, ignoreBOM: true}).decode(Uint8Array.from(bytes));
  } catch (e) {
    if (e instanceof TypeError && e.message === 'Decoder error') return null;
    throw e;
  }
}

/// The standard's encode with the HTML error mode: an unmappable code point is replaced in the
/// input by "&#N;", which then goes through the encoder itself.
function encodeHtml(name, codePoints) {
  const encoder = encoders[outputEncoding(name)]({fatal: true});
  const stream = new Stream(codePoints);
  const bytes = [];
  let unmappable = false;
  for (;;) {
    const token = stream.read();
    let result;
    try {
      result = encoder.handler(stream, token);
    } catch (e) {
      const m = e instanceof TypeError && /^The code point (\d+) could not be encoded\.$/.exec(e.message);
      if (!m) throw e;
      unmappable = true;
      stream.prepend([...`&#${m[1]};`].map((c) => c.codePointAt(0)));
      continue;
    }
    if (result === finished) break;
    for (const b of [].concat(result)) {
      if (!Number.isInteger(b) || b < 0 || b > 255) throw new Error(`${name}: byte ${b}`);
      bytes.push(b);
    }
  }
  return {bytes, unmappable};
}

// ---------------------------------------------------------------------------------------------
// Formatting.

const hex2 = (b) => b.toString(16).padStart(2, '0');
const bytesText = (bytes) => (bytes.length === 0 ? '-' : bytes.map(hex2).join(''));
const codePointsOf = (s) => [...s].map((c) => c.codePointAt(0));
const textText = (s) => (s === null ? '!' : s === '' ? '-' : codePointsOf(s).map((c) => c.toString(16)).join('.'));
const utf8 = (s) => [...Buffer.from(s, 'utf8')];

function fnv(feed) {
  let h = 0x811c9dc5;
  feed((b) => {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  });
  return h.toString(16).padStart(8, '0');
}

const isSurrogate = (cp) => cp >= 0xD800 && cp <= 0xDFFF;

// ---------------------------------------------------------------------------------------------
// Deterministic corpus.

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
function seedOf(name) {
  let h = 0;
  for (const c of name) h = (Math.imul(h, 31) + c.charCodeAt(0)) >>> 0;
  return h;
}

const SAMPLES = [
  'Hello, world!\r\n\tTabs, CR LF and a ~tilde\\backslash.',
  'Grüße aus Köln – ½ € «Ça va?» Ærø ñ ß',
  'Zażółć gęślą jaźń; Příliš žluťoučký kůň; Árvíztűrő',
  'Съешь же ещё этих мягких французских булок, да выпей чаю. Ґ ї є',
  'Ξεσκεπάζω την ψυχοφθόρα βδελυγμία',
  'שָׁלוֹם עולם ‎ مرحبا بالعالم ٣٤',
  'สวัสดีชาวโลก ภาษาไทย',
  'Tiếng Việt có dấu: Đường phố',
  '中文简体：我能吞下玻璃而不伤身体。',
  '繁體中文：我能吞下玻璃而不傷身體。犇鱻',
  '日本語：私はガラスを食べられます。それは私を傷つけません。～〜',
  'ｶﾀｶﾅ ﾊﾝｶｸ｡｢｣･ﾟ',
  '한국어: 나는 유리를 먹을 수 있어요. 그래도 아프지 않아요',
  'emoji 😀🎉, music 𝄞, CJK ext 𠀋𪚲',
  '¥100 ‾ − － ～ ＼ • ‐ — “quoted” …',
  '\uE5E5 \uE7C7 \u1E3F € \u0080 \u00A0 \u00FF',
  'x-user-defined \uF780\uF7FF\uF7C0',
  'Ê̄ Ê̌ ê̄ ê̌ ═╞╡╪十卅',
  '\u0000\u0001\u000E\u000F\u001B\u007F end',
  '\uFEFFmark \uFFFD \uFFFF \u{10FFFF}',
];

// Code points worth encoding alone and between letters.
const SPECIAL = [0x00, 0x0E, 0x0F, 0x1B, 0x5C, 0x7E, 0x7F, 0x80, 0xA0, 0xA5, 0xFF, 0x100, 0x2022,
  0x203E, 0x20AC, 0x2212, 0x2550, 0x255E, 0x2561, 0x256A, 0x3000, 0x5341, 0x5345, 0x1E3F, 0xE000,
  0xE5E5, 0xE7C7, 0xF780, 0xF7FF, 0xFE10, 0xFEFF, 0xFF0D, 0xFF5E, 0xFF61, 0xFF9F, 0xFFE2, 0xFFE5,
  0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x20000, 0x2000B, 0x2A6B2, 0x10FFFF];

function writeExpected(outDir, enc, lines) {
  const file = path.join(outDir, `${enc.name}.txt`);
  const head = [
    `# ${enc.name}: expected results of Debian's libjs-text-encoding (the WHATWG reference code).`,
    '# Generated by make_expected.js; do not edit. Format described there.',
  ];
  fs.writeFileSync(file, head.concat(lines).join('\n') + '\n');
  return fs.statSync(file).size;
}

/// Encodes every code point alone; returns the M lines and the mappable code points with
/// their bytes.
function encodeSweep(name) {
  const lines = [];
  const mappable = [];
  const blocks = [];
  for (let b = 0; b < 0x10000; b += 0x100) if (!isSurrogate(b)) blocks.push([b, b + 0xFF]);
  for (let b = 0x10000; b < 0x30000; b += 0x1000) blocks.push([b, b + 0xFFF]);
  blocks.push([0xE0000, 0xE0FFF], [0xF0000, 0xF00FF], [0x10FF00, 0x10FFFF]);
  for (const [first, last] of blocks) {
    const h = fnv((put) => {
      for (let cp = first; cp <= last; ++cp) {
        if (isSurrogate(cp)) continue;
        const r = encodeHtml(name, [cp]);
        put(r.bytes.length);
        r.bytes.forEach(put);
        put(r.unmappable ? 1 : 0);
        if (!r.unmappable && cp >= 0x80) mappable.push(cp);
      }
    });
    lines.push(`M ${first.toString(16)}-${last.toString(16)} ${h}`);
  }
  return {lines, mappable};
}

function pLine(name, prefix) {
  const results = [];
  for (let b = 0; b < 256; ++b) results.push(textText(decode(name, prefix.concat([b]))));
  return `P ${bytesText(prefix)} ${results.join(',')}`;
}

function qLine(name, prefix, lo3, hi3, lo4, hi4) {
  const h = fnv((put) => {
    for (let b3 = lo3; b3 <= hi3; ++b3) {
      for (let b4 = lo4; b4 <= hi4; ++b4) {
        const s = decode(name, prefix.concat([b3, b4]));
        if (s === null) {
          put(0xFF);
        } else {
          const u = utf8(s);
          put(u.length);
          u.forEach(put);
        }
      }
    }
  });
  return `Q ${bytesText(prefix)} ${hex2(lo3)}-${hex2(hi3)} ${hex2(lo4)}-${hex2(hi4)} ${h}`;
}

const range = (lo, hi) => Array.from({length: hi - lo + 1}, (_, i) => lo + i);

/// Exhaustive decode sweeps per encoding family. GBK's decoder is gb18030's; the test applies
/// gb18030's sweeps to both.
function decodeSweeps(name) {
  const lines = [pLine(name, [])];
  const leads = range(0x80, 0xFF);
  switch (name) {
  case 'UTF-8':
    for (const l of range(0xC0, 0xFF)) lines.push(pLine(name, [l]));
    for (const l of range(0xE0, 0xEF)) lines.push(qLine(name, [l], 0x00, 0xFF, 0x00, 0xFF));
    for (const l of range(0xF0, 0xF5)) {
      for (const b of [0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0]) {
        lines.push(qLine(name, [l, b], 0x70, 0xC5, 0x70, 0xC5));
      }
    }
    break;
  case 'UTF-16BE':
  case 'UTF-16LE': {
    const be = name === 'UTF-16BE';
    const unit = (u) => (be ? [u >> 8, u & 0xFF] : [u & 0xFF, u >> 8]);
    lines.push(qLine(name, [], 0x00, 0xFF, 0x00, 0xFF));
    for (const u of [0xD800, 0xDABC, 0xDBFF, 0xDC00, 0xDFFF, 0x0041]) {
      lines.push(qLine(name, unit(u), 0x00, 0xFF, 0x00, 0xFF));
    }
    break;
  }
  case 'gb18030':
    for (const l of leads) lines.push(pLine(name, [l]));
    for (const b1 of range(0x81, 0xFE)) {
      for (const b2 of range(0x30, 0x39)) lines.push(qLine(name, [b1, b2], 0x81, 0xFE, 0x30, 0x39));
    }
    for (const b1 of [0x81, 0x84, 0x85, 0x8F, 0x90, 0xE3, 0xE4, 0xFE]) {
      for (const b2 of [0x30, 0x39]) lines.push(qLine(name, [b1, b2], 0x78, 0xFF, 0x2C, 0x3D));
    }
    break;
  case 'Big5':
  case 'Shift_JIS':
  case 'EUC-KR':
    for (const l of leads) lines.push(pLine(name, [l]));
    break;
  case 'EUC-JP':
    for (const l of leads) lines.push(pLine(name, [l]));
    for (const b of range(0xA0, 0xFF)) lines.push(pLine(name, [0x8F, b]));
    break;
  case 'ISO-2022-JP':
    for (const prefix of [[0x1B], [0x1B, 0x24], [0x1B, 0x28], [0x1B, 0x28, 0x42], [0x1B, 0x28, 0x4A],
      [0x1B, 0x28, 0x49], [0x1B, 0x24, 0x42], [0x1B, 0x24, 0x40], [0x1B, 0x28, 0x4A, 0x1B],
      [0x1B, 0x28, 0x4A, 0x1B, 0x28], [0x1B, 0x24, 0x42, 0x1B, 0x24]]) {
      lines.push(pLine(name, prefix));
    }
    for (const l of [0x00, 0x0A, 0x1B, 0x20, 0x7F, 0x80, 0xA1, 0xFF].concat(range(0x21, 0x7E))) {
      lines.push(pLine(name, [0x1B, 0x24, 0x42, l]));
    }
    break;
  default:
    break;
  }
  return lines;
}

/// Hand-made decode cases, by encoding.
function decodeCases(name) {
  const cases = [[]];
  const esc = (s) => [...s].map((c) => c.charCodeAt(0));
  switch (name) {
  case 'UTF-8':
    cases.push([0xEF, 0xBB, 0xBF], [0xEF, 0xBB, 0xBF, 0x41], [0xC0, 0x80], [0xC1, 0xBF],
      [0xE0, 0x80, 0x80], [0xE0, 0x9F, 0xBF], [0xE0, 0xA0, 0x80], [0xED, 0xA0, 0x80],
      [0xED, 0xBF, 0xBF], [0xED, 0x9F, 0xBF], [0xF0, 0x80, 0x80, 0x80], [0xF0, 0x8F, 0xBF, 0xBF],
      [0xF0, 0x90, 0x80, 0x80], [0xF4, 0x8F, 0xBF, 0xBF], [0xF4, 0x90, 0x80, 0x80],
      [0xF5, 0x80, 0x80, 0x80], [0xF8, 0x88, 0x80, 0x80, 0x80], [0xFE], [0xFF],
      [0x61, 0x62, 0xE2, 0x82], [0xE2, 0x82, 0xAC], [0xE2, 0x82], [0xF0, 0x9F, 0x98],
      [0x80], [0xBF], [0xC2], [0xC2, 0x41], [0xE2, 0x41, 0x82], [0xF0, 0x9F, 0x41, 0x80]);
    break;
  case 'UTF-16BE':
  case 'UTF-16LE': {
    const be = name === 'UTF-16BE';
    const units = (...us) => us.flatMap((u) => (be ? [u >> 8, u & 0xFF] : [u & 0xFF, u >> 8]));
    cases.push(units(0xFEFF), units(0xFFFE), units(0xFEFF, 0x41), [0x41], units(0x41).concat([0x42]),
      units(0xD83D, 0xDE00), units(0xD83D), units(0xDE00), units(0xDE00, 0xD83D),
      units(0xD83D, 0x41), units(0xD83D, 0xD83D, 0xDE00), units(0xDBFF, 0xDFFF),
      units(0xD800, 0xDC00, 0xD800), units(0xD83D).concat([0x00]), units(0x0A, 0x0D, 0xFFFF));
    break;
  }
  case 'ISO-2022-JP':
    for (const s of ['\x1b$B', '\x1b$B\x1b(B', '\x1b(B\x1b(B', '\x1b(Ba\x1b(Bb', '\x1b(J\\~',
      '\x1b(I!_\x1b(Ba', '\x1b(I\x20', '\x1b(I`', '\x1b$B0!', '\x1b$B0!\x1b(Ba', '\x1b$B0',
      '\x1b$B0\x1b(B', '\x1b$@0!\x1b(J\\', '\x1b$A', '\x1b(C', '\x1b', '\x1b$', '\x1b(',
      'a\x0eb', 'a\x0fb', '\x1b(J\x0e', '\x1b$B\n', '\x1b$B0!\n', '\x1b$B$"$$\x1b(B\r\n',
      '\x1b$Btu\x1b(B', '\x1b$B\x7f\x7f\x1b(B', '\x1b(J\x1b$B', '\x1b(Ja\x1b$B0!\x1b(B',
      'abc\x1b(B', '\x1b(B', '\x1b$B\x1b(I', '\x1b(I\x1b(J', 'plain text', 'a\x80b']) {
      cases.push(esc(s));
    }
    break;
  case 'gb18030':
  case 'GBK':
    cases.push([0x80], [0xFF], [0x81], [0x81, 0x30], [0x81, 0x30, 0x81], [0x81, 0x30, 0x81, 0x30],
      [0x81, 0x35, 0xF4, 0x37], [0x84, 0x31, 0xA4, 0x39], [0x84, 0x31, 0xA5, 0x30],
      [0x8F, 0x39, 0xFE, 0x39], [0x90, 0x30, 0x81, 0x30], [0xE3, 0x32, 0x9A, 0x35],
      [0xE3, 0x32, 0x9A, 0x36], [0xFE, 0x39, 0xFE, 0x39], [0xA8, 0xBC], [0xA6, 0xD9], [0xFE, 0x51],
      [0x81, 0x30, 0x7F], [0x81, 0x30, 0x81, 0x41], [0x81, 0x7F], [0x81, 0x41, 0x42],
      [0x81, 0x30, 0xFF, 0x30]);
    break;
  case 'Big5':
    cases.push([0x88, 0x62], [0x88, 0x64], [0x88, 0xA3], [0x88, 0xA5], [0x87, 0x40], [0xA1, 0x40],
      [0xA1, 0x7F], [0xA1, 0xA0], [0xF9, 0xF9], [0xFE, 0xFE], [0x80], [0xFF], [0xA4, 0x40, 0xA4],
      [0xA4, 0x41], [0xC6, 0xA1], [0xA4, 0x0A]);
    break;
  case 'EUC-JP':
    cases.push([0x8E, 0xA1], [0x8E, 0xDF], [0x8E, 0xE0], [0x8E, 0x41], [0x8F, 0xA2, 0xAF],
      [0x8F, 0xA2], [0x8F, 0x41], [0x8F, 0xA2, 0x41], [0xA4, 0xA2], [0xA4], [0xA4, 0x41],
      [0xFE, 0xFE], [0xA1, 0xDD], [0x5C, 0x7E], [0x80], [0xA0], [0xFF]);
    break;
  case 'Shift_JIS':
    cases.push([0x80], [0xA0], [0xA1], [0xDF], [0xFD], [0x81, 0x40], [0x81, 0x7F], [0x81, 0x80],
      [0x87, 0x40], [0xED, 0x40], [0xF0, 0x40], [0xF9, 0xFC], [0xFA, 0x40], [0xFC, 0x4B],
      [0x82, 0xA0], [0x82], [0x82, 0x0A], [0x5C, 0x7E]);
    break;
  case 'EUC-KR':
    cases.push([0x81, 0x41], [0x81, 0x40], [0xB0, 0xA1], [0xC9, 0xA1], [0xFE, 0xFE], [0xFD, 0xFE],
      [0xA1, 0x7F], [0x80], [0xFF], [0xB0]);
    break;
  default:
    break;
  }
  return cases;
}

/// Hand-made encode cases, by encoding.
function encodeCases(name) {
  const texts = [];
  if (name === 'ISO-2022-JP') {
    texts.push('a¥b‾c漢d', '¥漢¥', '漢\x1b', '\x1b', '‾\x0e', '漢\x0f字', '｡ﾊﾝ', '漢ｶ字', '漢😀',
      '¥😀a', '¥\\~', '−', '漢a¥‾b\n', '漢', '¥', '\u3000\u2212\uff0d', '漢\u00e9字', 'a\u00e9b');
  }
  return texts;
}

function randomBytes(rand, name, count) {
  const cases = [];
  const alphabet = {
    'ISO-2022-JP': [0x1B, 0x24, 0x28, 0x40, 0x42, 0x49, 0x4A, 0x0E, 0x0F, 0x21, 0x30, 0x5C, 0x5F,
      0x60, 0x7E, 0x7F, 0x0A, 0x41, 0x80],
  }[name];
  for (let i = 0; i < count; ++i) {
    const len = 1 + Math.floor(rand() * 10);
    const bytes = [];
    for (let k = 0; k < len; ++k) {
      const r = rand();
      if (alphabet) bytes.push(alphabet[Math.floor(rand() * alphabet.length)]);
      else if (r < 0.2) bytes.push(Math.floor(rand() * 0x80));
      else bytes.push(0x80 + Math.floor(rand() * 0x80));
    }
    cases.push(bytes);
  }
  return cases;
}

function generate(outDir) {
  fs.mkdirSync(outDir, {recursive: true});
  let total = 0;
  const labelLines = [];
  for (const enc of ENCODINGS) {
    for (const label of enc.labels) labelLines.push(`${label} ${ref.internals.getEncoding(label).name}`);
  }
  fs.writeFileSync(path.join(outDir, 'labels.txt'),
    '# Every label and the canonical name of its encoding, from Debian\'s libjs-text-encoding.\n' +
    '# Generated by make_expected.js; do not edit.\n' + labelLines.join('\n') + '\n');

  for (const enc of ENCODINGS) {
    const name = enc.name;
    const started = Date.now();
    const rand = rng(seedOf(name));
    const lines = [];
    const sweep = encodeSweep(name);
    const mappable = sweep.mappable;
    const pick = () => (mappable.length ? mappable[Math.floor(rand() * mappable.length)] : 0x41);

    // Decoding: hand-made cases, valid texts, their truncations, random bytes.
    const decodeInputs = decodeCases(name);
    const valid = [];
    for (const s of SAMPLES) {
      const cps = codePointsOf(s).filter((cp) => !encodeHtml(name, [cp]).unmappable);
      valid.push(encodeHtml(name, cps).bytes);
    }
    for (let i = 0; i < 30; ++i) {
      const cps = range(1, 1 + Math.floor(rand() * 16)).map(() => (rand() < 0.25 ? 0x20 + Math.floor(rand() * 0x5F) : pick()));
      valid.push(encodeHtml(name, cps).bytes);
    }
    decodeInputs.push(...valid);
    for (const bytes of valid.slice(0, SAMPLES.length)) {
      for (const cut of [1, 2, 3]) if (bytes.length > cut) decodeInputs.push(bytes.slice(0, bytes.length - cut));
    }
    decodeInputs.push(...randomBytes(rand, name, name.startsWith('UTF-16') ? 150 : 250));
    for (const bytes of decodeInputs) lines.push(`D ${bytesText(bytes)} ${textText(decode(name, bytes))}`);

    // Encoding: samples, special code points alone and in context, random mixes.
    const encodeInputs = SAMPLES.map(codePointsOf);
    for (const cp of SPECIAL) encodeInputs.push([cp], [0x61, cp, 0x62], [cp, cp]);
    encodeInputs.push(...encodeCases(name).map(codePointsOf));
    const pool = SPECIAL.concat(codePointsOf(SAMPLES.join('')));
    for (let i = 0; i < 80; ++i) {
      const cps = range(1, 1 + Math.floor(rand() * 12)).map(() => {
        const r = rand();
        if (r < 0.4) return pick();
        if (r < 0.7) return pool[Math.floor(rand() * pool.length)];
        if (r < 0.85) return Math.floor(rand() * 0x80);
        const cp = Math.floor(rand() * 0x110000);
        return isSurrogate(cp) ? 0xFFFD : cp;
      });
      encodeInputs.push(cps);
    }
    for (const cps of encodeInputs) {
      const r = encodeHtml(name, cps);
      lines.push(`E ${textText(String.fromCodePoint(...cps))} ${bytesText(r.bytes)} ${r.unmappable ? 'U' : '-'}`);
    }

    lines.push(...decodeSweeps(name));
    lines.push(...sweep.lines);
    const size = writeExpected(outDir, enc, lines);
    total += size;
    console.log(`${name}: ${lines.length} lines, ${size} bytes, ${Date.now() - started} ms`);
  }
  console.log(`total ${total} bytes`);
}

if (args[0] === '--dump') {
  const [, name, first, last] = args;
  for (let cp = parseInt(first, 16); cp <= parseInt(last, 16); ++cp) {
    if (isSurrogate(cp)) continue;
    const r = encodeHtml(name, [cp]);
    console.log(`${cp.toString(16)} ${bytesText(r.bytes)} ${r.unmappable ? 'U' : '-'}`);
  }
} else {
  generate(path.join(__dirname, 'expected'));
}
