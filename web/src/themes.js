// Themes on the page: the built-in themes, development presets that replace them by id, and the
// user's themes merged over the built-in they extend, rendered as CSS custom properties for the
// light and the dark appearance; the user's own CSS goes after them.

// The desktop's colours of "system:" names, light and dark; the application paints with the same.
export const SYSTEM_COLORS = {
  label: ['rgba(0, 0, 0, 0.85)', 'rgba(255, 255, 255, 0.85)'],
  secondaryLabel: ['rgba(0, 0, 0, 0.5)', 'rgba(255, 255, 255, 0.55)'],
  tertiaryLabel: ['rgba(0, 0, 0, 0.26)', 'rgba(255, 255, 255, 0.25)'],
  quaternaryLabel: ['rgba(0, 0, 0, 0.1)', 'rgba(255, 255, 255, 0.1)'],
  accent: ['#3584e4', '#3584e4'],
  quaternaryFill: ['rgba(0, 0, 0, 0.05)', 'rgba(255, 255, 255, 0.06)'],
  quinaryFill: ['rgba(0, 0, 0, 0.03)', 'rgba(255, 255, 255, 0.04)'],
  separator: ['rgba(0, 0, 0, 0.1)', 'rgba(255, 255, 255, 0.1)'],
  textBackground: ['#ffffff', '#1e1e1e'],
  selectedTextBackground: ['#b3d7ff', '#3f638b'],
  red: ['#ff3b30', '#ff453a'],
  pink: ['#ff2d55', '#ff375f'],
  blue: ['#007aff', '#0a84ff'],
  green: ['#28cd41', '#32d74b'],
  orange: ['#ff9500', '#ff9f0a'],
  purple: ['#af52de', '#bf5af2'],
};

const GENERIC_FONTS = { system: 'system-ui, sans-serif', serif: 'serif', mono: 'monospace' };

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/// `user` over `base`: objects key by key; any other value of `user` replaces the base's whole.
export function merge(base, user) {
  if (!isObject(base) || !isObject(user)) return user;
  const result = { ...base };
  for (const [key, value] of Object.entries(user)) result[key] = key in result ? merge(result[key], value) : value;
  return result;
}

/// The first required container a theme object lacks, or null.
export function missingContainer(theme) {
  if (!isObject(theme) || typeof theme.id !== 'string') return 'id';
  if (!isObject(theme.page)) return 'page';
  if (!isObject(theme.typography)) return 'typography';
  if (!isObject(theme.typography.body)) return 'typography.body';
  return null;
}

/// A colour spec as CSS for the light or dark appearance; null for anything that is no colour.
export function cssColor(spec, dark) {
  if (typeof spec !== 'string') return null;
  if (spec.startsWith('system:')) return SYSTEM_COLORS[spec.slice(7)]?.[dark ? 1 : 0] ?? null;
  return /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(spec) || /^(rgb|rgba|hsl|hsla)\([0-9.,%\s/]+\)$/.test(spec) ? spec : null;
}

/// `text` as one CSS string. Names come from theme files and restored backups: a line break, a
/// quote or a "}" left bare would end the string or the block and let the rest through as rules,
/// and a "<" could end an exported page's style element.
export function cssString(text) {
  return `"${text.replace(/[\\"<\u0000-\u001f\u007f]/g, (c) => (c === '\\' || c === '"' ? `\\${c}` : `\\${c.charCodeAt(0).toString(16)} `))}"`;
}

/// A CSS list of font families, each quoted unless generic. The names in the set `absent`
/// (families this machine lacks, which the engine would look for in vain) are left out, unless
/// none would be left.
export function familyList(families, absent) {
  if (!Array.isArray(families) || !families.every((f) => typeof f === 'string') || !families.length) return null;
  const generic = /^(serif|sans-serif|monospace|cursive|fantasy|system-ui|ui-monospace|ui-serif|ui-sans-serif|-apple-system)$/;
  const kept = absent?.size ? families.filter((f) => !absent.has(f)) : families;
  return (kept.length ? kept : families).map((f) => (generic.test(f) ? f : cssString(f))).join(', ');
}

/// The `font` setting as CSS: the three generic names, a family of that name, or null for the theme's.
export function fontOverride(font) {
  if (typeof font !== 'string' || !font || font === 'theme') return null;
  return GENERIC_FONTS[font] ?? `${cssString(font)}, var(--tovra-theme-font)`;
}

const length = (v) => (typeof v === 'string' && /^[-+]?[0-9.]+[a-z%]*$/i.test(v.trim()) ? v.trim() : null);

/// Whether a first-line indent is not zero in any unit.
export function indents(theme) {
  const v = theme?.paragraph?.firstLineIndent;
  return typeof v === 'string' && !/^[-+]?0*\.?0*[a-z%]*$/i.test(v.trim());
}

/// The theme with its flat dotted `dark` keys applied (when every value is a string).
export function darkened(theme) {
  const dark = theme.dark;
  if (!isObject(dark) || !Object.values(dark).every((v) => typeof v === 'string')) return theme;
  const result = structuredClone(theme);
  for (const [path, value] of Object.entries(dark)) {
    const keys = path.split('.');
    let at = result;
    for (const key of keys.slice(0, -1)) {
      if (!isObject(at[key]) && !Array.isArray(at[key])) at[key] = {};
      at = at[key];
    }
    at[keys[keys.length - 1]] = value;
  }
  return result;
}

/// The custom properties of one theme in one appearance; `absent` as familyList takes it.
export function properties(theme, dark, absent) {
  const t = dark ? darkened(theme) : theme;
  const p = {};
  const put = (name, value) => {
    if (value !== null && value !== undefined) p[name] = value;
  };
  const color = (spec) => cssColor(spec, dark);
  put('--tovra-page', color(t.page?.background ?? 'system:textBackground'));
  put('--tovra-ink', color(t.page?.textPrimary));
  put('--tovra-soft', color(t.page?.textSecondary));
  put('--tovra-rule', color(t.page?.divider));
  put('--tovra-theme-font', familyList(t.typography?.body?.families, absent));
  put('--tovra-theme-size', length(t.typography?.body?.size));
  put('--tovra-theme-line-height', typeof t.typography?.body?.lineHeight === 'string' ? length(t.typography.body.lineHeight) : null);
  put('--tovra-heading-font', familyList(Array.isArray(t.typography?.headings) ? t.typography.headings[0]?.families : null, absent));
  put('--tovra-mono', familyList(t.typography?.code?.families, absent));
  const inks = Array.isArray(t.headings?.ink) ? t.headings.ink : [];
  const align = Array.isArray(t.headings?.align) ? t.headings.align : [];
  const border = Array.isArray(t.headings?.bottomBorder) ? t.headings.bottomBorder : [];
  // A dark ink for the first heading level serves every level without one of its own.
  const darkInk = (level) => (dark && isObject(theme.dark) && t !== theme ? theme.dark[`headings.ink.${level - 1}`] ?? theme.dark['headings.ink.0'] : undefined);
  for (let level = 1; level <= 6; level++) {
    put(`--tovra-h${level}-ink`, color(darkInk(level) ?? inks[level - 1] ?? inks[0]));
    const a = align[level - 1];
    put(`--tovra-h${level}-align`, ['left', 'center', 'right'].includes(a) ? a : null);
    const b = border[level - 1];
    if (b !== undefined && b !== null && b !== false) put(`--tovra-h${level}-border`, `1px solid var(--tovra-rule)`);
  }
  put('--tovra-accent', color(t.link?.ink));
  const always = t.link?.underline === 'always';
  put('--tovra-link-underline', t.link?.underline === undefined ? null : always ? 'underline' : 'none');
  put('--tovra-link-decoration', color(t.link?.decoration?.color));
  put('--tovra-faint', color(t.inlineCode?.surface));
  put('--tovra-code-ink', color(t.inlineCode?.ink));
  put('--tovra-quote-ink', color(t.blockquote?.ink));
  put('--tovra-quote-border', color(t.blockquote?.border));
  // A zero indent stays unset, so that indenting turned on in the settings still shows one.
  put('--tovra-indent', indents(t) ? length(t.paragraph.firstLineIndent) : null);
  return p;
}

const block = (props) => Object.entries(props).map(([k, v]) => `  ${k}: ${v};`).join('\n');

/// The style sheet of the light theme and the dark one; `absent` as familyList takes it.
export function themeCss(light, dark, absent) {
  return `:root {\n${block(properties(light, false, absent))}\n}\n@media (prefers-color-scheme: dark) {\n:root {\n${block(properties(dark, true, absent))}\n}\n}\n`;
}

export class ThemeStore {
  /// `builtIns`: the objects of the built-in theme files.
  constructor(builtIns) {
    this.builtIns = builtIns.filter((t) => !missingContainer(t));
    this.presets = new Map();
    this.user = [];
    this.goodByFile = new Map();
    this.css = '';
  }

  builtIn(id) {
    return this.presets.get(id) ?? this.builtIns.find((t) => t.id === id) ?? null;
  }

  /// A built-in (or its preset) first, then a user theme; null for an unknown id.
  find(id) {
    if (typeof id !== 'string') return null;
    return this.builtIn(id) ?? this.user.find((t) => t.id === id) ?? null;
  }

  /// The presets: they replace built-ins by id. A file may hold one theme or a list of them.
  takePresets(presets) {
    if (!Array.isArray(presets)) return { error: 'presets must be a list' };
    const themes = presets.flat();
    if (!themes.every(isObject)) return { error: 'every preset must be a theme object' };
    this.presets = new Map(themes.filter((t) => typeof t.id === 'string').map((t) => [t.id, t]));
    return {};
  }

  /// The user themes of an attachment or a later push: merges each theme over the built-in it extends; a
  /// file whose merged object lacks a container keeps its last good object.
  takeUser(payload) {
    const p = isObject(payload) ? payload : {};
    for (const good of Array.isArray(p.lastGood) ? p.lastGood : [])
      if (isObject(good) && typeof good.$file === 'string' && !this.goodByFile.has(good.$file) && !this.problem(good))
        this.goodByFile.set(good.$file, good);
    const loaded = [];
    const files = [];
    const errors = [];
    const taken = [];
    const merged = [];
    for (const theme of Array.isArray(p.themes) ? p.themes : []) {
      if (!isObject(theme)) continue;
      const file = typeof theme.$file === 'string' ? theme.$file : null;
      let use = theme;
      const problem = this.problem(theme);
      if (problem) {
        errors.push(file ? { file, error: problem } : { error: problem });
        use = file ? this.goodByFile.get(file) : null;
        if (!use) continue;
      } else if (file) {
        this.goodByFile.set(file, theme);
      }
      const full = this.resolve(use);
      merged.push(full);
      loaded.push(full.id);
      if (file) files.push(file);
      taken.push(use);
    }
    this.user = merged;
    this.css = typeof p.css === 'string' ? p.css : '';
    return { loaded, files, errors, taken };
  }

  resolve(theme) {
    const base = typeof theme.extends === 'string' ? this.builtIns.find((t) => t.id === theme.extends) : null;
    return merge(base ?? {}, theme);
  }

  problem(theme) {
    const missing = missingContainer(this.resolve(theme));
    return missing ? `missing ${missing}` : null;
  }

  /// The themes shown for the settings' `theme` and `themeDark` (an unknown dark id: the light one).
  shown(appearance) {
    const light = this.find(appearance?.theme) ?? this.find('system') ?? this.builtIns[0] ?? null;
    const dark = this.find(appearance?.themeDark) ?? light;
    return { light, dark };
  }
}

/// Puts the shown themes' style sheet and the user's CSS after it into the document; `absent`
/// as familyList takes it.
export function showThemes(doc, store, appearance, absent) {
  const { light, dark } = store.shown(appearance);
  const sheet = (id) => {
    let el = doc.getElementById(id);
    if (!el) {
      el = doc.createElement('style');
      el.id = id;
      doc.head.appendChild(el);
    }
    return el;
  };
  const themeSheet = sheet('tovra-theme');
  themeSheet.textContent = light ? themeCss(light, dark, absent) : '';
  const userSheet = sheet('tovra-user-css');
  userSheet.textContent = store.css;
  // The user's CSS comes after the theme's styles.
  if (themeSheet.nextSibling !== userSheet) doc.head.insertBefore(userSheet, themeSheet.nextSibling);
  doc.documentElement.dataset.theme = light?.id ?? '';
  return { light, dark };
}

/// The page's one store and what it shows now. The page hands it the built-ins once it starts.
export const pageThemes = {
  store: new ThemeStore([]),
  appearance: {},
  shown: null,
  /// The families the application found missing on this machine, left out of the shown stacks.
  absentFonts: new Set(),
  init(builtIns) {
    this.store = new ThemeStore(builtIns);
  },
  /// `names`, as the attachment carries them; anything else counts as none.
  takeAbsentFonts(names) {
    this.absentFonts = new Set(Array.isArray(names) ? names.filter((n) => typeof n === 'string') : []);
  },
  show(appearance) {
    this.appearance = isObject(appearance) ? appearance : {};
    if (typeof document !== 'undefined') this.shown = showThemes(document, this.store, this.appearance, this.absentFonts);
  },
  reshow() {
    this.show(this.appearance);
  },
  /// Whether the theme shown in the current appearance indents paragraphs.
  indents() {
    if (!this.shown) return false;
    const dark = globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches === true;
    return indents(dark ? this.shown.dark : this.shown.light);
  },
};

/// The appearance settings `a` on the page: the root's font and layout properties, and the themes.
export function applyAppearance(a) {
  const root = document.documentElement.style;
  const set = (name, value) => (value === null ? root.removeProperty(name) : root.setProperty(name, value));
  set('--tovra-font', fontOverride(a.font));
  set('--tovra-font-size', Number(a.fontSizeOverride) > 0 ? `${Number(a.fontSizeOverride)}px` : null);
  set('--tovra-line-height', Number(a.lineHeight) > 0 ? String(Number(a.lineHeight)) : null);
  set('--tovra-line-length', Number.isInteger(a.lineLength) && a.lineLength > 0 ? `${a.lineLength}ch` : null);
  pageThemes.show(a);
}
