// The conversion of another editor's CSS theme, run by the application into an empty import
// page: the style sheet is applied to sample elements laid out the way that editor builds its
// documents, and what they show (and the root's variables where they show nothing) becomes a
// theme extending the built-in one it is given.

/// A computed colour as "#rrggbb", or "#rrggbbaa" when not opaque; null when transparent or unreadable.
export function hexColor(css) {
  const m = /^rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:[,\s/]+([\d.]+%?))?\s*\)$/.exec(String(css).trim());
  if (!m) return /^#([0-9a-f]{6}|[0-9a-f]{8})$/i.test(String(css).trim()) ? String(css).trim().toLowerCase() : null;
  let alpha = m[4] === undefined ? 1 : m[4].endsWith('%') ? parseFloat(m[4]) / 100 : parseFloat(m[4]);
  if (!(alpha > 0)) return null;
  alpha = Math.min(alpha, 1);
  const pair = (v) => Math.max(0, Math.min(255, Math.round(Number(v)))).toString(16).padStart(2, '0');
  return `#${pair(m[1])}${pair(m[2])}${pair(m[3])}${alpha < 1 ? pair(alpha * 255) : ''}`;
}

/// A computed font-family as a list of names without quotes.
export function families(css) {
  const names = [];
  for (const match of String(css).matchAll(/\s*("([^"]*)"|'([^']*)'|[^,]+)\s*(,|$)/g)) {
    const name = (match[2] ?? match[3] ?? match[1]).trim();
    if (name) names.push(name);
    if (!match[4]) break;
  }
  return names;
}

/// A resolved colour of a CSS variable on the root, through a probe element; null when unset.
function variableColor(probe, name) {
  const raw = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  if (!raw) return null;
  probe.style.color = '';
  probe.style.color = raw;
  return probe.style.color ? hexColor(getComputedStyle(probe).color) : null;
}

function sample() {
  const write = document.createElement('div');
  write.id = 'write';
  const add = (parent, tag, text) => {
    const el = document.createElement(tag);
    if (text) el.textContent = text;
    parent.append(el);
    return el;
  };
  const headings = [1, 2, 3, 4, 5, 6].map((n) => add(write, `h${n}`, `Heading ${n}`));
  const p = add(write, 'p', 'Text ');
  const a = add(p, 'a', 'link');
  a.href = '#';
  const code = add(p, 'code', 'code');
  const quote = add(write, 'blockquote');
  add(quote, 'p', 'Quote');
  const hr = add(write, 'hr');
  const probe = add(write, 'span');
  document.body.className = 'typora-export';
  document.body.append(write);
  return { write, headings, p, a, code, quote, hr, probe };
}

/// The theme of the style sheet at `href`, as the application saves it: `base` extended.
globalThis.tovraImportTypora = async function tovraImportTypora(href, base, id, label) {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  await new Promise((resolve, reject) => {
    link.onload = resolve;
    // A failed @import inside the sheet fails the link as well; the sheet's own rules still apply.
    link.onerror = () => {
      let rules = 0;
      try {
        rules = link.sheet?.cssRules.length ?? 0;
      } catch {
        rules = 0;
      }
      if (rules > 0) resolve();
      else reject(new Error('The style sheet could not be loaded.'));
    };
    document.head.append(link);
  });
  const s = sample();
  try {
    await document.fonts.ready;
  } catch {
    // Fonts that fail to load leave their names in the theme all the same.
  }
  const style = (el) => getComputedStyle(el);
  const opaque = (...els) => {
    for (const el of els) {
      const c = hexColor(style(el).backgroundColor);
      if (c) return c;
    }
    return null;
  };
  const theme = { id, label, extends: typeof base?.id === 'string' ? base.id : 'github' };
  if (typeof base?.apiVersion === 'number') theme.apiVersion = base.apiVersion;
  theme.description = `Imported from ${decodeURIComponent(href.split('/').pop())}`;

  const page = {};
  const background = opaque(s.write, document.body, document.documentElement) ?? variableColor(s.probe, '--bg-color');
  if (background) page.background = background;
  const ink = hexColor(style(s.p).color) ?? variableColor(s.probe, '--text-color');
  if (ink) page.textPrimary = ink;
  const hr = style(s.hr);
  const divider = hr.borderTopStyle !== 'none' && hexColor(hr.borderTopColor) ? hexColor(hr.borderTopColor) : hexColor(hr.backgroundColor);
  if (divider) page.divider = divider;
  theme.page = page;

  const inks = s.headings.map((h) => hexColor(style(h).color));
  if (inks.every(Boolean)) theme.headings = { ink: inks };
  const linkInk = hexColor(style(s.a).color) ?? variableColor(s.probe, '--primary-color');
  if (linkInk) theme.link = { ink: linkInk };
  const code = style(s.code);
  const inlineCode = {};
  const surface = hexColor(code.backgroundColor);
  if (surface) inlineCode.surface = surface;
  const codeInk = hexColor(code.color);
  if (codeInk && codeInk !== ink) inlineCode.ink = codeInk;
  if (Object.keys(inlineCode).length) theme.inlineCode = inlineCode;
  const quote = style(s.quote);
  const blockquote = {};
  const quoteInk = hexColor(style(s.quote.firstChild).color);
  if (quoteInk) blockquote.ink = quoteInk;
  if (quote.borderLeftStyle !== 'none' && hexColor(quote.borderLeftColor)) blockquote.border = hexColor(quote.borderLeftColor);
  if (Object.keys(blockquote).length) theme.blockquote = blockquote;

  const body = {};
  const written = style(s.write);
  const bodyFamilies = families(written.fontFamily);
  if (bodyFamilies.length) body.families = bodyFamilies;
  const size = parseFloat(written.fontSize);
  if (Number.isFinite(size) && size > 0) body.size = `${Math.round(size * 100) / 100}px`;
  const lineHeight = parseFloat(style(s.p).lineHeight);
  const pSize = parseFloat(style(s.p).fontSize);
  if (Number.isFinite(lineHeight) && Number.isFinite(pSize) && pSize > 0) body.lineHeight = String(Math.round((lineHeight / pSize) * 100) / 100);
  theme.typography = { body };
  const codeFamilies = families(code.fontFamily);
  if (codeFamilies.length) theme.typography.code = { families: codeFamilies };
  const h1 = style(s.headings[0]);
  const headingFamilies = families(h1.fontFamily);
  if (headingFamilies.length) theme.typography.headings = [{ families: headingFamilies, weight: String(h1.fontWeight) }];

  // A style sheet has one look: the base's dark colours give way to it wherever it set the colour.
  if (base?.dark && typeof base.dark === 'object') {
    const dark = {};
    for (const path of Object.keys(base.dark)) {
      let at = theme;
      for (const key of path.split('.')) at = at === undefined || at === null ? undefined : at[key];
      if (typeof at === 'string') dark[path] = at;
    }
    theme.dark = dark;
  }
  return theme;
};
