// The page's link rewrite: every link of a note that leads to a local file, and their rewrite
// after files or folders moved (wiki.rewrite). The module is loaded on first use and imports no
// package: its caller hands it a Markdown parser (`parse(text)` gives a Lezer tree), so the
// page and the tests share one grammar.
//
// Grammar. A link is one of:
//   - the destination of an inline link or image, `[t](dest "title")`, `![t](dest)`;
//   - the destination of a reference definition, `[label]: dest`;
//   - an autolink `<file:///…>` (other schemes are not local);
//   - the value of an HTML `href` or `src` attribute, quoted or bare;
//   - with `wiki` on, a wiki link `[[name#heading|alias]]` or embed `![[name]]`: `name` is a
//     note's file name (with or without ".md") or a path from the root; `#heading` and `|alias`
//     stay as written.
// Code (spans, fenced and indented blocks) is never looked into. A destination is local when it
// has no scheme, or the file: scheme, and does not start with "#". Its written form is kept when
// it is rewritten: angle brackets, backslash escapes, character references (`&amp;`),
// percent-escapes, a leading "./", NFD letters and the "#…" or "?…" part after the path.
//
// Rewrite context (from the application): `file`, the note's path now; `moves` [{old, next,
// directory}] in order; `root`; `beforeFiles`, the files under the batch's folders, and `files`,
// those and the moved assets, both listed after the moves; `wiki`; `caseSensitive`; `assets`
// {old asset path: new path}. A link's target is resolved from where the note was before the
// moves, carried through the moves (or the assets map), and written again from where the note
// is now; a moved note's relative links are thereby rebased.
//
// A batch names itself with `batch` and sends its two file lists (every file under its folders,
// large) only with its first request to a page: a context with `batch` and without
// `beforeFiles` takes them from that request.

const CODE = new Set(['FencedCode', 'CodeBlock', 'InlineCode', 'CodeText', 'CommentBlock']);
const ATTR = /\b(?:href|src)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/gi;
const WIKI = /(!?)\[\[([^[\]\n|#]*)((?:#[^[\]\n|]*)?(?:\|[^[\]\n]*)?)\]\]/g;
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

// Paths, always absolute and "/"-separated.

export function normalize(path) {
  const out = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') out.pop();
    else out.push(part);
  }
  return `/${out.join('/')}`;
}

const dirname = (path) => path.slice(0, Math.max(path.lastIndexOf('/'), 0)) || '/';
const basename = (path) => path.slice(path.lastIndexOf('/') + 1);
const stem = (name) => (/\.md$|\.markdown$/i.test(name) ? name.replace(/\.(md|markdown)$/i, '') : name);

export function relative(fromDir, to) {
  const a = fromDir.split('/').filter(Boolean);
  const b = to.split('/').filter(Boolean);
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i += 1;
  return [...a.slice(i).map(() => '..'), ...b.slice(i)].join('/') || '.';
}

// Most names are ASCII, which NFC leaves alone: a batch folds every name of a folder tree.
const ASCII = /^[\0-\x7f]*$/;
const nfc = (s) => (ASCII.test(s) ? s : s.normalize('NFC'));

function comparer(caseSensitive) {
  return { key: (p) => (caseSensitive ? nfc(p) : nfc(p).toLowerCase()) };
}

/// Where `path` is after `moves` (or before them, with `back`).
export function relocate(path, moves, caseSensitive = true, back = false) {
  const { key } = comparer(caseSensitive);
  let p = path;
  let k = key(p);
  for (const m of back ? [...moves].reverse() : moves) {
    const [from, to] = back ? [m.next, m.old] : [m.old, m.next];
    const f = key(from);
    if (k === f) p = to;
    else if (k.startsWith(`${f}/`)) p = to + p.slice(from.length);
    else continue;
    k = key(p);
  }
  return p;
}

// Written forms.

function unescapeDest(raw) {
  return raw.replace(/\\([!-/:-@[-`{-~])/g, '$1')
    .replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (all, name) => {
      if (name[0] === '#') return String.fromCodePoint(parseInt(name[1] === 'x' || name[1] === 'X' ? name.slice(2) : name.slice(1), name[1] === 'x' || name[1] === 'X' ? 16 : 10));
      return ENTITIES[name.toLowerCase()] ?? all;
    });
}

function percentDecode(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/// A destination as written: its path decoded and how it was written; null when not local.
export function parseDest(written) {
  let raw = written;
  const angle = raw.startsWith('<') && raw.endsWith('>');
  if (angle) raw = raw.slice(1, -1);
  if (!raw || raw.startsWith('#')) return null;
  let scheme = false;
  if (/^file:/i.test(raw)) {
    scheme = true;
    raw = raw.replace(/^file:(\/\/[^/]*)?/i, '');
  } else if (/^[a-z][a-z0-9+.-]*:/i.test(raw)) {
    return null;
  }
  const cut = raw.search(/[#?]/);
  const path = cut < 0 ? raw : raw.slice(0, cut);
  const suffix = cut < 0 ? '' : raw.slice(cut);
  if (!path) return null;
  const plain = percentDecode(unescapeDest(path));
  return {
    path: plain,
    suffix,
    angle,
    scheme,
    percent: /%[0-9a-f]{2}/i.test(path),
    backslash: /\\[!-/:-@[-`{-~]/.test(path),
    amp: /&[#a-z0-9]+;/i.test(path),
    dot: path.startsWith('./'),
    nfd: plain !== plain.normalize('NFC'),
  };
}

/// `path` written as `form` was written; `html` for an attribute value.
export function writeDest(path, form, html = false) {
  let p = form.nfd ? path.normalize('NFD') : path.normalize('NFC');
  if (form.dot && !p.startsWith('.') && !p.startsWith('/')) p = `./${p}`;
  if (form.scheme) {
    p = `file://${p.split('/').map((s) => encodeURIComponent(s)).join('/')}`;
  } else if (form.percent) {
    p = p.split('/').map((s) => encodeURIComponent(s).replace(/%2C/g, ',').replace(/%26/g, '&')).join('/');
  } else if (form.angle) {
    p = p.replace(/([<>\\])/g, '\\$1');
  } else if (!html) {
    p = p.replace(/%/g, '%25').replace(/ /g, '%20');
    if (form.backslash || !balanced(p)) p = p.replace(/([()\\])/g, '\\$1');
  }
  if (form.amp) p = p.replace(/&/g, '&amp;');
  else if (form.backslash && !html && !form.angle) p = p.replace(/&(?=[#a-z0-9]+;)/gi, '\\&');
  const out = p + form.suffix;
  return form.angle ? `<${out}>` : out;
}

function balanced(text) {
  let depth = 0;
  for (const c of text) {
    if (c === '(') depth += 1;
    else if (c === ')' && --depth < 0) return false;
  }
  return depth === 0;
}

// Finding the links.

/// The code ranges of a tree, and every link destination outside them: {from, to, dest, html}.
function scan(text, tree) {
  const code = [];
  const dests = [];
  tree.iterate({
    enter(node) {
      if (CODE.has(node.name)) {
        code.push([node.from, node.to]);
        return false;
      }
      if (node.name === 'Link' || node.name === 'Image' || node.name === 'LinkReference' || node.name === 'Autolink') {
        const url = node.node.getChild('URL');
        if (url) {
          const angled = node.name === 'Autolink';
          const from = angled ? url.from - 1 : url.from;
          const to = angled ? url.to + 1 : url.to;
          if (text[from] === '<' || !angled) dests.push({ from, to, dest: text.slice(from, to), html: false });
        }
        return node.name === 'LinkReference' ? false : undefined;
      }
      if (node.name === 'HTMLTag' || node.name === 'HTMLBlock') {
        const html = text.slice(node.from, node.to);
        for (const m of html.matchAll(ATTR)) {
          const value = m[1] ?? m[2] ?? m[3];
          const start = node.from + m.index + m[0].length - value.length - (m[3] === undefined ? 1 : 0);
          dests.push({ from: start, to: start + value.length, dest: value, html: true });
        }
        return false;
      }
      return undefined;
    },
  });
  return { code, dests };
}

/// Every link of `text` that leads to a local file or names a note: {from, to, dest, kind},
/// kind "link", "html" or "wiki" (dest is then the name), in order.
export function linksIn(text, parse, { wiki = false } = {}) {
  const { code, dests } = scan(text, parse(text));
  const found = dests.filter((d) => parseDest(d.dest)).map((d) => ({ ...d, kind: d.html ? 'html' : 'link' }));
  if (wiki) found.push(...wikiNames(text, code));
  return found.sort((a, b) => a.from - b.from).map(({ from, to, dest, kind }) => ({ from, to, dest, kind }));
}

function wikiNames(text, code) {
  const inCode = (at) => code.some(([from, to]) => at >= from && at < to);
  const found = [];
  for (const m of text.matchAll(WIKI)) {
    if (inCode(m.index)) continue;
    const lead = m[2].length - m[2].trimStart().length;
    const name = m[2].trim();
    if (!name) continue;
    const from = m.index + m[1].length + 2 + lead;
    found.push({ from, to: from + name.length, dest: name, kind: 'wiki' });
  }
  return found;
}

// Rewriting.

/// The changes that make the links of `text` follow the context's moves: [{from, to, insert}].
export function linkChanges(text, parse, context) {
  const moves = Array.isArray(context.moves) ? context.moves.filter((m) => typeof m?.old === 'string' && typeof m?.next === 'string') : [];
  const file = typeof context.file === 'string' ? context.file : '';
  // Taken first: the batch's first request leaves its lists for the next ones.
  const lists = listsOf(context);
  if (!file || !moves.length) return [];
  const caseSensitive = context.caseSensitive !== false;
  const { key } = comparer(caseSensitive);
  const assets = context.assets && typeof context.assets === 'object' ? context.assets : {};
  const assetKeys = new Map(Object.entries(assets).filter(([, v]) => typeof v === 'string').map(([k, v]) => [key(k), v]));
  const oldFile = relocate(file, moves, caseSensitive, true);
  const oldDir = dirname(oldFile);
  const newDir = dirname(file);
  const follow = (target) => assetKeys.get(key(target)) ?? relocate(target, moves, caseSensitive);
  const changes = [];
  for (const link of linksIn(text, parse, { wiki: context.wiki === true })) {
    if (link.kind === 'wiki') {
      const name = wikiRewrite(link.dest, context, lists, moves, { caseSensitive, key });
      if (name !== null && name !== link.dest) changes.push({ from: link.from, to: link.to, insert: name });
      continue;
    }
    const form = parseDest(link.dest);
    const absolute = form.path.startsWith('/');
    const target = normalize(absolute ? form.path : `${oldDir}/${form.path}`);
    const next = follow(target);
    if (next === target && newDir === oldDir) continue;
    // A link that still leads where it led keeps its text (a note moved with its target).
    if (absolute ? next === target : normalize(`${newDir}/${form.path}`) === next) continue;
    const written = absolute ? next : relative(newDir, next);
    const insert = writeDest(written, form, link.kind === 'html');
    if (insert !== link.dest) changes.push({ from: link.from, to: link.to, insert });
  }
  return changes;
}

// The file lists of the last batch that sent them, with their name indexes.
let batchLists = null;

/// The file lists `context` refers to: its own, or those its batch sent before.
function listsOf(context) {
  const batch = context.batch;
  if (batch === undefined || Array.isArray(context.beforeFiles)) {
    const lists = {
      batch,
      before: Array.isArray(context.beforeFiles) ? context.beforeFiles : [],
      after: Array.isArray(context.files) ? context.files : [],
      indexes: new Map(),
    };
    if (batch !== undefined) batchLists = lists;
    return lists;
  }
  if (batchLists?.batch === batch) return batchLists;
  throw new Error('wiki.rewrite: the file lists of this batch never came');
}

// Wiki names match notes without regard to case, as the wiki index resolves them.
const fold = (name) => nfc(name).toLowerCase();

/// The lists' files by wiki name, made once per batch: `before` where each file was before the
/// moves (the lists are taken after them), `after` where it is now; each by stem and by whole
/// name.
function namesIndex(lists, moves, caseSensitive) {
  const id = `${caseSensitive}\n${JSON.stringify(moves)}`;
  let index = lists.indexes.get(id);
  if (index) return index;
  const byName = (paths) => {
    const stems = new Map();
    const bases = new Map();
    const add = (map, name, path) => {
      const k = fold(name);
      const list = map.get(k);
      if (list) list.push(path);
      else map.set(k, [path]);
    };
    for (const path of paths) {
      const base = basename(path);
      add(bases, base, path);
      add(stems, stem(base), path);
    }
    return { stems, bases };
  };
  index = {
    before: byName(lists.before.map((p) => relocate(p, moves, caseSensitive, true))),
    after: byName(lists.after),
  };
  lists.indexes.set(id, index);
  return index;
}

/// The new name of a wiki link after the moves, or null when it is to stay.
function wikiRewrite(name, context, lists, moves, { caseSensitive, key }) {
  const same = (a, b) => fold(a) === fold(b);
  const root = typeof context.root === 'string' ? context.root : '';
  // "Trip" names Trip.md; "Trip.md" and "map.png" name the file by its whole name.
  const hasExt = /\.[a-z0-9]{1,8}$/i.test(name);
  const nameOf = (path) => (hasExt ? basename(path) : stem(basename(path)));
  const named = (side, wanted) => (hasExt ? side.bases : side.stems).get(fold(wanted)) ?? [];
  if (name.includes('/')) {
    if (!root) return null;
    for (const candidate of hasExt ? [name] : [`${name}.md`, `${name}.markdown`, name]) {
      const target = normalize(`${root}/${candidate}`);
      const next = relocate(target, moves, caseSensitive);
      if (next === target) continue;
      const written = relative(root, next);
      return hasExt ? written : stem(written);
    }
    return null;
  }
  // A bare name: the note of that name that moved, when no other note had it.
  const index = namesIndex(lists, moves, caseSensitive);
  const holders = named(index.before, name);
  const moved = holders.filter((p) => relocate(p, moves, caseSensitive) !== p);
  if (moved.length !== 1 || holders.length !== 1) {
    if (holders.length || moved.length !== 0) return null;
    // Not listed (a batch without inventory): the moved files themselves.
    const direct = moves.filter((m) => !m.directory && same(nameOf(m.old), name));
    if (direct.length !== 1) return null;
    return written(nameOf(relocate(direct[0].old, moves, caseSensitive)), name);
  }
  const next = relocate(moved[0], moves, caseSensitive);
  const newName = nameOf(next);
  if (same(newName, name)) return null;
  // The new name must name only this note; else the path from the root does.
  const clash = named(index.after, newName).filter((p) => key(p) !== key(next));
  if (clash.length && root) {
    const path = relative(root, next);
    return hasExt ? path : stem(path);
  }
  return written(newName, name);
}

const written = (name, was) => (was !== was.normalize('NFC') ? name.normalize('NFD') : name.normalize('NFC'));

/// `changes` applied to `text`, and their inverse in the new text: {text, undo}.
export function applyChanges(text, changes) {
  const sorted = [...changes].sort((a, b) => a.from - b.from);
  let out = '';
  let at = 0;
  let delta = 0;
  const undo = [];
  for (const c of sorted) {
    if (c.from < at || c.to < c.from || c.to > text.length) throw new Error('wiki.rewrite: overlapping or invalid changes');
    out += text.slice(at, c.from) + c.insert;
    undo.push({ from: c.from + delta, to: c.from + delta + c.insert.length, insert: text.slice(c.from, c.to) });
    delta += c.insert.length - (c.to - c.from);
    at = c.to;
  }
  return { text: out + text.slice(at), undo };
}

function restoreChanges(restore, text) {
  if (typeof restore.expect !== 'string' || restore.expect !== text) throw new Error('wiki.rewrite: the text is not the one the journal expects');
  const changes = Array.isArray(restore.changes) ? restore.changes : [];
  return changes.map((c) => {
    if (!Number.isInteger(c?.from) || !Number.isInteger(c?.to) || typeof c?.insert !== 'string') throw new Error('wiki.rewrite: malformed restore change');
    return { from: c.from, to: c.to, insert: c.insert };
  });
}

/// What wiki.rewrite does to `text` for `payload` (a context, or a replay's {restore}): the
/// changes to make, and the reply's text and undo.
export function rewritePlan(text, parse, payload) {
  // A replay that brings its batch's lists leaves them for the batch's other requests.
  if (payload.restore && Array.isArray(payload.beforeFiles)) listsOf(payload);
  const changes = payload.restore && typeof payload.restore === 'object'
    ? restoreChanges(payload.restore, text)
    : linkChanges(text, parse, payload);
  return { changes, ...applyChanges(text, changes) };
}
