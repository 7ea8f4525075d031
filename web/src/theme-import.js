// The conversion of another editor's CSS theme, run by the application into an empty import
// page: sample elements laid out the way that editor builds its documents are measured without
// the style sheet and with it, and what the sheet changed (and the root's variables where the
// samples show no colour) becomes a theme extending the built-in one it is given.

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

/// What the samples show, by the theme key each value would go to; null where they show nothing.
function measure(s) {
  const style = (el) => getComputedStyle(el);
  const opaque = (...els) => {
    for (const el of els) {
      const c = hexColor(style(el).backgroundColor);
      if (c) return c;
    }
    return null;
  };
  const hr = style(s.hr);
  const code = style(s.code);
  const quote = style(s.quote);
  const written = style(s.write);
  const p = style(s.p);
  const h1 = style(s.headings[0]);
  const size = parseFloat(written.fontSize);
  const lineHeight = parseFloat(p.lineHeight);
  const pSize = parseFloat(p.fontSize);
  const list = (names) => (names.length ? names : null);
  return {
    'page.background': opaque(s.write, document.body, document.documentElement),
    'page.textPrimary': hexColor(p.color),
    'page.divider': hr.borderTopStyle !== 'none' && hexColor(hr.borderTopColor) ? hexColor(hr.borderTopColor) : hexColor(hr.backgroundColor),
    'headings.ink': s.headings.map((h) => hexColor(style(h).color)),
    'link.ink': hexColor(style(s.a).color),
    'inlineCode.surface': hexColor(code.backgroundColor),
    'inlineCode.ink': hexColor(code.color),
    'blockquote.ink': hexColor(style(s.quote.firstChild).color),
    'blockquote.border': quote.borderLeftStyle !== 'none' ? hexColor(quote.borderLeftColor) : null,
    'typography.body.families': list(families(written.fontFamily)),
    'typography.body.size': Number.isFinite(size) && size > 0 ? `${Math.round(size * 100) / 100}px` : null,
    'typography.body.lineHeight':
      Number.isFinite(lineHeight) && Number.isFinite(pSize) && pSize > 0 ? String(Math.round((lineHeight / pSize) * 100) / 100) : null,
    'typography.code.families': list(families(code.fontFamily)),
    'typography.headings.families': list(families(h1.fontFamily)),
    'typography.headings.weight': String(h1.fontWeight),
  };
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

/// Sets `value` at the dotted `path` of `object`, making the objects on the way.
function put(object, path, value) {
  const keys = path.split('.');
  let at = object;
  for (const key of keys.slice(0, -1)) at = at[key] ??= {};
  at[keys[keys.length - 1]] = value;
}

/// The theme of the style sheet at `href`, as the application saves it: `base` extended.
globalThis.tovraImportTypora = async function tovraImportTypora(href, base, id, label) {
  const s = sample();
  const before = measure(s);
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
  try {
    await document.fonts.ready;
  } catch {
    // Fonts that fail to load leave their names in the theme all the same.
  }
  const after = measure(s);
  // Where the samples show no colour of the sheet, the root's variables may still name one.
  const variables = { 'page.background': '--bg-color', 'page.textPrimary': '--text-color', 'link.ink': '--primary-color' };
  for (const [key, name] of Object.entries(variables))
    if (same(after[key], before[key])) after[key] = variableColor(s.probe, name) ?? after[key];

  const theme = { id, label, extends: typeof base?.id === 'string' ? base.id : 'github' };
  if (typeof base?.apiVersion === 'number') theme.apiVersion = base.apiVersion;
  theme.description = `Imported from ${decodeURIComponent(href.split('/').pop())}`;
  theme.page = {};
  theme.typography = { body: {} };
  for (const [key, value] of Object.entries(after)) {
    if (value === null || same(value, before[key])) continue;
    if (key === 'headings.ink') {
      if (value.every(Boolean)) put(theme, key, value);
    } else if (key === 'typography.headings.families' || key === 'typography.headings.weight') {
      theme.typography.headings ??= [{}];
      theme.typography.headings[0][key.split('.').pop()] = value;
    } else {
      put(theme, key, value);
    }
  }
  // A sheet with a code colour of its own: only where it differs from the text's.
  if (theme.inlineCode?.ink && theme.inlineCode.ink === (theme.page.textPrimary ?? before['page.textPrimary'])) delete theme.inlineCode.ink;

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
