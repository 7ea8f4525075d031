// The image under the last right click in its two written forms: Markdown, `![alt](src "title")`,
// and HTML, `<img src="src" alt="alt" style="zoom:150%;" />`. A size other than 100 % needs the
// HTML form (Markdown has no size), so zooming writes it; 100 % drops the zoom again. Switching
// the syntax turns one form into the other, the zoom kept as far as the form can hold it.
import { syntaxTree } from '@codemirror/language';

const IMG = /<img\b[^>]*>/gi;

function attribute(tag, name) {
  const match = new RegExp(`\\b${name}\\s*=\\s*("([^"]*)"|'([^']*)'|([^\\s"'>]+))`, 'i').exec(tag);
  return match ? (match[2] ?? match[3] ?? match[4] ?? '') : null;
}

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

function unescapeAttribute(text) {
  return text.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
}

/// The image at `pos`: {from, to, kind: 'markdown' | 'html', src, alt, title, zoom} or null.
export function imageAt(state, pos) {
  for (const side of [1, -1]) {
    for (let node = syntaxTree(state).resolveInner(pos, side); node; node = node.parent) {
      if (node.name === 'Image') {
        const url = node.getChild('URL');
        const marks = node.getChildren('LinkMark');
        const title = node.getChild('LinkTitle');
        if (!url || marks.length < 2) return null;
        let src = state.sliceDoc(url.from, url.to);
        if (src.startsWith('<') && src.endsWith('>')) src = src.slice(1, -1);
        return {
          from: node.from, to: node.to, kind: 'markdown', src,
          alt: state.sliceDoc(marks[0].to, marks[1].from),
          title: title ? state.sliceDoc(title.from + 1, title.to - 1) : '',
          zoom: null,
        };
      }
    }
  }
  // An <img> tag on the line, around `pos`.
  const line = state.doc.lineAt(pos);
  for (const match of line.text.matchAll(IMG)) {
    const from = line.from + match.index;
    const to = from + match[0].length;
    if (pos < from || pos > to) continue;
    return { from, to, kind: 'html', ...htmlImage(match[0]) };
  }
  return null;
}

/// What an `<img>` tag says of its picture: {src, alt, title, zoom (percent or null)}.
export function htmlImage(tag) {
  const zoom = /(?:^|;)\s*zoom\s*:\s*(\d+)%/i.exec(unescapeAttribute(attribute(tag, 'style') ?? ''));
  return {
    src: unescapeAttribute(attribute(tag, 'src') ?? ''),
    alt: unescapeAttribute(attribute(tag, 'alt') ?? ''),
    title: unescapeAttribute(attribute(tag, 'title') ?? ''),
    zoom: zoom ? Number(zoom[1]) : null,
  };
}

function html(image, zoom) {
  let out = `<img src="${escapeAttribute(image.src)}" alt="${escapeAttribute(image.alt)}"`;
  if (image.title) out += ` title="${escapeAttribute(image.title)}"`;
  if (zoom && zoom !== 100) out += ` style="zoom:${zoom}%;"`;
  return `${out} />`;
}

function markdown(image) {
  const src = /[\s()<>]/.test(image.src) ? `<${image.src}>` : image.src;
  const title = image.title ? ` "${image.title.replace(/"/g, '\\"')}"` : '';
  return `![${image.alt}](${src}${title})`;
}

/// The change that gives the image at `pos` the size `zoom` percent, or null.
export function zoomImage(state, pos, zoom) {
  const image = imageAt(state, pos);
  if (!image || !Number.isInteger(zoom) || zoom <= 0 || zoom > 1000) return null;
  if (zoom === 100 && image.kind === 'markdown') return null;
  const insert = zoom === 100 && !image.title ? markdown(image) : html(image, zoom);
  return { changes: { from: image.from, to: image.to, insert }, selection: { anchor: image.from } };
}

/// The change that writes the image at `pos` in its other form, or null.
export function switchImageSyntax(state, pos) {
  const image = imageAt(state, pos);
  if (!image) return null;
  const insert = image.kind === 'markdown' ? html(image, null) : markdown(image);
  return { changes: { from: image.from, to: image.to, insert }, selection: { anchor: image.from } };
}

/// Completion of an image's address inside `![…](`: the image files near the note, which
/// `list()` answers (a list of destinations), asked once per completion.
export function imageCompletionSource(list) {
  return async (context) => {
    const before = context.matchBefore(/!\[[^\]\n]*\]\([^)\s]*$/);
    if (!before) return null;
    const open = before.text.indexOf('](') + 2;
    let files = [];
    try {
      files = await list();
    } catch {
      return null;
    }
    if (!Array.isArray(files) || files.length === 0) return null;
    return {
      from: before.from + open,
      options: files.filter((f) => typeof f === 'string').map((f) => ({ label: f, type: 'file' })),
      validFor: /^[^)\s]*$/,
    };
  };
}
