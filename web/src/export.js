// Exports: the note as one whole HTML document (export.render), and rich text and Word documents
// written from such a document (export.rtf, with its pictures as files of a package when asked,
// and export.docx). Loaded on the
// first export; the page hands in its renderer, its sanitiser and what draws formulas and
// diagrams, so this module carries none of them.
import * as docx from 'docx';
import { properties } from './themes.js';
import { t } from './strings.js';

const GENERATOR = '<meta name="generator" content="Tovra">';

const escapeHtml = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

// The styles of an exported page; the theme's custom properties fill them in.
const BASE_CSS = `
html { background: var(--tovra-page, #fff); color: var(--tovra-ink, #1d1d1f); }
body { margin: 0; font: var(--tovra-theme-size, 16px)/var(--tovra-theme-line-height, 1.6) var(--tovra-theme-font, system-ui, sans-serif); }
main { max-width: 46em; margin: 0 auto; padding: 2em 1.5em 4em; }
h1, h2, h3, h4, h5, h6 { font-family: var(--tovra-heading-font, inherit); line-height: 1.25; margin: 1.4em 0 0.5em; }
h1 { color: var(--tovra-h1-ink, inherit); text-align: var(--tovra-h1-align, left); border-bottom: var(--tovra-h1-border, none); }
h2 { color: var(--tovra-h2-ink, inherit); text-align: var(--tovra-h2-align, left); border-bottom: var(--tovra-h2-border, none); }
h3 { color: var(--tovra-h3-ink, inherit); text-align: var(--tovra-h3-align, left); }
h4 { color: var(--tovra-h4-ink, inherit); }
h5 { color: var(--tovra-h5-ink, inherit); }
h6 { color: var(--tovra-h6-ink, inherit); }
p { margin: 0 0 1em; text-indent: var(--tovra-indent, 0); }
a { color: var(--tovra-accent, #0a64d8); text-decoration: var(--tovra-link-underline, underline); }
code, pre { font-family: var(--tovra-mono, ui-monospace, monospace); font-size: 0.9em; }
code { background: var(--tovra-faint, rgba(0,0,0,0.05)); color: var(--tovra-code-ink, inherit); padding: 0.1em 0.3em; border-radius: 3px; }
pre { background: var(--tovra-faint, rgba(0,0,0,0.05)); padding: 0.8em 1em; overflow-x: auto; border-radius: 4px; }
pre code { background: none; padding: 0; }
blockquote { margin: 0 0 1em; padding: 0 1em; color: var(--tovra-quote-ink, inherit); border-left: 3px solid var(--tovra-quote-border, #ccc); }
table { border-collapse: collapse; margin: 0 0 1em; }
th, td { border: 1px solid var(--tovra-rule, #ccc); padding: 0.3em 0.6em; }
img { max-width: 100%; }
hr { border: none; border-top: 1px solid var(--tovra-rule, #ccc); }
nav.tovra-outline { position: fixed; top: 0; left: 0; bottom: 0; width: 15em; overflow: auto; padding: 1.5em 1em; border-right: 1px solid var(--tovra-rule, #ddd); font-size: 0.9em; }
nav.tovra-outline ul { list-style: none; margin: 0; padding: 0; }
nav.tovra-outline a { text-decoration: none; color: inherit; }
body.with-outline main { margin-left: 17em; }
`;

const slug = (text) => text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s-]/gu, '').replace(/\s+/g, '-') || 'section';

// Paper: the text runs the page's width between the margins the print system sets, code wraps,
// and with `breakTopHeadings` each top-level heading but the first starts a page.
function printCss(p) {
  const width = Number.isFinite(p.pageWidth) && p.pageWidth > 0 ? `${p.pageWidth}px` : 'none';
  return `main { max-width: ${width}; margin: 0; padding: 0; }
pre, code { white-space: pre-wrap; overflow-wrap: anywhere; }
h1, h2, h3, h4, h5, h6 { break-after: avoid; }
tr, img { break-inside: avoid; }
a.tovra-marker { display: inline-block; width: 0; height: 0; vertical-align: top; }
tr > :first-child { position: relative; }
tr > :first-child > a.tovra-marker { position: absolute; left: 0; }
tr > :first-child > a.tovra-row { top: 0; }
tr > :first-child > a.tovra-rowend { bottom: 0; }
a.tovra-probe { position: absolute; left: 0; top: 0; }
a.tovra-check { width: 1px; height: 4px; }
a.tovra-check-end { vertical-align: bottom; }
${p.breakTopHeadings === true ? 'main > h1:not(:first-child) { break-before: page; }\n' : ''}`;
}

// Paper: empty marker links tell the printer where each heading, the content after it and each
// table row landed. Heading n is the nth heading record; table rows count from 0 below the
// header row, which is row -1.
function addMarkers(root) {
  const marker = (href, kind = '') => {
    const a = document.createElement('a');
    a.className = `tovra-marker${kind ? ` ${kind}` : ''}`;
    a.setAttribute('href', href);
    a.setAttribute('aria-hidden', 'true');
    a.tabIndex = -1;
    return a;
  };
  [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')].forEach((heading, n) => {
    heading.prepend(marker(`tovra-heading:${n}`));
    const next = heading.nextElementSibling;
    const start = next?.matches('table') ? next.querySelector('th, td')
      : next?.matches('ul, ol, dl') ? next.querySelector('li, dt, dd') : next;
    start?.prepend(marker(`tovra-next:${n}`));
  });
  [...root.querySelectorAll('table')].forEach((table, t) => {
    const head = table.tHead?.rows[0];
    const rows = [...table.rows].filter((row) => row.parentElement !== table.tHead);
    const mark = (row, r) => {
      const cell = row.cells[0];
      if (!cell) return;
      cell.prepend(marker(`tovra-row:${t}:${r}`, 'tovra-row'), marker(`tovra-rowend:${t}:${r}`, 'tovra-rowend'));
    };
    if (head) mark(head, -1);
    rows.forEach(mark);
  });
}

// Paper, for the page check: a probe over the printable area of the first page, and a checkpoint
// at the top and at the bottom of each picture (addCheckpoints, which answers each picture's
// kind, in order).
// The probe stands outside the text, whose first child may be a heading styles look for. A few
// pixels short of the page's height: one reaching its bottom adds a blank page. None without
// the page's size.
function probe(p) {
  const size = (value) => (Number.isFinite(value) && value > 8 ? value - 4 : null);
  const width = size(p.pageWidth);
  const height = size(p.pageHeight);
  if (width === null || height === null) return '';
  return `<a class="tovra-marker tovra-probe" href="tovra-page:" aria-hidden="true" tabindex="-1" style="width:${width}px;height:${height}px"></a>\n`;
}

function addCheckpoints(root) {
  const check = (name, end) => {
    const a = document.createElement('a');
    a.className = `tovra-marker tovra-check${end ? ' tovra-check-end' : ''}`;
    a.setAttribute('href', `tovra-check:${name}`);
    a.setAttribute('aria-hidden', 'true');
    a.tabIndex = -1;
    return a;
  };
  const pictures = [...root.querySelectorAll('img, .diagram > svg')];
  pictures.forEach((picture, i) => {
    // A link in a link would end the outer one when the page is read back.
    const outer = picture.closest('a') ?? picture;
    outer.before(check(`picture:${i}`, false));
    outer.after(check(`picture:${i}:end`, true));
  });
  return pictures.map((picture) => (picture.localName === 'img' ? 'image' : 'diagram'));
}

// Where each picture of the text is, in the order the HTML has them: {line (from 1), column (in
// UTF-16 units), match}; line 0 where the text's pictures and the HTML's do not pair up.
export function picturePlaces(markdown, tokens, kinds, drawn) {
  const lines = markdown.split('\n');
  const places = [];
  const at = (line, column, match) => ({ line: line + 1, column, match });
  const search = (first, last, cursor, pattern) => {
    for (let line = Math.max(first, cursor.line); line < last && line < lines.length; line++) {
      pattern.lastIndex = line === cursor.line ? cursor.column : 0;
      const found = pattern.exec(lines[line]);
      if (found) {
        cursor.line = line;
        cursor.column = found.index + found[0].length;
        return at(line, found.index, found[0]);
      }
    }
    return null;
  };
  const IMAGE = /!\[\[[^\]\n]*\]\]|!\[[^\]\n]*\]\([^)\n]*\)|!\[/g;
  const TAG = /<img\b[^>\n]*>?/gi;
  let diagram = 0;
  // A table cell's text has no lines of its own: it is searched on from its row's.
  let first = 0;
  let last = 0;
  let cursor = { line: 0, column: 0 };
  for (const token of tokens) {
    if (token.map) {
      [first, last] = token.map;
      cursor = { line: first, column: 0 };
    }
    if (token.type === 'inline') {
      for (const child of token.children ?? []) {
        if (child.type === 'image' || (child.type === 'wiki_link' && child.meta?.pictured)) places.push(search(first, last, cursor, IMAGE) ?? at(first, 0, ''));
        else if (child.type === 'html_inline') {
          for (const _ of child.content.match(/<img\b/gi) ?? []) places.push(search(first, last, cursor, TAG) ?? at(first, 0, ''));
        }
      }
    } else if (token.type === 'html_block') {
      for (const _ of token.content.match(/<img\b/gi) ?? []) places.push(search(first, last, cursor, TAG) ?? at(first, 0, ''));
    } else if (token.type === 'fence' && token.info.trim().split(/\s+/)[0].toLowerCase() === 'mermaid' && drawn.length > diagram) {
      if (drawn[diagram++]) places.push({ ...at(first, 0, lines[first] ?? ''), diagram: true });
    }
  }
  const paired = places.length === kinds.length && places.every((place, i) => (place.diagram === true) === (kinds[i] === 'diagram'));
  return kinds.map((_, i) => {
    const place = paired ? places[i] : null;
    return place ? { line: place.line, column: place.column, match: place.match } : { line: 0, column: 0, match: '' };
  });
}

/// The page check, run in the printed page on the printer's report {mark: {width, height, top,
/// pageHeight}, at: {name: {page, y}}, scale}: an issue for each picture a page break cuts.
/// `data` has the pictures' places and the texts.
export function pageCheck(data) {
  return (report) => {
    const room = report.mark.height;
    const issues = [];
    data.places.forEach((place, i) => {
      const start = report.at[`picture:${i}`];
      const end = report.at[`picture:${i}:end`];
      if (!start || !end || end.page <= start.page) return;
      // Each page boundary crossed adds a whole printable area.
      const height = (end.page - start.page) * room + (start.y - end.y);
      const tall = height > room;
      issues.push({
        code: tall ? 'pictureTall' : 'pictureCut',
        title: tall ? data.texts.tall : data.texts.cut,
        detail: tall ? data.texts.tallDetail : data.texts.cutDetail,
        page: start.page,
        y: start.y,
        line: place.line,
        column: place.column,
        match: place.match,
      });
    });
    return issues;
  };
}

// The check as the text of one function the printer calls with its report.
function checkScript(places) {
  const texts = {
    cut: t('exportPictureCut'), cutDetail: t('exportPictureCutDetail'),
    tall: t('exportPictureTall'), tallDetail: t('exportPictureTallDetail'),
  };
  return `(${pageCheck.toString()})(${JSON.stringify({ places, texts })})`;
}

// Run in the laid-out page before printing: what is wider than the text shrinks to fit it.
const FIT_SCRIPT = `(() => {
  const main = document.querySelector('main');
  if (!main) return;
  const room = main.clientWidth;
  for (const wide of main.querySelectorAll('table, pre, img, svg, .diagram')) {
    const width = wide.scrollWidth;
    if (room > 0 && width > room) wide.style.zoom = String(room / width);
  }
})();`;

/// `markdown` without its front matter: its lines left blank, so that lines keep their numbers.
/// The front matter is a block between a first line "---" and the next "---" or "..." line; its
/// values reach the export as its title and its fields, never as text.
export function withoutFrontMatter(markdown) {
  const lines = markdown.split('\n');
  if ((lines[0] ?? '').trimEnd() !== '---') return markdown;
  const end = lines.findIndex((line, i) => i > 0 && /^(---|\.\.\.)\s*$/.test(line));
  if (end < 0) return markdown;
  return '\n'.repeat(end + 1) + lines.slice(end + 1).join('\n');
}

const NOTE = /\.(md|markdown|mdown|mkd|mkdn|mdwn|mdtxt|text|txt)$/i;
const PICTURE = /\.(png|jpe?g|gif|webp|svg|bmp|avif|tiff?|ico|heic)$/i;

/// The markup of a wiki link in an export whose notes are written with the extension `ext`
/// (none: no links at all), given `ref`, the address the application resolved its name to (none
/// when it names no file). A note becomes a link to the file its export would be; a picture
/// embedded becomes the picture; anything else is its text.
export function wikiMarkup(link, ref, ext) {
  const text = link.label ?? (link.name && link.fragment ? `${link.name} > ${link.fragment}` : link.name || link.fragment);
  const shown = escapeHtml(text);
  if (!ext) return shown;
  if (!link.name) return `<a href="#${escapeHtml(slug(link.fragment))}">${shown}</a>`;
  // Only a file beside the note's own folder goes along with its export.
  if (typeof ref !== 'string' || !ref || /^[a-z][a-z0-9+.-]*:/i.test(ref) || ref.startsWith('/')) return shown;
  if (link.embed && PICTURE.test(ref)) return `<img src="${escapeHtml(ref)}" alt="${escapeHtml(link.name)}">`;
  if (!NOTE.test(ref)) return `<a href="${escapeHtml(ref)}">${shown}</a>`;
  const fragment = ext === 'html' && link.fragment ? `#${slug(link.fragment)}` : '';
  return `<a href="${escapeHtml(ref.replace(NOTE, `.${ext}`))}${escapeHtml(fragment)}">${shown}</a>`;
}

// The wiki links' markup, with the names resolved by the application in one request.
async function wikiParts(wikis, p, page) {
  if (!wikis.length) return [];
  const ext = typeof p.links === 'string' && /^[a-z]+$/.test(p.links) ? p.links : null;
  const names = [...new Set(wikis.map((link) => link.name).filter(Boolean))];
  let refs = {};
  if (ext && names.length && page.resolveWikis) {
    try {
      refs = (await page.resolveWikis(names)) ?? {};
    } catch {
      refs = {};
    }
  }
  return wikis.map((link) => {
    const markup = wikiMarkup(link, link.name ? refs[link.name] : null, ext);
    link.pictured = markup.startsWith('<img');
    return markup;
  });
}

const diagramSource = (src) => `<pre><code class="language-mermaid">${escapeHtml(src)}</code></pre>`;

/// The HTML document of `markdown` for `p` {title, plain, sidebar, theme?, print?, pageWidth?,
/// breakTopHeadings?, outline?, check?, pageHeight?, links?}: {html, headings}, for print a `fit`
/// script, and with `check` too the page check's script. `links` is the extension the notes that
/// wiki links name are exported with; without it they are their text.
/// `page` holds {render, sanitizeHtml, sanitizeSvg, flags, math, drawings, themes, resolveWikis?}.
export async function renderDocument(markdown, p, page) {
  const rendered = page.render.renderMarkdown(withoutFrontMatter(markdown), page.flags);
  const formulas = await Promise.all(rendered.formulas.map(async ({ tex, display }) => {
    try {
      const result = page.math ? await page.math.typeset(tex, display, 'mathml') : null;
      return typeof result?.mathml === 'string' && !result.error ? result.mathml : null;
    } catch {
      return null;
    }
  }));
  const diagrams = await Promise.all(rendered.diagrams.map(async (src) => {
    try {
      const result = page.drawings ? await page.drawings.render(src, false) : null;
      return typeof result?.svg === 'string' ? result.svg : null;
    } catch {
      return null;
    }
  }));
  const wikis = await wikiParts(rendered.wikis ?? [], p, page);
  // A drawing keeps its own style sheet, which the document's sanitising would take: it goes in
  // after, sanitised as a drawing.
  const places = diagrams.map((svg, i) => (svg === null ? null : `<div class="diagram" data-tovra-diagram="${i}"></div>`));
  const body = document.createElement('template');
  body.innerHTML = page.sanitizeHtml(page.render.fill(rendered.html, rendered, { formulas, diagrams: places, wikis }));
  for (const place of body.content.querySelectorAll('div.diagram[data-tovra-diagram]')) {
    const index = Number(place.getAttribute('data-tovra-diagram'));
    place.removeAttribute('data-tovra-diagram');
    const svg = page.sanitizeSvg ? page.sanitizeSvg(diagrams[index] ?? '') : null;
    if (svg) {
      place.replaceChildren(document.importNode(svg, true));
    } else {
      diagrams[index] = null;
      place.outerHTML = diagramSource(rendered.diagrams[index] ?? '');
    }
  }

  // Every heading gets an address of its own, for the outline and for links into the file.
  const headings = [];
  const used = new Set();
  for (const heading of body.content.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    const text = heading.textContent.trim();
    let id = slug(text);
    for (let n = 2; used.has(id); n++) id = `${slug(text)}-${n}`;
    used.add(id);
    heading.id = id;
    headings.push({ level: Number(heading.localName[1]), text, id });
  }
  const outline = p.sidebar && !p.print && headings.length
    ? `<nav class="tovra-outline"><ul>${headings.map((h) => `<li style="margin-left:${(h.level - 1) * 0.8}em"><a href="#${escapeHtml(h.id)}">${escapeHtml(h.text)}</a></li>`).join('')}</ul></nav>\n`
    : '';
  const print = p.print === true;
  if (print) addMarkers(body.content);
  const check = print && p.check === true
    ? checkScript(picturePlaces(markdown, rendered.tokens ?? [], addCheckpoints(body.content), diagrams.map((d) => d !== null)))
    : null;
  const styles = p.plain ? '' : `<style>\n${themeVariables(p.theme, page.themes)}${BASE_CSS}${print ? printCss(p) : ''}</style>\n`;
  const html = `<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n${GENERATOR}\n`
    + '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
    + `<title>${escapeHtml(typeof p.title === 'string' ? p.title : '')}</title>\n${styles}</head>\n`
    + `<body${outline ? ' class="with-outline"' : ''}>\n${outline}${check ? probe(p) : ''}<main>\n${body.innerHTML}\n</main>\n</body>\n</html>\n`;
  if (!print) return { html, headings };
  return check ? { html, headings, fit: FIT_SCRIPT, check } : { html, headings, fit: FIT_SCRIPT };
}

// The named theme's custom properties, else those of the theme shown in the light appearance.
function themeVariables(id, themes) {
  const theme = (typeof id === 'string' && id ? themes?.store.find(id) : null) ?? themes?.shown?.light ?? themes?.store.find('system');
  if (!theme) return '';
  const props = properties(theme, false);
  return `:root {\n${Object.entries(props).map(([k, v]) => `  ${k}: ${v};`).join('\n')}\n}\n`;
}

// Word and rich text hold no SVG: each diagram becomes a PNG of it as drawn, at twice its size
// for sharpness, with its size in CSS pixels as the picture's width and height. A diagram that
// does not draw stays out, as before.
const DIAGRAM_SCALE = 2;

async function diagramPicture(svg) {
  const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  const width = box.length === 4 && box[2] > 0 ? box[2] : parseFloat(svg.getAttribute('width'));
  const height = box.length === 4 && box[3] > 0 ? box[3] : parseFloat(svg.getAttribute('height'));
  if (!(width > 0) || !(height > 0)) return null;
  const copy = svg.cloneNode(true);
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(height));
  copy.removeAttribute('style');
  const image = new Image();
  image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(copy))}`;
  try {
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(width * DIAGRAM_SCALE);
    canvas.height = Math.ceil(height * DIAGRAM_SCALE);
    const context = canvas.getContext('2d');
    // Readers show a clear picture over their own background, which may be dark.
    context.fillStyle = '#fff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return { src: canvas.toDataURL('image/png'), width: Math.round(width), height: Math.round(height) };
  } catch {
    return null;
  }
}

/// Replaces each diagram's drawing under `root` by a PNG picture of it.
export async function diagramsAsPictures(root) {
  const drawings = [...root.querySelectorAll('.diagram > svg')];
  await Promise.all(drawings.map(async (svg) => {
    const picture = await diagramPicture(svg);
    if (!picture) return;
    const img = svg.ownerDocument.createElement('img');
    img.setAttribute('src', picture.src);
    img.setAttribute('width', String(picture.width));
    img.setAttribute('height', String(picture.height));
    img.setAttribute('alt', '');
    svg.replaceWith(img);
  }));
}

// The size a picture is shown at: its width and height attributes when it has both, else its
// pixels.
function shownSize(img, pixels) {
  const width = Number(img.getAttribute?.('width'));
  const height = Number(img.getAttribute?.('height'));
  return width > 0 && height > 0 ? { width, height } : pixels;
}

// Rich text.

const TWIPS_PER_POINT = 20;
const HEADING_SIZES = [48, 40, 32, 28, 24, 22]; // half-points

function rtfText(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x5c || c === 0x7b || c === 0x7d) out += `\\${text[i]}`;
    else if (c === 0x0a) out += ' ';
    else if (c === 0x09) out += '\\tab ';
    else if (c < 0x20) continue;
    else if (c < 0x80) out += text[i];
    else out += `\\u${c > 0x7fff ? c - 0x10000 : c}?`;
  }
  return out;
}

const HEX = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));
// The hexadecimal digits of Base64 data, without going through a byte array.
function hexOfBase64(base64) {
  const binary = atob(base64);
  const parts = new Array(binary.length);
  for (let i = 0; i < binary.length; i++) parts[i] = HEX[binary.charCodeAt(i)];
  return parts.join('');
}

// The pixel size of an image address; null when it does not load.
function imageSize(src) {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => resolve(null);
    image.src = src;
  });
}

const EXTENSIONS = { 'image/png': 'png', 'image/jpeg': 'jpeg', 'image/gif': 'gif', 'image/webp': 'webp', 'image/svg+xml': 'svg', 'image/bmp': 'bmp', 'image/tiff': 'tiff' };

class RtfWriter {
  constructor(paper, pictures) {
    this.paper = paper && typeof paper === 'object' ? paper : {};
    // For a package: the pictures become files and the text refers to them by name.
    this.pictures = pictures;
    this.files = [];
    this.sizes = new Map();
  }

  async prepare(root) {
    await Promise.all([...root.querySelectorAll('img')].map(async (img) => {
      const src = img.getAttribute('src') ?? '';
      if (src.startsWith('data:') && !this.sizes.has(src)) this.sizes.set(src, await imageSize(src));
    }));
  }

  document(root) {
    const twips = (key, fallback) => Math.round((Number.isFinite(this.paper[key]) ? this.paper[key] : fallback) * TWIPS_PER_POINT);
    const head = '{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0'
      + '{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier;}}'
      + '{\\colortbl;\\red10\\green100\\blue216;\\red128\\green128\\blue128;}'
      + `\\paperw${twips('width', 612)}\\paperh${twips('height', 792)}`
      + `\\margl${twips('left', 72)}\\margr${twips('right', 72)}\\margt${twips('top', 72)}\\margb${twips('bottom', 72)}\n`;
    return `${head}${this.blocks(root, { indent: 0 })}}`;
  }

  blocks(parent, context) {
    let out = '';
    let loose = '';
    const flush = () => {
      if (loose.trim()) out += `\\pard\\li${context.indent}\\sa120 ${loose}\\par\n`;
      loose = '';
    };
    for (const node of parent.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) {
        loose += rtfText(node.textContent);
        continue;
      }
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const name = node.localName;
      if (/^h[1-6]$/.test(name)) {
        flush();
        const level = Number(name[1]);
        out += `\\pard\\li${context.indent}\\sb240\\sa120\\outlinelevel${level - 1}\\keepn{\\b\\fs${HEADING_SIZES[level - 1]} ${this.inline(node)}}\\par\n`;
      } else if (name === 'p') {
        flush();
        out += `\\pard\\li${context.indent}\\sa120 ${this.inline(node)}\\par\n`;
      } else if (name === 'ul' || name === 'ol') {
        flush();
        out += this.list(node, context);
      } else if (name === 'pre') {
        flush();
        const lines = node.textContent.replace(/\n$/, '').split('\n').map(rtfText).join('\\line ');
        out += `\\pard\\li${context.indent}\\sa120{\\f1\\fs20 ${lines}}\\par\n`;
      } else if (name === 'blockquote') {
        flush();
        out += this.blocks(node, { ...context, indent: context.indent + 720 });
      } else if (name === 'table') {
        flush();
        out += this.table(node, context);
      } else if (name === 'hr') {
        flush();
        out += `\\pard\\li${context.indent}\\brdrb\\brdrs\\brdrw10\\brsp20\\sa120\\par\n`;
      } else if (['div', 'section', 'article', 'main', 'details', 'figure', 'dl', 'dd', 'dt', 'thead', 'tbody'].includes(name)) {
        flush();
        out += this.blocks(node, context);
      } else {
        loose += this.inlineNode(node);
      }
    }
    flush();
    return out;
  }

  list(node, context) {
    let out = '';
    let number = Number(node.getAttribute('start')) || 1;
    const indent = context.indent + 720;
    for (const item of node.children) {
      if (item.localName !== 'li') continue;
      const marker = node.localName === 'ol' ? `${number++}.` : '\\bullet';
      const inner = document.createElement('div');
      let lead = '';
      const rest = [];
      for (const child of item.childNodes) {
        if (rest.length || (child.nodeType === Node.ELEMENT_NODE && ['ul', 'ol', 'pre', 'blockquote', 'table'].includes(child.localName))) rest.push(child);
        else if (child.nodeType === Node.ELEMENT_NODE && child.localName === 'p' && !lead.trim()) lead = this.inline(child);
        else if (child.nodeType === Node.ELEMENT_NODE && child.localName === 'p') rest.push(child);
        else lead += child.nodeType === Node.TEXT_NODE ? rtfText(child.textContent) : this.inlineNode(child);
      }
      out += `\\pard\\li${indent}\\fi-360\\sa60 ${marker}\\tab ${lead.trim()}\\par\n`;
      for (const child of rest) inner.appendChild(child.cloneNode(true));
      out += this.blocks(inner, { ...context, indent });
    }
    return out;
  }

  table(node, context) {
    const rows = [...node.querySelectorAll('tr')];
    const columns = Math.max(1, ...rows.map((row) => row.children.length));
    const usable = (Number.isFinite(this.paper.width) ? this.paper.width - (this.paper.left ?? 72) - (this.paper.right ?? 72) : 468) * TWIPS_PER_POINT - context.indent;
    const width = Math.max(600, Math.floor(usable / columns));
    let out = '';
    for (const row of rows) {
      let cells = `\\trowd\\trgaph108\\trleft${context.indent}`;
      for (let i = 1; i <= columns; i++) cells += `\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx${context.indent + width * i}`;
      out += `${cells}\n`;
      const all = [...row.children];
      for (let i = 0; i < columns; i++) {
        const cell = all[i];
        const text = cell ? this.inline(cell) : '';
        out += `\\pard\\intbl ${cell?.localName === 'th' ? `{\\b ${text}}` : text}\\cell\n`;
      }
      out += '\\row\n';
    }
    return `${out}\\pard\\par\n`;
  }

  inline(node) {
    let out = '';
    for (const child of node.childNodes) out += child.nodeType === Node.TEXT_NODE ? rtfText(child.textContent) : this.inlineNode(child);
    return out;
  }

  inlineNode(node) {
    if (node.nodeType === Node.TEXT_NODE) return rtfText(node.textContent);
    if (node.nodeType !== Node.ELEMENT_NODE) return '';
    const inner = () => this.inline(node);
    switch (node.localName) {
      case 'strong': case 'b': return `{\\b ${inner()}}`;
      case 'em': case 'i': return `{\\i ${inner()}}`;
      case 'del': case 's': return `{\\strike ${inner()}}`;
      case 'u': return `{\\ul ${inner()}}`;
      case 'sup': return `{\\super ${inner()}}`;
      case 'sub': return `{\\sub ${inner()}}`;
      case 'code': return `{\\f1 ${inner()}}`;
      case 'br': return '\\line ';
      case 'a': {
        const href = node.getAttribute('href');
        if (!href) return inner();
        return `{\\field{\\*\\fldinst{HYPERLINK "${rtfText(href).replace(/"/g, '%22')}"}}{\\fldrslt{\\ul\\cf1 ${inner()}}}}`;
      }
      case 'img': return this.picture(node);
      case 'math': {
        const tex = node.querySelector('annotation[encoding="application/x-tex"]');
        return rtfText(tex ? tex.textContent : node.textContent);
      }
      case 'svg': return '';
      default: return inner();
    }
  }

  picture(img) {
    const src = img.getAttribute('src') ?? '';
    const alt = rtfText(img.getAttribute('alt') ?? '');
    const match = /^data:([^;,]+);base64,(.*)$/s.exec(src);
    const size = this.sizes.get(src);
    if (!match || !size) return alt;
    const [, type, data] = match;
    // Pixels at 72 per inch, scaled down to the width of the text.
    const shown = shownSize(img, size);
    const maxWidth = ((this.paper.width ?? 612) - (this.paper.left ?? 72) - (this.paper.right ?? 72)) * TWIPS_PER_POINT;
    const scale = Math.min(1, maxWidth / (shown.width * TWIPS_PER_POINT));
    const goalW = Math.round(shown.width * TWIPS_PER_POINT * scale);
    const goalH = Math.round(shown.height * TWIPS_PER_POINT * scale);
    if (this.pictures) {
      const name = `image${this.files.length + 1}.${EXTENSIONS[type] ?? 'bin'}`;
      this.files.push({ name, data });
      return `{{\\NeXTGraphic ${name} \\width${goalW} \\height${goalH}}\\uc0\\u65532 }`;
    }
    const blip = type === 'image/png' ? '\\pngblip' : type === 'image/jpeg' ? '\\jpegblip' : null;
    if (!blip) return alt;
    return `{\\pict${blip}\\picw${size.width}\\pich${size.height}\\picwgoal${goalW}\\pichgoal${goalH} ${hexOfBase64(data)}}`;
  }
}

const base64Text = (text) => {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
};

/// Rich text of the HTML document `p.html` on `p.paper`: {data} in Base64, and with `p.rtfd` the
/// package's pictures as `files` [{name, data}].
export async function writeRtf(p) {
  const parsed = new DOMParser().parseFromString(typeof p.html === 'string' ? p.html : '', 'text/html');
  const root = parsed.querySelector('main') ?? parsed.body;
  // The outline of an HTML page has no place in a document.
  for (const nav of root.querySelectorAll('nav.tovra-outline')) nav.remove();
  await diagramsAsPictures(root);
  const writer = new RtfWriter(p.paper, p.rtfd === true);
  await writer.prepare(root);
  const rtf = writer.document(root);
  return p.rtfd === true ? { data: base64Text(rtf), files: writer.files } : { data: base64Text(rtf) };
}

// Word.

// The tree is walked through childNodes, nodeType, localName, getAttribute and textContent only,
// so that any DOM serves (the page's own, or a parser's in tests).
const ELEMENT = 1;
const TEXT = 3;
const elements = (node) => [...node.childNodes].filter((child) => child.nodeType === ELEMENT);
const attribute = (node, name) => (node.getAttribute ? node.getAttribute(name) : null);

const PIXELS_PER_POINT = 96 / 72;
const DOCX_TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/bmp': 'bmp' };
const BLOCK_PARTS = ['div', 'section', 'article', 'main', 'details', 'figure', 'dl', 'dd', 'dt', 'thead', 'tbody', 'header', 'footer', 'summary'];

function bytesOfBase64(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/// The pixel size written in a PNG, GIF, BMP or JPEG file's header; null when it has none.
export function pictureSize(bytes, type) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const fits = (n) => bytes.length >= n;
  if (type === 'png' && fits(24)) return { width: view.getUint32(16), height: view.getUint32(20) };
  if (type === 'gif' && fits(10)) return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
  if (type === 'bmp' && fits(26)) return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
  if (type === 'jpg') {
    for (let at = 2; at + 9 <= bytes.length;) {
      if (bytes[at] !== 0xff) return null;
      const marker = bytes[at + 1];
      if (marker === 0xff) { at++; continue; }
      // The start-of-frame markers, which carry the size (not DHT, JPG or DAC).
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
        return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
      at += 2 + view.getUint16(at + 2);
    }
  }
  return null;
}

class DocxWriter {
  constructor(paper) {
    this.docx = docx; // the package, as one object
    this.paper = paper && typeof paper === 'object' ? paper : {};
    this.lists = 0; // numbered lists so far; each starts again at its own number
    this.anchors = new Map(); // element ids → bookmark names Word accepts
  }

  // Bookmark names start with a letter and have at most 40 characters: element ids need not.
  collectAnchors(node) {
    for (const child of elements(node)) {
      const id = attribute(child, 'id');
      if (id && !this.anchors.has(id)) this.anchors.set(id, `tovra${this.anchors.size + 1}`);
      this.collectAnchors(child);
    }
  }

  points(key, fallback) {
    return Number.isFinite(this.paper[key]) ? this.paper[key] : fallback;
  }

  textWidthPixels(indentTwips = 0) {
    const points = this.points('width', 612) - this.points('left', 72) - this.points('right', 72) - indentTwips / TWIPS_PER_POINT;
    return Math.max(48, points * PIXELS_PER_POINT);
  }

  /// The document of `root`; with `stand` its body holds that one paragraph instead, and the
  /// blocks are left in `this.body`.
  document(root, stand = null) {
    const { Document, LevelFormat, AlignmentType } = this.docx;
    this.collectAnchors(root);
    let children = this.blocks(root, { indent: 0, level: 0 });
    if (!children.length) children = [new this.docx.Paragraph({})];
    this.body = children;
    const twips = (key, fallback) => Math.round(this.points(key, fallback) * TWIPS_PER_POINT);
    const levels = Array.from({ length: 9 }, (_, level) => ({
      level,
      format: LevelFormat.DECIMAL,
      text: `%${level + 1}.`,
      alignment: AlignmentType.START,
      style: { paragraph: { indent: { left: 720 * (level + 1), hanging: 360 } } },
    }));
    return new Document({
      creator: 'Tovra',
      numbering: { config: [{ reference: 'ordered', levels }] },
      // The headings' styles are based on Normal, which readers look up; code has the style names
      // other writers give it.
      styles: {
        paragraphStyles: [
          { id: 'Normal', name: 'Normal', quickFormat: true },
          { id: 'SourceCode', name: 'Source Code', basedOn: 'Normal', run: { font: 'Courier New', size: 20 }, paragraph: { spacing: { after: 120 } } },
        ],
        characterStyles: [{ id: 'VerbatimChar', name: 'Verbatim Char', run: { font: 'Courier New' } }],
      },
      sections: [{
        properties: {
          page: {
            size: { width: twips('width', 612), height: twips('height', 792) },
            margin: { top: twips('top', 72), right: twips('right', 72), bottom: twips('bottom', 72), left: twips('left', 72) },
          },
        },
        children: stand ? [stand] : children,
      }],
    });
  }

  paragraph(runs, context, options = {}) {
    const indent = context.indent ? { indent: { left: context.indent } } : {};
    return new this.docx.Paragraph({ children: runs, spacing: { after: 120 }, ...indent, ...options });
  }

  blocks(parent, context) {
    const { HeadingLevel } = this.docx;
    const out = [];
    let loose = [];
    const flush = () => {
      if (loose.some((run) => !(run instanceof this.docx.TextRun) || !run.blank)) out.push(this.paragraph(loose, context));
      loose = [];
    };
    for (const node of parent.childNodes) {
      if (node.nodeType === TEXT) {
        loose.push(...this.inlineNode(node, {}, context));
        continue;
      }
      if (node.nodeType !== ELEMENT) continue;
      const name = node.localName;
      if (/^h[1-6]$/.test(name)) {
        flush();
        const runs = this.inline(node, {}, context);
        const anchor = this.anchors.get(attribute(node, 'id'));
        const children = anchor ? [new this.docx.Bookmark({ id: anchor, children: runs })] : runs;
        out.push(this.paragraph(children, context, { heading: HeadingLevel[`HEADING_${name[1]}`], keepNext: true, spacing: { before: 240, after: 120 } }));
      } else if (name === 'p') {
        flush();
        const runs = this.inline(node, {}, context);
        if (runs.length) out.push(this.paragraph(runs, context));
      } else if (name === 'ul' || name === 'ol') {
        flush();
        out.push(...this.list(node, context));
      } else if (name === 'pre') {
        flush();
        const lines = node.textContent.replace(/\n$/, '').split('\n');
        const runs = lines.map((line, i) => new this.docx.TextRun({ text: line, break: i ? 1 : 0 }));
        out.push(this.paragraph(runs, context, { style: 'SourceCode', spacing: undefined }));
      } else if (name === 'blockquote') {
        flush();
        out.push(...this.blocks(node, { ...context, indent: context.indent + 720 }));
      } else if (name === 'table') {
        flush();
        const table = this.table(node, context);
        if (table) out.push(table, this.paragraph([], context));
      } else if (name === 'hr') {
        flush();
        out.push(this.paragraph([], context, { border: { bottom: { style: this.docx.BorderStyle.SINGLE, size: 6, space: 1, color: 'auto' } } }));
      } else if (name === 'nav' || name === 'style' || name === 'script' || name === 'head' || name === 'title') {
        continue;
      } else if (BLOCK_PARTS.includes(name)) {
        flush();
        out.push(...this.blocks(node, context));
      } else {
        loose.push(...this.inlineNode(node, {}, context));
      }
    }
    flush();
    return out;
  }

  list(node, context) {
    const ordered = node.localName === 'ol';
    const instance = ordered ? ++this.lists : 0;
    const level = context.level;
    const indent = context.indent + 720;
    const out = [];
    for (const item of elements(node)) {
      if (item.localName !== 'li') continue;
      let lead = [];
      const rest = [];
      for (const child of item.childNodes) {
        const element = child.nodeType === ELEMENT;
        if (rest.length || (element && ['ul', 'ol', 'pre', 'blockquote', 'table'].includes(child.localName))) rest.push(child);
        // A loose item's first paragraph is its line, after the whitespace before it.
        else if (element && child.localName === 'p' && lead.every((run) => run.blank)) lead = this.inline(child, {}, context);
        else if (element && child.localName === 'p') rest.push(child);
        else lead.push(...this.inlineNode(child, {}, context));
      }
      const marker = ordered ? { numbering: { reference: 'ordered', level: Math.min(level, 8), instance } } : { bullet: { level: Math.min(level, 8) } };
      out.push(new this.docx.Paragraph({ children: lead, spacing: { after: 60 }, ...marker }));
      for (const child of rest) {
        if (child.nodeType !== ELEMENT) continue;
        if (child.localName === 'ul' || child.localName === 'ol') out.push(...this.list(child, { ...context, level: level + 1, indent }));
        else out.push(...this.blocks({ childNodes: [child] }, { ...context, indent }));
      }
    }
    return out;
  }

  table(node, context) {
    const { Table, TableRow, TableCell, WidthType } = this.docx;
    const rows = [...node.getElementsByTagName('tr')].map((row) => elements(row).filter((cell) => cell.localName === 'td' || cell.localName === 'th'));
    const columns = Math.max(0, ...rows.map((cells) => cells.length));
    if (!columns) return null;
    const cellWidth = this.textWidthPixels(context.indent) / columns;
    return new Table({
      width: { size: 100, type: WidthType.PERCENTAGE },
      indent: context.indent ? { size: context.indent, type: WidthType.DXA } : undefined,
      rows: rows.map((cells, r) => new TableRow({
        tableHeader: r === 0 && cells.every((cell) => cell.localName === 'th'),
        children: Array.from({ length: columns }, (_, i) => {
          const cell = cells[i];
          const runs = cell ? this.inline(cell, { bold: cell.localName === 'th' }, { indent: 0, level: 0, width: cellWidth }) : [];
          return new TableCell({ children: [new this.docx.Paragraph({ children: runs })] });
        }),
      })),
    });
  }

  inline(node, style, context) {
    return [...node.childNodes].flatMap((child) => this.inlineNode(child, style, context));
  }

  text(text, style) {
    const run = new this.docx.TextRun({ text, ...style });
    run.blank = !text.trim();
    return run;
  }

  inlineNode(node, style, context) {
    if (node.nodeType === TEXT) {
      const text = node.textContent.replace(/[\t\n\r ]+/g, ' ');
      return text ? [this.text(text, style)] : [];
    }
    if (node.nodeType !== ELEMENT) return [];
    const inner = (more) => this.inline(node, { ...style, ...more }, context);
    switch (node.localName) {
      case 'strong': case 'b': return inner({ bold: true });
      case 'em': case 'i': return inner({ italics: true });
      case 'del': case 's': return inner({ strike: true });
      case 'u': return inner({ underline: {} });
      case 'sup': return inner({ superScript: true });
      case 'sub': return inner({ subScript: true });
      case 'mark': return inner({ highlight: 'yellow' });
      case 'code': case 'kbd': case 'samp': return inner({ style: 'VerbatimChar' });
      case 'br': return [new this.docx.TextRun({ break: 1 })];
      case 'a': {
        const href = attribute(node, 'href');
        if (!href) return inner();
        const runs = inner({ style: 'Hyperlink' });
        if (href.startsWith('#')) {
          let id = href.slice(1);
          try {
            id = decodeURIComponent(id);
          } catch {
            // kept as written
          }
          const anchor = this.anchors.get(id);
          return anchor ? [new this.docx.InternalHyperlink({ anchor, children: runs })] : runs;
        }
        return [new this.docx.ExternalHyperlink({ link: href, children: runs })];
      }
      case 'img': return this.picture(node, style, context);
      case 'input':
        return attribute(node, 'type') === 'checkbox' ? [this.text(node.hasAttribute?.('checked') ? '☑ ' : '☐ ', style)] : [];
      case 'math': {
        const tex = node.getElementsByTagName('annotation')[0];
        return [this.text(tex ? tex.textContent : node.textContent, style)];
      }
      case 'svg': case 'style': case 'script': return [];
      default: return inner();
    }
  }

  picture(img, style, context) {
    const src = attribute(img, 'src') ?? '';
    const alt = attribute(img, 'alt') ?? '';
    const match = /^data:([^;,]+);base64,(.*)$/s.exec(src);
    const type = match ? DOCX_TYPES[match[1].toLowerCase()] : null;
    const fallback = alt ? [this.text(alt, style)] : [];
    if (!type) return fallback;
    let data;
    try {
      data = bytesOfBase64(match[2].replace(/\s+/g, ''));
    } catch {
      return fallback;
    }
    const pixels = pictureSize(data, type);
    if (!pixels || !pixels.width || !pixels.height) return fallback;
    const size = shownSize(img, pixels);
    // Scaled down to the width of the text (or of its table cell).
    const room = context.width ?? this.textWidthPixels(context.indent);
    const scale = Math.min(1, room / size.width);
    const transformation = { width: Math.max(1, Math.round(size.width * scale)), height: Math.max(1, Math.round(size.height * scale)) };
    const altText = alt ? { altText: { name: alt, description: alt, title: alt } } : {};
    return [new this.docx.ImageRun({ type, data, transformation, ...altText })];
  }
}

// The packer's compiler, with the placeholders of pictures and numberings filled in by one pass
// over each part: its own makes a pass over the whole document for each picture and each numbered
// list, which took most of a long document's export. While `body` is set, the document's stand-in
// paragraph is replaced by that text.
let compiler = null;
let body = null;
const PLACEHOLDER = /\{([^{}<>]+)\}/g;

function fillIn(xml, values) {
  return values.size ? xml.replace(PLACEHOLDER, (whole, name) => values.get(name) ?? whole) : xml;
}

function wordCompiler() {
  if (compiler) return compiler;
  compiler = new docx.Packer.compiler.constructor();
  compiler.imageReplacer = {
    getMediaData(xml, media) {
      const named = new Set();
      const scan = (text) => {
        for (const [, name] of text.matchAll(PLACEHOLDER)) named.add(name);
      };
      scan(xml);
      if (body && xml.includes(body.stand)) scan(body.xml);
      return media.Array.filter((image) => named.has(image.fileName));
    },
    replace(xml, mediaData, offset) {
      let whole = xml;
      if (body && xml.includes(body.stand)) {
        whole = xml.replace(body.stand, () => body.xml);
        body.placed = true;
      }
      return fillIn(whole, new Map(mediaData.map((image, i) => [image.fileName, String(offset + i)])));
    },
  };
  compiler.numberingReplacer = {
    replace: (xml, numberings) => fillIn(xml, new Map(numberings.map((n) => [`${n.reference}-${n.instance}`, String(n.numId)]))),
  };
  return compiler;
}

// The body's XML is written here in one pass: the packer's `xml` package builds an object for
// each element and writes through closures, which took a long document's body over a second.
const XML_ESCAPES = { '&': '&amp;', '"': '&quot;', "'": '&apos;', '<': '&lt;', '>': '&gt;' };
const XML_SPECIAL = /[&"<>']/;
const escapeXml = (value) => (typeof value === 'string'
  ? (XML_SPECIAL.test(value) ? value.replace(/[&"<>']/g, (c) => XML_ESCAPES[c]) : value)
  : value && value.replace ? value.replace(/[&"<>']/g, (c) => XML_ESCAPES[c]) : value);

function firstKey(object) {
  for (const key in object) if (Object.hasOwn(object, key)) return key;
  return Object.keys(object)[0];
}

function writeAttributes(set, out) {
  for (const key of Object.keys(set)) out.push(` ${key}="${escapeXml(set[key])}"`);
}

// Appends the text of `data` to `out`.
function writeXml(data, out) {
  if (typeof data !== 'object' || data === null) {
    out.push(String(escapeXml(data)));
    return;
  }
  const name = firstKey(data);
  const values = data[name];
  if (typeof values !== 'object' || values === null) {
    out.push(values === null ? `<${name}/>` : `<${name}>${values === undefined ? '' : escapeXml(values)}</${name}>`);
    return;
  }
  const list = values.forEach ? values : null;
  // As the package: an array starts with an empty item, a string takes the place of the item
  // before it, and an element-only array ends with another empty item; a string is written
  // that way, an array of elements only straight on.
  if ((list && list.some((value) => typeof value !== 'object')) || values._cdata) {
    out.push(xmlTextSlow(data));
    return;
  }
  out.push(`<${name}`);
  if (values._attr) writeAttributes(values._attr, out);
  if (list) {
    for (const value of list) if (value !== null && firstKey(value) === '_attr') writeAttributes(value._attr, out);
    out.push('>');
    for (const value of list) if (value === null || firstKey(value) !== '_attr') writeXml(value, out);
    out.push(`</${name}>`);
  } else {
    out.push('/>');
  }
}

function xmlTextSlow(data) {
  if (typeof data !== 'object' || data === null) return String(escapeXml(data));
  const name = Object.keys(data)[0];
  const values = data[name];
  const attributes = [];
  const addAttributes = (set) => {
    for (const key of Object.keys(set)) attributes.push(`${key}="${escapeXml(set[key])}"`);
  };
  const content = [];
  if (typeof values === 'object' && values !== null) {
    if (values._attr) addAttributes(values._attr);
    if (values._cdata) content.push(`${`<![CDATA[${values._cdata}`.replace(/\]\]>/g, ']]]]><![CDATA[>')}]]>`);
    if (values.forEach) {
      let strings = false;
      content.push('');
      values.forEach((value) => {
        if (typeof value === 'object') {
          if (Object.keys(value)[0] === '_attr') addAttributes(value._attr);
          else content.push(xmlTextSlow(value));
        } else {
          content.pop();
          strings = true;
          content.push(escapeXml(value));
        }
      });
      if (!strings) content.push('');
    }
  } else if (values !== null) {
    content.push(escapeXml(values));
  }
  const open = `<${name}${attributes.length ? ` ${attributes.join(' ')}` : ''}`;
  return content.length ? `${open}>${content.join('')}</${name}>` : `${open}/>`;
}

/// The XML text of a component's prepared form, as the packer's `xml` package writes it without
/// indentation.
export function xmlText(data) {
  const out = [];
  writeXml(data, out);
  return out.join('');
}

// The package's parts deflated by the browser's own compressor and put in a zip here: the
// packer's zip deflates in script, which took a long document's export a good part of its time.
// Null where the browser has no raw deflate.
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

async function deflateRaw(bytes) {
  const deflate = new CompressionStream('deflate-raw');
  const writer = deflate.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint8Array(await new Response(deflate.readable).arrayBuffer());
}

function base64OfBytes(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

async function zipBase64(zip) {
  if (typeof CompressionStream !== 'function') return null;
  try {
    new CompressionStream('deflate-raw');
  } catch {
    return null;
  }
  const encoder = new TextEncoder();
  const entries = await Promise.all(Object.values(zip.files).filter((entry) => !entry.dir).map(async (entry) => {
    // The parts the packer wrote are held as text; the rest are read out of the zip.
    const data = typeof entry._data === 'string' ? encoder.encode(entry._data) : await entry.async('uint8array');
    return { name: encoder.encode(entry.name), data, crc: crc32(data), packed: await deflateRaw(data) };
  }));
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  const size = entries.reduce((sum, e) => sum + 30 + e.name.length + e.packed.length + 46 + e.name.length, 22);
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  // The fields a local header and a central record share, from "version needed" on.
  const common = (e) => {
    view.setUint16(at, 20, true);
    view.setUint16(at + 2, 0x0800, true); // names in UTF-8
    view.setUint16(at + 4, 8, true); // deflated
    view.setUint16(at + 6, time, true);
    view.setUint16(at + 8, date, true);
    view.setUint32(at + 10, e.crc, true);
    view.setUint32(at + 14, e.packed.length, true);
    view.setUint32(at + 18, e.data.length, true);
    view.setUint16(at + 22, e.name.length, true);
    view.setUint16(at + 24, 0, true);
    at += 26;
  };
  for (const e of entries) {
    e.offset = at;
    view.setUint32(at, 0x04034b50, true);
    at += 4;
    common(e);
    out.set(e.name, at);
    at += e.name.length;
    out.set(e.packed, at);
    at += e.packed.length;
  }
  const central = at;
  for (const e of entries) {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, 20, true); // made by
    at += 6;
    common(e);
    view.setUint16(at, 0, true); // comment
    view.setUint16(at + 2, 0, true); // disk
    view.setUint16(at + 4, 0, true); // internal attributes
    view.setUint32(at + 6, 0, true); // external attributes
    view.setUint32(at + 10, e.offset, true);
    at += 14;
    out.set(e.name, at);
    at += e.name.length;
  }
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, at - central, true);
  view.setUint32(at + 16, central, true);
  return base64OfBytes(out);
}

/// The Word document of the HTML tree `root` on `paper`, in Base64.
export async function docxOfTree(root, paper) {
  // The body is written here, the rest of the document by the packer.
  const writer = new DocxWriter(paper);
  const stand = new docx.Paragraph({ children: [new docx.TextRun(`tovra-body-${Math.random().toString(36).slice(2)}`)] });
  const file = writer.document(root, stand);
  const context = { viewWrapper: file.Document, file, stack: [] };
  const xml = writer.body.map((block) => xmlText(block.prepForXml(context))).join('');
  body = { stand: xmlText(stand.prepForXml({ viewWrapper: file.Document, file, stack: [] })), xml, placed: false };
  let zip;
  try {
    zip = wordCompiler().compile(file, undefined, []);
    // A packer that writes the stand-in otherwise writes the whole document itself.
    if (!body.placed) {
      body = null;
      zip = wordCompiler().compile(new DocxWriter(paper).document(root), undefined, []);
    }
  } finally {
    body = null;
  }
  const fast = await zipBase64(zip);
  if (fast !== null) return fast;
  // The packer's own call deflates at the default level, which took most of a long document's
  // export; the fastest level still compresses the XML parts about as well.
  return zip.generateAsync({
    type: 'base64',
    mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    compression: 'DEFLATE',
    compressionOptions: { level: 1 },
  });
}

/// A Word document of the HTML document `p.html` on `p.paper`: {data} in Base64.
export async function writeDocx(p) {
  const parsed = new DOMParser().parseFromString(typeof p.html === 'string' ? p.html : '', 'text/html');
  const root = parsed.querySelector('main') ?? parsed.body;
  await diagramsAsPictures(root);
  return { data: await docxOfTree(root, p.paper) };
}
