// Exports: the note as one whole HTML document (export.render), and rich text written from such
// a document (export.rtf, with its pictures as files of a package when asked). Loaded on the
// first export; the page hands in its renderer, its sanitiser and what draws formulas and
// diagrams, so this module carries none of them.
import { properties } from './themes.js';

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

/// The HTML document of `markdown` for `p` {title, plain, sidebar, theme?}: {html, headings}.
/// `page` holds {render, sanitizeHtml, flags, math, drawings, themes}.
export async function renderDocument(markdown, p, page) {
  const rendered = page.render.renderMarkdown(markdown, page.flags);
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
      return typeof result?.svg === 'string' ? `<div class="diagram">${result.svg}</div>` : null;
    } catch {
      return null;
    }
  }));
  const body = document.createElement('template');
  body.innerHTML = page.sanitizeHtml(page.render.fill(rendered.html, rendered, { formulas, diagrams }));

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
  const outline = p.sidebar && headings.length
    ? `<nav class="tovra-outline"><ul>${headings.map((h) => `<li style="margin-left:${(h.level - 1) * 0.8}em"><a href="#${escapeHtml(h.id)}">${escapeHtml(h.text)}</a></li>`).join('')}</ul></nav>\n`
    : '';
  const styles = p.plain ? '' : `<style>\n${themeVariables(p.theme, page.themes)}${BASE_CSS}</style>\n`;
  const html = `<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n${GENERATOR}\n`
    + '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
    + `<title>${escapeHtml(typeof p.title === 'string' ? p.title : '')}</title>\n${styles}</head>\n`
    + `<body${outline ? ' class="with-outline"' : ''}>\n${outline}<main>\n${body.innerHTML}\n</main>\n</body>\n</html>\n`;
  return { html, headings };
}

// The named theme's custom properties, else those of the theme shown in the light appearance.
function themeVariables(id, themes) {
  const theme = (typeof id === 'string' && id ? themes?.store.find(id) : null) ?? themes?.shown?.light ?? themes?.store.find('system');
  if (!theme) return '';
  const props = properties(theme, false);
  return `:root {\n${Object.entries(props).map(([k, v]) => `  ${k}: ${v};`).join('\n')}\n}\n`;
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
        else if (child.nodeType === Node.ELEMENT_NODE && child.localName === 'p' && !lead) lead = this.inline(child);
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
    const maxWidth = ((this.paper.width ?? 612) - (this.paper.left ?? 72) - (this.paper.right ?? 72)) * TWIPS_PER_POINT;
    const scale = Math.min(1, maxWidth / (size.width * TWIPS_PER_POINT));
    const goalW = Math.round(size.width * TWIPS_PER_POINT * scale);
    const goalH = Math.round(size.height * TWIPS_PER_POINT * scale);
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
  const writer = new RtfWriter(p.paper, p.rtfd === true);
  await writer.prepare(root);
  const rtf = writer.document(root);
  return p.rtfd === true ? { data: base64Text(rtf), files: writer.files } : { data: base64Text(rtf) };
}
