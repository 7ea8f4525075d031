// An embedded note (![[name]]) drawn as its reader sees it: the note's Markdown rendered by the
// page's own renderer, its formulas and diagrams drawn, its pictures found beside that note, its
// front matter left out. Nothing in it can be edited or followed: links lose their address.
import { loadRender } from './rendering.js';
import { loadSanitize, sanitizeNow } from './sanitizing.js';

const WIKI = /!?\[\[([^[\]\n|#]*)(?:#([^[\]\n|]*))?(?:\|([^[\]\n]*))?\]\]/g;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/// `text` without a leading front matter block (between "---" and "---" or "..." lines).
export function withoutFrontMatter(text) {
  const lines = text.split('\n');
  if (!/^---\s*$/.test(lines[0] ?? '')) return text;
  const end = lines.findIndex((line, i) => i > 0 && /^(---|\.\.\.)\s*$/.test(line));
  return end < 0 ? text : lines.slice(end + 1).join('\n');
}

/// `text` with its wiki links as the words they show: the display text, else the name.
export function wikiWords(text) {
  return text.replace(WIKI, (whole, name, fragment, label) => (label ?? (fragment ? `${name}#${fragment}` : name)).trim() || whole);
}

/// The address of a picture `dest` written in the embedded note at `ref` (how the embedding
/// note refers to it): relative paths start from that note's folder.
export function embeddedSource(dest, ref, source) {
  let path = dest.trim();
  if (path.startsWith('<') && path.endsWith('>')) path = path.slice(1, -1);
  if (!path || SCHEME.test(path) || path.startsWith('/') || path.startsWith('~/')) return source(path);
  const slash = ref.lastIndexOf('/');
  return source(slash < 0 ? path : `${ref.slice(0, slash + 1)}${path}`);
}

/// The note `text` at `ref` as a detached element, ready to show. `options`: {flags, math,
/// drawings, dark, source(dest) → image address or null}.
export async function embeddedNote(text, ref, options) {
  const [render] = await Promise.all([loadRender(), loadSanitize()]);
  const { sanitizeHtml, sanitizeSvg } = sanitizeNow();
  const rendered = render.renderMarkdown(wikiWords(withoutFrontMatter(text)), options.flags ?? {});
  const formulas = await Promise.all(rendered.formulas.map(({ tex, display }) =>
    options.math ? options.math.typeset(tex, display, 'svg').then((r) => (typeof r?.svg === 'string' && !r.error ? r.svg : null)) : null));
  const diagrams = await Promise.all(rendered.diagrams.map((src) =>
    options.drawings ? options.drawings.render(src, options.dark === true).then((r) => (typeof r?.svg === 'string' ? r.svg : null)) : null));
  // The drawings keep their own style sheets, which the HTML's sanitizing would drop: they
  // go in by themselves where their places were kept.
  const place = (kind, i, drawn) => (drawn[i] ? `<span data-embed-part="${kind}${i}"></span>` : null);
  const html = render.fill(rendered.html, rendered, {
    formulas: formulas.map((_, i) => place('f', i, formulas)),
    diagrams: diagrams.map((_, i) => place('d', i, diagrams)),
  });
  const box = document.createElement('div');
  box.innerHTML = sanitizeHtml(html);
  for (const part of box.querySelectorAll('[data-embed-part]')) {
    const key = part.dataset.embedPart;
    const index = Number(key.slice(1));
    const svg = sanitizeSvg(key[0] === 'f' ? formulas[index] : diagrams[index]);
    if (!svg) {
      part.remove();
      continue;
    }
    const holder = document.createElement(key[0] === 'f' ? 'span' : 'div');
    holder.className = key[0] === 'f' ? (rendered.formulas[index].display ? 'cm-live-math cm-live-math-block' : 'cm-live-math') : 'cm-live-diagram';
    holder.append(svg);
    part.replaceWith(holder);
  }
  for (const img of box.querySelectorAll('img')) {
    const src = embeddedSource(img.getAttribute('src') ?? '', ref, options.source);
    if (src) img.setAttribute('src', src);
    else img.removeAttribute('src');
  }
  // A click in the embed must not take the editor page elsewhere.
  for (const link of box.querySelectorAll('a[href]')) {
    link.removeAttribute('href');
    link.classList.add('cm-live-link');
  }
  return box;
}
