// The page's link engine: the links of a note's text as the editor's own Markdown parse reads
// them, and where each one leads within a job's input (the texts and the folder's inventory the
// application captured). No view and no DOM: the jobs load it on first use.
//
// Positions are UTF-16 offsets into the text, lines count from 1 and columns from 0 within the
// line, as the page counts everywhere. Names compare exactly as the input spells them (an NFC
// and an NFD spelling are two files), letter case aside when the volume ignores it.
import { parser as commonmark } from '@lezer/markdown';
import { markdownExtensions } from './language.js';
import { markdownFlags } from './flags.js';
import { slug } from './slug.js';

// The rename and extraction plans load with the engine.
export { planExtract, planRename } from './headingplans.js';

/// Parts of a note where nothing is a link.
const CODE = new Set(['InlineCode', 'FencedCode', 'CodeBlock', 'InlineMath', 'BlockMath', 'FrontMatter', 'CommentBlock', 'Comment', 'ProcessingInstructionBlock']);
const WIKI = /(!?)\[\[([^[\]\n|#]*)(?:#([^[\]\n|]*))?(?:\|([^[\]\n]*))?\]\]/g;
const HTML_TAG = /<([a-zA-Z][a-zA-Z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
const ATTRIBUTE = /([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/g;
/// Elements whose `href`/`src` the page checks; any other element's resource is not checked.
const HTML_LINKS = { a: 'href', img: 'src' };
const HTML_RESOURCES = new Set(['href', 'src', 'data', 'poster']);
const MARKDOWN = /\.(md|markdown|mdown|mkd|mkdn|mdwn)$/i;
const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
const WEB = /^(https?:|ftp:|\/\/|www\.)/i;
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

/// Text that may hold a link, an image, an autolink, HTML or a bare web or mail address ("mailto:"
/// and "xmpp:" ones hold an "@" too); text without any of these holds none.
const LINK_SYNTAX = /[[<@]|:\/\/|www\./;

/// `parser` made to read the inline syntax only of text that may hold a link: the blocks, the
/// headings' extents and every link come out as the full parse gives them, and the notes' plain
/// paragraphs, the bulk of a folder, cost no inline parse.
function linksOnly(parser) {
  const inline = parser.parseInline;
  parser.parseInline = function parseInline(text, offset) {
    return LINK_SYNTAX.test(text) ? inline.call(this, text, offset) : [];
  };
  return parser;
}

/// A paragraph whose inline parse finds nothing leaves no node: the engine's readers look for
/// links, code and headings, and a tree for each of a folder's plain paragraphs was most of
/// what its parse built.
const sparseParagraph = {
  nextLine: () => false,
  finish(cx, leaf) {
    const inline = cx.parser.parseInline(leaf.content, leaf.start);
    if (inline.length) cx.addLeafElement(leaf, cx.elt('Paragraph', leaf.start, leaf.start + leaf.content.length, inline));
    return true;
  },
};
const SparseParagraphs = { parseBlock: [{ name: 'SparseParagraph', leaf: () => sparseParagraph }] };

const parsers = new Map();
/// The editor's parser for the Markdown switches of a job's input (its `flags`), and
/// `linkParser`, a second one that reads inline syntax only where a link may be (for the links
/// and the headings of a text, not for its inline formatting).
export function parserFor(flags) {
  const dialect = markdownFlags(flags ?? {});
  const key = JSON.stringify(dialect);
  if (!parsers.has(key)) {
    const configure = (...more) => commonmark.configure([...markdownExtensions(dialect), ...more]);
    parsers.set(key, { parser: configure(), linkParser: linksOnly(configure(SparseParagraphs)), obsidian: dialect.obsidian });
  }
  return parsers.get(key);
}

/// Character references (`&amp;`, `&#38;`, `&#x26;`) replaced by their characters.
export function decodeEntities(text) {
  return text.replace(/&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]+);/g, (whole, name) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

/// A Markdown destination as it means: angle brackets off, backslash escapes and character
/// references undone (percent-escapes stay).
export function unescapeDestination(written) {
  const plain = written.startsWith('<') && written.endsWith('>') ? written.slice(1, -1) : written;
  return decodeEntities(plain.replace(/\\([!-/:-@[-`{-~])/g, '$1'));
}

const referenceLabel = (text) => text.replace(/^\[|\]$/g, '').trim().replace(/\s+/g, ' ').toLowerCase();

/// Line starts of a text, and a position's line and column.
function lineIndex(text) {
  const starts = [0];
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  return (pos) => {
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (starts[mid] <= pos) low = mid;
      else high = mid - 1;
    }
    return { line: low + 1, column: pos - starts[low] };
  };
}

/// The links of `text`, in text order. Each: {kind, from, to, line, column, match, dest} with
/// `kind` one of "link", "image", "reference" (a use of a definition: `label`, `image`),
/// "definition" (`label`), "autolink", "url" (a bare web address), "html" (`tag`, `attribute`),
/// "wiki" (`embed`, `name`, `fragment`, `alias`). `dest` is the destination as written; `match`
/// the source text of the link. Wiki links are found whatever the Obsidian switch says: the
/// caller decides what they are.
///
/// With `mayLink`, a predicate on a stretch of text, the inline syntax of a paragraph, heading
/// or table cell is read only when `mayLink` accepts its text, and wiki links only when it
/// accepts theirs: the links of every other stretch are left out, the rest are as without it.
export function scanLinks(text, flags = {}, { mayLink = null } = {}) {
  if (!LINK_SYNTAX.test(text)) return [];
  const { linkParser } = parserFor(flags);
  const tree = (mayLink ? lazyParser(linkParser, mayLink) : linkParser).parse(text);
  const at = lineIndex(text);
  const links = [];
  const code = [];
  const add = (link) => {
    const { line, column } = at(link.from);
    link.line = line;
    link.column = column;
    link.match = text.slice(link.from, link.to);
    links.push(link);
  };
  tree.iterate({
    enter(node) {
      const name = node.name;
      if (CODE.has(name)) {
        code.push([node.from, node.to]);
        return false;
      }
      if (name === 'Link' || name === 'Image') {
        const url = node.node.getChild('URL');
        const label = node.node.getChild('LinkLabel');
        const image = name === 'Image';
        if (url) {
          add({ kind: image ? 'image' : 'link', from: node.from, to: node.to, dest: text.slice(url.from, url.to), destFrom: url.from, destTo: url.to });
        } else {
          // [text][label], [label][] and the shortcut [label]: the label is the text when empty.
          const marks = node.node.getChildren('LinkMark');
          const textEnd = marks.length > 1 ? marks[1].from : node.to;
          const written = label && label.to - label.from > 2 ? text.slice(label.from, label.to) : text.slice(node.from + (image ? 2 : 1), textEnd);
          add({ kind: 'reference', from: node.from, to: node.to, label: referenceLabel(written), image, shortcut: !label, dest: '' });
        }
        return undefined;
      }
      if (name === 'LinkReference') {
        const url = node.node.getChild('URL');
        const label = node.node.getChild('LinkLabel');
        if (url && label) add({ kind: 'definition', from: node.from, to: node.to, dest: text.slice(url.from, url.to), destFrom: url.from, destTo: url.to, label: referenceLabel(text.slice(label.from, label.to)) });
        return false;
      }
      if (name === 'Autolink') {
        const url = node.node.getChild('URL');
        if (url) add({ kind: 'autolink', from: node.from, to: node.to, dest: text.slice(url.from, url.to), destFrom: url.from, destTo: url.to });
        return false;
      }
      if (name === 'URL') {
        // Bare web addresses only: a link's own destination was taken with the link.
        if (node.node.parent && node.node.parent.name !== 'Paragraph' && !/Heading|TableCell|Emphasis|Strikethrough/.test(node.node.parent.name)) return false;
        add({ kind: 'url', from: node.from, to: node.to, dest: text.slice(node.from, node.to), destFrom: node.from, destTo: node.to });
        return false;
      }
      if (name === 'HTMLTag' || name === 'HTMLBlock') {
        const html = text.slice(node.from, node.to);
        for (const tag of html.matchAll(HTML_TAG)) {
          const element = tag[1].toLowerCase();
          const attributesAt = node.from + tag.index + 1 + tag[1].length;
          for (const attribute of tag[2].matchAll(ATTRIBUTE)) {
            const key = attribute[1].toLowerCase();
            if (!HTML_RESOURCES.has(key) || (HTML_LINKS[element] && HTML_LINKS[element] !== key)) continue;
            const value = attribute[2] ?? attribute[3] ?? attribute[4];
            const quoted = attribute[4] === undefined ? 1 : 0;
            const from = attributesAt + attribute.index + attribute[0].length - value.length - quoted;
            add({ kind: 'html', from, to: from + value.length, dest: value, destFrom: from, destTo: from + value.length, tag: element, attribute: key });
          }
        }
        return false;
      }
      return undefined;
    },
  });
  // Wiki links outside code; the parse reads "[[a]]" as text around a shortcut link, which
  // gives way to the wiki link.
  code.sort((a, b) => a[0] - b[0]);
  const inCode = (pos) => {
    let low = 0;
    let high = code.length - 1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      if (code[mid][1] <= pos) low = mid + 1;
      else if (code[mid][0] > pos) high = mid - 1;
      else return true;
    }
    return false;
  };
  const wikis = [];
  for (const m of text.matchAll(WIKI)) {
    const name = m[2].trim();
    const fragment = (m[3] ?? '').trim();
    if ((!name && !fragment) || (mayLink && !mayLink(m[0])) || inCode(m.index)) continue;
    wikis.push({ kind: 'wiki', from: m.index, to: m.index + m[0].length, dest: m[0], embed: m[1] === '!', name, fragment, alias: m[4] ?? null });
  }
  if (!wikis.length) return links;
  const covered = (link) => wikis.some((w) => link.from >= w.from && link.to <= w.to);
  const kept = links.filter((link) => link.kind !== 'reference' || !covered(link));
  for (const w of wikis) {
    const { line, column } = at(w.from);
    kept.push(Object.assign(w, { line, column, match: w.dest }));
  }
  return kept.sort((a, b) => a.from - b.from);
}

/// `parser` reading the inline syntax only of the stretches `mayLink` accepts. The blocks are
/// the same, as no block depends on the inline syntax within it; the rest of the inline parse,
/// most of a parse's work, is skipped.
function lazyParser(parser, mayLink) {
  const lazy = Object.create(parser);
  lazy.parseInline = (text, offset) => (mayLink(text) ? parser.parseInline(text, offset) : []);
  return lazy;
}

/// Joins "/"-separated `path` to the folder `base` (absolute), "." and ".." resolved.
export function joinPath(base, path) {
  const parts = path.startsWith('/') ? [] : base.split('/').filter(Boolean);
  for (const part of path.split('/')) {
    if (!part || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

const folderOf = (path) => path.slice(0, Math.max(path.lastIndexOf('/'), 0)) || '/';
const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

/// The relative path from folder `from` to `to`, both absolute.
export function relativePath(from, to) {
  const a = from.split('/').filter(Boolean);
  const b = to.split('/').filter(Boolean);
  let same = 0;
  while (same < a.length && same < b.length - 1 && a[same] === b[same]) same++;
  return [...Array(a.length - same).fill('..'), ...b.slice(same)].join('/') || '.';
}

/// What a job reads of its input, indexed for the lookups of every link.
export class Inventory {
  /// `input` is a DocumentCheckInput the caller checked for its arrays.
  constructor(input) {
    this.input = input;
    this.root = input.root;
    this.prefix = input.root === '/' ? '/' : `${input.root}/`;
    this.caseSensitive = input.caseSensitive !== false;
    this.complete = input.inventoryComplete !== false;
    this.obsidian = parserFor(input.flags).obsidian;
    const key = this.key;
    this.files = new Map(input.files.map((path) => [key(path), path]));
    this.directories = new Set(input.directories.map(key));
    this.unavailable = new Set(input.unavailable.map(key));
    this.skipped = new Set(input.skipped.filter((s) => s && s.path !== input.root).map((s) => key(String(s.path))));
    this.documents = new Map(input.documents.map((d) => [key(d.path), d]));
    this.anchors = new Map();
    this.names = null;
  }

  key = (path) => (this.caseSensitive ? path : path.toLowerCase());

  inside(path) {
    return path === this.root || path.startsWith(this.prefix);
  }

  /// What stands at an absolute path: {state, path} with state "file", "directory", "outside",
  /// "unreadable" (or below such an item), "unchecked" (skipped, or below), "partialInventory"
  /// or "missing"; `path` as the inventory spells it when found.
  find(path) {
    if (!this.inside(path)) return { state: 'outside', path };
    const key = this.key(path);
    if (this.files.has(key)) return { state: 'file', path: this.files.get(key) };
    if (this.directories.has(key) || path === this.root) return { state: 'directory', path };
    for (let at = key; at.length >= this.prefix.length; at = folderOf(at)) {
      if (this.unavailable.has(at)) return { state: 'unreadable', path };
      if (this.skipped.has(at)) return { state: 'unchecked', path };
      if (at === '/') break;
    }
    return { state: this.complete ? 'missing' : 'partialInventory', path };
  }

  document(path) {
    return this.documents.get(this.key(path)) ?? null;
  }

  /// The files a wiki name names: by path below the root or by file name, with or without a
  /// Markdown extension.
  byName(name) {
    if (!this.names) {
      this.names = new Map();
      const note = (key, path) => {
        if (!this.names.has(key)) this.names.set(key, []);
        if (!this.names.get(key).includes(path)) this.names.get(key).push(path);
      };
      for (const path of this.files.values()) {
        if (!this.inside(path)) continue;
        const file = this.key(baseName(path));
        note(file, path);
        if (MARKDOWN.test(file)) note(file.replace(MARKDOWN, ''), path);
      }
    }
    const wanted = this.key(name);
    if (!wanted.includes('/')) return this.names.get(wanted) ?? [];
    const found = [];
    for (const path of this.files.values()) {
      const rel = this.key(path.slice(this.prefix.length));
      if (!this.inside(path)) continue;
      const bare = rel.replace(MARKDOWN, '');
      if ([rel, bare].some((r) => r === wanted || r.endsWith(`/${wanted}`))) found.push(path);
    }
    return found;
  }

  /// The anchors of a read document: heading slugs (with the numbered forms of repeats),
  /// heading texts in lower case, block ids ("^id") and HTML ids and names.
  anchorsOf(doc) {
    const cached = this.anchors.get(doc.path);
    if (cached) return cached;
    const anchors = new Set();
    const tree = parserFor(this.input.flags).linkParser.parse(doc.text);
    const seen = new Map();
    tree.iterate({
      enter: (node) => {
        if (CODE.has(node.name)) return false;
        if (!/^(ATX|Setext)Heading/.test(node.name)) return undefined;
        let heading = doc.text.slice(node.from, node.to);
        heading = node.name.startsWith('ATX') ? heading.replace(/^#{1,6}\s*|\s*#+\s*$/g, '') : heading.split('\n')[0];
        const s = slug(heading);
        const n = seen.get(s) ?? 0;
        seen.set(s, n + 1);
        anchors.add(n ? `${s}-${n}` : s);
        if (n) anchors.add(`${s}-${n + 1}`);
        anchors.add(heading.trim().toLowerCase());
        return false;
      },
    });
    for (const m of doc.text.matchAll(/(?:^|\s)\^([A-Za-z0-9-]+)[ \t]*$/gm)) anchors.add(`^${m[1]}`);
    for (const m of doc.text.matchAll(/<[a-zA-Z][^>]*?\s(?:id|name)\s*=\s*["']?([^"'\s>]+)/g)) anchors.add(decodeEntities(m[1]));
    this.anchors.set(doc.path, anchors);
    return anchors;
  }
}

/// Splits a destination (unescaped) into its path and its fragment, drops a query, and undoes
/// percent-escapes: {scheme: "web" | "other" | null, path, fragment} or {invalid: true}.
export function destinationParts(dest) {
  const trimmed = dest.trim();
  if (WEB.test(trimmed)) return { scheme: 'web' };
  let rest = trimmed;
  if (SCHEME.test(rest)) {
    if (!/^file:/i.test(rest)) return { scheme: 'other' };
    rest = rest.replace(/^file:(\/\/(localhost)?(?=\/))?/i, '');
    if (!rest.startsWith('/')) return { invalid: true };
  }
  const hash = rest.indexOf('#');
  const fragment = hash === -1 ? '' : rest.slice(hash + 1);
  let path = hash === -1 ? rest : rest.slice(0, hash);
  const query = path.indexOf('?');
  if (query !== -1) path = path.slice(0, query);
  try {
    path = decodeURIComponent(path);
  } catch {
    return { invalid: true };
  }
  if (path.includes('\0')) return { invalid: true };
  let decodedFragment = fragment;
  try {
    decodedFragment = decodeURIComponent(fragment);
  } catch {
    // A fragment is compared as written then.
  }
  return { scheme: null, path, fragment: decodedFragment, rawFragment: fragment, absolute: path.startsWith('/'), rootRelative: path.startsWith('/') && !/^file:/i.test(trimmed) };
}

/// Where one link of `doc` leads: {kind: "web"} for web links, null for what is not checked at
/// all (other schemes, empty destinations), or {kind: "local", path, fragment, state, target,
/// code, wiki, resource} with `code` the issue it gives (or null), `target` what the issue
/// names (an absolute path, a wiki name or a label).
export function resolveLink(link, doc, inventory, { image = false } = {}) {
  if (link.kind === 'wiki') return resolveWiki(link, doc, inventory);
  const dest = link.kind === 'html' ? decodeEntities(link.dest) : link.kind === 'url' || link.kind === 'autolink' ? link.dest : unescapeDestination(link.dest);
  if (link.kind === 'url' || link.kind === 'autolink') {
    if (WEB.test(dest)) return { kind: 'web' };
    if (!/^file:/i.test(dest)) return null;
  }
  if (!dest.trim()) return null;
  const parts = destinationParts(dest);
  if (parts.scheme === 'web') return { kind: 'web' };
  if (parts.scheme === 'other') return null;
  if (parts.invalid) return { kind: 'local', code: 'invalid', target: dest };
  const isImage = image || link.kind === 'image' || (link.kind === 'html' && link.tag === 'img');
  let path;
  if (!parts.path) path = doc.path;
  else if (parts.rootRelative && isImage && typeof doc.imageRoot === 'string' && doc.imageRoot) path = joinPath(joinPath(folderOf(doc.path), doc.imageRoot), `.${parts.path}`);
  else path = joinPath(folderOf(doc.path), parts.path);
  const resource = link.kind === 'html' && !(HTML_LINKS[link.tag] === link.attribute);
  const out = { kind: 'local', path, fragment: parts.fragment, rawFragment: parts.rawFragment, absolute: parts.absolute, image: isImage, resource };
  if (resource) return { ...out, code: 'unsupportedResource', target: path };
  // A fragment alone points into the document itself, wherever it lies.
  return withTarget(out, parts.path ? inventory.find(path) : { state: 'file', path }, inventory);
}

function withTarget(out, found, inventory) {
  const path = found.path;
  if (found.state !== 'file' && found.state !== 'directory') return { ...out, path, state: found.state, code: found.state, target: path };
  const result = { ...out, path, state: found.state, code: null, target: path };
  if (!out.fragment) return result;
  const anchor = out.fragment;
  const doc = inventory.document(path);
  if (!doc) return MARKDOWN.test(path) ? { ...result, code: 'uncheckedAnchor', target: `${path}#${anchor}` } : result;
  const anchors = inventory.anchorsOf(doc);
  const wanted = anchor.startsWith('^') ? anchor : anchor.trim().toLowerCase();
  const known = anchors.has(wanted) || anchors.has(slug(anchor)) || anchors.has(anchor);
  return known ? result : { ...result, code: 'anchor', target: `${path}#${anchor}` };
}

function resolveWiki(link, doc, inventory) {
  if (!inventory.obsidian) return { kind: 'local', code: 'obsidianSyntax', target: link.name || `#${link.fragment}`, wiki: true, counted: false };
  const out = { kind: 'local', fragment: link.fragment, wiki: true, image: link.embed };
  if (!link.name) return withTarget({ ...out, path: doc.path }, { state: 'file', path: doc.path }, inventory);
  const found = inventory.byName(link.name);
  if (found.length > 1) return { ...out, path: null, code: 'ambiguous', target: link.name };
  if (!found.length) {
    // A name spelled as a path may still point at an item the walk skipped or could not use.
    const asPath = joinPath(folderOf(doc.path), link.name);
    const near = inventory.find(asPath);
    const state = near.state === 'unreadable' || near.state === 'unchecked' || near.state === 'outside' ? near.state : inventory.complete ? 'missing' : 'partialInventory';
    return { ...out, path: null, state, code: state, target: state === 'missing' || state === 'partialInventory' ? link.name : asPath };
  }
  return withTarget({ ...out, path: found[0] }, { state: 'file', path: found[0] }, inventory);
}

/// The links of one document resolved, reference uses joined to their definitions:
/// [{link, where}] for every link that is examined, plus the counts {local, web}. A reference
/// use is examined at its definition; an undefined full or collapsed reference is an issue of
/// its own. `links` are the document's scanLinks, when the caller has them already; `mayLink` as
/// for scanLinks otherwise.
export function documentLinks(doc, inventory, { mayLink = null, links = null } = {}) {
  links ??= scanLinks(doc.text, inventory.input.flags, { mayLink });
  const definitions = new Map();
  for (const link of links) if (link.kind === 'definition' && !definitions.has(link.label)) definitions.set(link.label, { link, image: false, plain: false });
  const out = [];
  let web = 0;
  let local = 0;
  for (const link of links) {
    if (link.kind !== 'reference') continue;
    const definition = definitions.get(link.label);
    if (definition) {
      if (link.image) definition.image = true;
      else definition.plain = true;
    } else if (!link.shortcut) {
      out.push({ link, where: { kind: 'local', code: 'undefinedReference', target: link.label } });
    }
  }
  for (const link of links) {
    if (link.kind === 'reference') continue;
    let where;
    if (link.kind === 'definition') {
      const use = definitions.get(link.label);
      if (use?.link !== link) continue;  // a repeated definition is never used
      where = resolveLink(link, doc, inventory, { image: use.image && !use.plain });
      // One destination read two ways: whatever each finds, one of them is wrong.
      if (use.image && use.plain && where?.kind === 'local' && where.path) {
        const asImage = resolveLink(link, doc, inventory, { image: true });
        if (asImage.path !== where.path) where = { ...where, code: 'referenceContext', target: where.path };
      }
    } else {
      where = resolveLink(link, doc, inventory);
    }
    if (!where) continue;
    if (where.kind === 'web') web++;
    else if (where.counted !== false) local++;
    out.push({ link, where });
  }
  out.sort((a, b) => a.link.from - b.link.from);
  return { links: out, local, web };
}

/// An issue record for a link of `doc`.
export function issueOf(doc, link, code, target) {
  return { file: doc.path, from: link.from, to: link.to, line: link.line, column: link.column, match: link.match, code, target };
}

/// The link check of one document: {issues, local, web}.
export function checkDocument(doc, inventory) {
  const { links, local, web } = documentLinks(doc, inventory);
  const issues = [];
  for (const { link, where } of links) if (where.kind === 'local' && where.code) issues.push(issueOf(doc, link, where.code, where.target));
  return { issues, local, web };
}

/// A destination for the copy: `relative` escaped for where it is written, and the fragment as
/// it was written.
function writtenDestination(link, relative, rawFragment) {
  const encoded = relative.split('/').map((part) => encodeURIComponent(part).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)).join('/');
  const written = rawFragment ? `${encoded}#${rawFragment}` : encoded;
  return link.kind !== 'html' && link.dest.startsWith('<') ? `<${written}>` : written;
}

/// The copy plan of the documents `selected` (absolute paths, in order). `step` is awaited
/// after every document and may throw to end the plan. Documents keep their place below the
/// root; local files they link to are copied once each; links that would leave the copy are
/// rewritten relative, and only the entries of rewritten documents carry `text`.
export async function planCopy(inventory, selected, step = async () => {}) {
  const entries = [];
  const issues = [];
  const copied = new Set();
  const chosen = new Set(selected.map(inventory.key));
  const leftOut = new Set();
  let web = 0;
  for (const path of selected) {
    const doc = inventory.document(path);
    if (!doc) continue;
    if (!inventory.inside(doc.path)) {
      issues.push({ file: doc.path, from: 0, to: 0, line: 0, column: 0, match: '', code: 'outside', target: doc.path });
      continue;
    }
    const entry = { source: doc.path, path: doc.path.slice(inventory.prefix.length) };
    entries.push(entry);
    copied.add(inventory.key(doc.path));
    const { links, web: webLinks } = documentLinks(doc, inventory);
    web += webLinks;
    const edits = [];
    for (const { link, where } of links) {
      if (where.kind !== 'local') continue;
      const code = where.code === 'anchor' || where.code === 'uncheckedAnchor' ? null : where.code;
      if (code) {
        issues.push(issueOf(doc, link, code, where.target));
        continue;
      }
      if (where.state !== 'file' || where.path === doc.path) continue;
      const key = inventory.key(where.path);
      if (MARKDOWN.test(where.path) || inventory.document(where.path)) {
        // One issue for each document left out, at its first link.
        if (!chosen.has(key) && !leftOut.has(key)) {
          leftOut.add(key);
          issues.push(issueOf(doc, link, 'notIncluded', where.path));
        }
      } else if (!copied.has(key)) {
        copied.add(key);
        entries.push({ source: where.path, path: where.path.slice(inventory.prefix.length) });
      }
      // Absolute and root-relative destinations would point out of the copy.
      if (where.absolute && link.destFrom !== undefined) {
        const raw = link.kind === 'html' ? link.dest : link.dest.replace(/^<(.*)>$/s, '$1');
        const rawFragment = raw.includes('#') ? raw.slice(raw.indexOf('#') + 1) : '';
        edits.push({ from: link.destFrom, to: link.destTo, insert: writtenDestination(link, relativePath(folderOf(doc.path), where.path), rawFragment) });
      }
    }
    if (edits.length) {
      let text = doc.text;
      for (const edit of edits.sort((a, b) => b.from - a.from)) text = text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
      entry.text = text;
    }
    await step();
  }
  return { entries, issues, web };
}

/// Lower case without the final sigma's own form, which depends on the letter after it: a
/// name and a text holding it then fold alike.
const fold = (text) => text.toLowerCase().replace(/\u03c2/g, '\u03c3');
const ESCAPED = /[%&\\]/;
const NON_ASCII = /[^\x00-\x7f]/;
const BACKSLASH_ESCAPE = /\\([!-/:-@[-`{-~])/g;

/// Percent-escapes undone where they spell UTF-8; any other run stays as written.
function percentDecoded(text) {
  return text.replace(/(?:%[0-9a-fA-F]{2})+/g, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run;
    }
  });
}

/// Whether a stretch of composed text may hold a link to a file whose name begins with `stem`:
/// the stem appears in it, letter case aside, as written or with the escapes a destination may
/// use (the ones the link engine undoes, in its order). Every link that leads to the file spells
/// its name, so a stretch without it holds none.
export function mayName(stem) {
  const key = fold(stem.normalize('NFC'));
  // ASCII text folds as a case-blind search reads it, without a lowered copy of every stretch.
  const asciiKey = /^[\x00-\x7f]*$/.test(key) ? new RegExp(key.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'i') : null;
  const holds = (text) => (asciiKey && !NON_ASCII.test(text) ? asciiKey.test(text) : fold(text).includes(key));
  const decodedHolds = (text) => holds(percentDecoded(text).normalize('NFC'));
  // The text comes composed; what its escapes spell may not.
  return (text) => {
    if (holds(text)) return true;
    if (!ESCAPED.test(text)) return false;
    const entities = decodeEntities(text);
    return decodedHolds(text) || decodedHolds(entities) || decodedHolds(decodeEntities(text.replace(BACKSLASH_ESCAPE, '$1')));
  };
}

/// Characters of document text the remembered rows may stand for.
const REMEMBERED_CHARS = 16 * 1024 * 1024;
/// The rows of the documents read lately, for the rest of their input (the note, the folder's
/// names, the switches) as a key: a window asks again each time it comes to the front and
/// after each change in its folder, mostly about texts it has read before, and the same text
/// under the same key gives the same rows.
let remembered = { key: null, documents: new Map(), chars: 0 };

function rememberedFor(input) {
  const { documents, ...rest } = input;
  const key = JSON.stringify(rest);
  if (remembered.key !== key) remembered = { key, documents: new Map(), chars: 0 };
  return remembered;
}

function remember(memory, doc, rows) {
  if (memory.chars + doc.text.length > REMEMBERED_CHARS) {
    memory.documents.clear();
    memory.chars = 0;
  }
  const before = memory.documents.get(doc.path);
  if (before) memory.chars -= before.text.length;
  memory.documents.set(doc.path, { text: doc.text, imageRoot: doc.imageRoot, rows });
  memory.chars += doc.text.length;
}

/// What the documents of a backlinks job are read against: its input without the documents,
/// names in canonical composition, so a link spelled decomposed finds a note named composed and
/// the other way round.
export function backlinkContext(input) {
  // ASCII is composed already: most notes need no pass of their own.
  const nfc = (text) => (NON_ASCII.test(text) ? text.normalize('NFC') : text);
  const composed = new Inventory({
    ...input,
    root: nfc(input.root),
    current: nfc(input.current),
    files: input.files.map(nfc),
    directories: input.directories.map(nfc),
    unavailable: input.unavailable.map(nfc),
    skipped: input.skipped.map((s) => ({ ...s, path: nfc(String(s.path)) })),
    documents: [],
  });
  // Only stretches naming the note are read closely. A link that leads somewhere without naming
  // it (to its own document, or through an image root) is read everywhere in such a document.
  const name = baseName(nfc(input.current));
  const mayLink = mayName(name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);
  return { nfc, composed, current: composed.key(nfc(input.current)), name, mayLink };
}

/// The lines of one document that link to the context's note: [{file, line, text}] in line
/// order, one row per line; links in code are no links.
export function documentBacklinks(doc, { nfc, composed, current, name, mayLink }) {
  const found = [];
  const path = nfc(doc.path);
  const everywhere = composed.key(path) === current || (typeof doc.imageRoot === 'string' && doc.imageRoot !== '') || /^\p{M}/u.test(name);
  // Composing keeps every line break, so lines count the same in both texts.
  const { links } = documentLinks({ path, text: nfc(doc.text), imageRoot: doc.imageRoot }, composed, { mayLink: everywhere ? null : mayLink });
  // Rows come in line order: one walk down the text finds their lines.
  let last = 0;
  let line = 1;
  let start = 0;  // where `line` begins; -1 past the text's end
  for (const { link, where } of links) {
    if (where?.kind !== 'local' || !where.path || link.line === last) continue;
    if (composed.key(nfc(where.path)) !== current) continue;
    last = link.line;
    while (line < link.line && start !== -1) {
      const end = doc.text.indexOf('\n', start);
      start = end === -1 ? -1 : end + 1;
      line++;
    }
    const end = start === -1 ? -1 : doc.text.indexOf('\n', start);
    found.push({ file: doc.path, line: link.line, text: start === -1 ? '' : doc.text.slice(start, end === -1 ? undefined : end) });
  }
  return found;
}

/// The lines of the input's documents that link to the note `inventory.input.current`, as
/// documentBacklinks gives them, in document order. With `readAway`, the documents not
/// remembered are handed to it (the input without its documents, and those documents) for their
/// rows, one list per document; where it gives none they are read here.
export async function backlinkRows(inventory, step = async () => {}, readAway = null) {
  const input = inventory.input;
  const memory = rememberedFor(input);
  const rows = new Array(input.documents.length);
  const unread = [];
  input.documents.forEach((doc, i) => {
    const seen = memory.documents.get(doc.path);
    if (seen && seen.text === doc.text && seen.imageRoot === doc.imageRoot) rows[i] = seen.rows;
    else unread.push(i);
  });
  if (unread.length) {
    const { documents, ...rest } = input;
    const away = readAway ? await readAway(rest, unread.map((i) => documents[i])) : null;
    const context = away ? null : backlinkContext(input);
    for (const [k, i] of unread.entries()) {
      rows[i] = away ? away[k] : documentBacklinks(documents[i], context);
      remember(memory, documents[i], rows[i]);
      if (!away) await step();
    }
  }
  await step();
  return rows.flat();
}
