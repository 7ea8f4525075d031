// The plans of a heading rename and of a section extraction, computed over a job's input: what
// changes in each document, which links follow, and why a plan cannot be carried out. Positions
// are UTF-16 offsets into the input's texts; the application applies the changes as given.
import { documentLinks, issueOf, parserFor, relativePath, scanLinks } from './links.js';
import { slug } from './slug.js';

const CODE = new Set(['InlineCode', 'FencedCode', 'CodeBlock', 'InlineMath', 'BlockMath', 'FrontMatter', 'CommentBlock', 'Comment', 'ProcessingInstructionBlock']);
const MARKDOWN = /\.(md|markdown|mdown|mkd|mkdn|mdwn)$/i;
const folderOf = (path) => path.slice(0, Math.max(path.lastIndexOf('/'), 0)) || '/';
const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

// The scans of the documents the last plans read, by path: a sheet asks for a new plan at every
// keystroke and once more on Rename, over texts that mostly did not change, and the parse is
// what a plan spends its time on. Kept while they stay under a size in text units.
const SCANS_CAP = 16 * 1024 * 1024;
const scans = new Map();
let scannedUnits = 0;

/// Whether a scanned link may carry a fragment once resolved: a wiki link with one, a destination
/// with "#" or a character reference, and every reference use and definition (the first
/// definition of a label is the one used, whatever the others say).
const mayHaveFragment = (link) => (link.kind === 'wiki' ? link.fragment !== '' : link.kind === 'reference' || link.kind === 'definition' || /[#&]/.test(link.dest));

/// The links of `doc` that may carry a fragment, scanned once while its text stays the same.
function fragmentLinks(doc, flags) {
  const key = `${JSON.stringify(flags ?? {})}\0${doc.path}`;
  const known = scans.get(key);
  if (known && known.text === doc.text) return known.links;
  if (known) {
    scans.delete(key);
    scannedUnits -= known.text.length;
  }
  const links = scanLinks(doc.text, flags).filter(mayHaveFragment);
  if (doc.text.length <= SCANS_CAP) {
    scans.set(key, { text: doc.text, links });
    scannedUnits += doc.text.length;
    // The oldest go first.
    for (const [oldKey, old] of scans) {
      if (scannedUnits <= SCANS_CAP) break;
      scans.delete(oldKey);
      scannedUnits -= old.text.length;
    }
  }
  return links;
}

/// The document's links that may lead to a heading, resolved (documentLinks): only those with a
/// fragment can, and the others are never resolved.
const headingLinks = (doc, inventory) => documentLinks(doc, inventory, { links: fragmentLinks(doc, inventory.input.flags) });

/// The headings of `text`: [{level, from, to, lineFrom, lineTo, textFrom, textTo, text}] with
/// `textFrom`-`textTo` the written heading text (markers and closing hashes left out).
export function headingsOf(text, flags) {
  const { parser } = parserFor(flags);
  const out = [];
  parser.parse(text).iterate({
    enter(node) {
      if (CODE.has(node.name)) return false;
      const atx = /^ATXHeading([1-6])$/.exec(node.name);
      const setext = /^SetextHeading([12])$/.exec(node.name);
      if (!atx && !setext) return undefined;
      const lineFrom = text.lastIndexOf('\n', node.from - 1) + 1;
      let lineEnd = text.indexOf('\n', node.from);
      if (lineEnd === -1) lineEnd = text.length;
      let textFrom;
      let textTo;
      if (atx) {
        const line = text.slice(node.from, lineEnd);
        const open = /^ {0,3}#{1,6}[ \t]*/.exec(line)[0].length;
        const body = line.slice(open).replace(/\r$/, '');
        const closed = body.replace(/(^|[ \t]+)#+[ \t]*$/, '').replace(/[ \t]+$/, '');
        textFrom = node.from + open;
        textTo = textFrom + closed.length;
      } else {
        const line = text.slice(node.from, lineEnd).replace(/\r$/, '');
        const lead = /^[ \t]*/.exec(line)[0].length;
        textFrom = node.from + lead;
        textTo = node.from + line.replace(/[ \t]+$/, '').length;
      }
      out.push({ level: Number((atx ?? setext)[1]), from: node.from, to: node.to, lineFrom, textFrom, textTo, text: text.slice(textFrom, textTo) });
      return false;
    },
  });
  return out;
}

/// The anchors of `headings` as the page's slug rule numbers repeats.
function anchorsOf(headings) {
  const seen = new Map();
  return headings.map((h) => {
    const s = slug(h.text);
    const n = seen.get(s) ?? 0;
    seen.set(s, n + 1);
    return n ? `${s}-${n}` : s;
  });
}

/// The HTML ids and names of `text`.
function htmlAnchors(text) {
  return new Set([...text.matchAll(/<[a-zA-Z][^>]*?\s(?:id|name)\s*=\s*["']?([^"'\s>]+)/g)].map((m) => m[1]));
}

/// Whether the link `link` with fragment `fragment` names the heading `heading` with `anchor`.
function namesHeading(link, fragment, heading, anchor) {
  if (!fragment) return false;
  if (link.kind === 'wiki') return fragment.trim().toLowerCase() === heading.text.trim().toLowerCase() || slug(fragment) === anchor;
  return fragment === anchor || fragment.trim().toLowerCase() === anchor || fragment.trim().toLowerCase() === heading.text.trim().toLowerCase();
}

/// The written link `link` of `doc` with its fragment replaced by `fragment` and, when given,
/// its path part by `path` (a wiki name or a written destination path). Null when the link has
/// no part to change.
function rewritten(doc, link, { fragment, path }) {
  if (link.kind === 'wiki') {
    const m = /^(!?\[\[)([^[\]\n|#]*)(?:#([^[\]\n|]*))?((?:\|[^[\]\n]*)?\]\])$/.exec(link.match);
    if (!m) return null;
    const name = path ?? m[2];
    return { from: link.from, to: link.to, insert: `${m[1]}${name}${fragment === null ? '' : `#${fragment}`}${m[4]}` };
  }
  if (link.destFrom === undefined) return null;
  const written = doc.text.slice(link.destFrom, link.destTo);
  const angled = written.startsWith('<') && written.endsWith('>');
  const inner = angled ? written.slice(1, -1) : written;
  const hash = inner.indexOf('#');
  const oldPath = hash === -1 ? inner : inner.slice(0, hash);
  const next = `${path ?? oldPath}${fragment === null ? '' : `#${fragment}`}`;
  return { from: link.destFrom, to: link.destTo, insert: angled ? `<${next}>` : next };
}

/// `changes` of one text applied (any order; they must not overlap).
function applied(text, changes) {
  let out = text;
  for (const c of [...changes].sort((a, b) => b.from - a.from)) out = out.slice(0, c.from) + c.insert + out.slice(c.to);
  return out;
}

/// `text` of a change made to the link `link` of `doc`: the link's whole source after it.
const afterChange = (doc, link, change) => doc.text.slice(link.from, change.from) + change.insert + doc.text.slice(change.to, link.to);

/// A destination path written for a Markdown link: each part escaped as a URL needs it.
const writtenPath = (relative) => relative.split('/').map((part) => encodeURIComponent(part).replace(/%2B/g, '+')).join('/');

/// The heading of `doc` at `from`, falling back to the first with `text`.
function headingAt(headings, from, text) {
  return headings.find((h) => h.from === from) ?? headings.find((h) => h.text === text) ?? null;
}

/// The plan of renaming the heading of the input's current document at `rename.from`
/// (`rename.text`) to `rename.next`.
export async function planRename(inventory, rename, step = async () => {}) {
  const current = inventory.document(inventory.input.current);
  if (!current) throw new Error('the current document is not in the input');
  const headings = headingsOf(current.text, inventory.input.flags);
  const index = headings.indexOf(headingAt(headings, rename.from, rename.text));
  if (index === -1) throw new Error('the heading is no longer there');
  const heading = headings[index];
  const next = String(rename.next ?? '').trim();
  const invalid = !next || /[\r\n]/.test(next) || !slug(next);
  const oldAnchor = anchorsOf(headings)[index];
  const renamed = headings.map((h, i) => (i === index ? { ...h, text: next } : h));
  const anchor = invalid ? '' : anchorsOf(renamed)[index];
  const conflict = !invalid && anchor !== oldAnchor && htmlAnchors(current.text).has(anchor);
  const plan = { anchor, documents: [], links: [], invalid, conflict };
  if (invalid || conflict) return plan;
  const currentKey = inventory.key(current.path);
  const byPath = new Map();
  const change = (path, c) => {
    if (!byPath.has(path)) byPath.set(path, []);
    byPath.get(path).push(c);
  };
  if (next !== heading.text) change(current.path, { from: heading.textFrom, to: heading.textTo, insert: next });
  for (const doc of inventory.input.documents) {
    const { links } = headingLinks(doc, inventory);
    for (const { link, where } of links) {
      if (where?.kind !== 'local' || !where.path || inventory.key(where.path) !== currentKey) continue;
      if (!namesHeading(link, where.fragment, heading, oldAnchor)) continue;
      const edit = rewritten(doc, link, { fragment: link.kind === 'wiki' ? next : anchor });
      if (!edit || doc.text.slice(edit.from, edit.to) === edit.insert) continue;
      change(doc.path, edit);
      plan.links.push(issueOf(doc, link, 'heading', afterChange(doc, link, edit)));
    }
    await step();
  }
  plan.documents = [...byPath].map(([path, changes]) => ({ path, changes: changes.sort((a, b) => a.from - b.from) }));
  return plan;
}

/// The extent of the section that the heading `heading` of `text` opens: up to the next heading
/// of its level or above, its trailing blank lines left out.
function sectionOf(text, headings, heading) {
  const next = headings.find((h) => h.from > heading.from && h.level <= heading.level);
  let end = next ? next.lineFrom : text.length;
  while (end > heading.lineFrom) {
    const lineStart = text.lastIndexOf('\n', end - 2) + 1;
    if (text.slice(lineStart, end).trim() || lineStart <= heading.lineFrom) break;
    end = lineStart;
  }
  const lineOf = (pos) => text.slice(0, pos).split('\n').length;
  const body = text.slice(heading.lineFrom, end);
  const lastLine = lineOf(heading.lineFrom) + body.replace(/\r?\n$/, '').split('\n').length - 1;
  return { from: heading.lineFrom, to: end, firstLine: lineOf(heading.lineFrom), lastLine };
}

/// The new file's path as settled from the typed destination: absolute, with ".md" added when
/// the name has no Markdown extension; null when it cannot name a file.
function settledPath(typed) {
  if (typeof typed !== 'string' || !typed.trim() || typed.endsWith('/') || !typed.startsWith('/') || typed.includes('\0')) return null;
  const name = baseName(typed);
  if (!name.trim() || name === '.' || name === '..' || name.startsWith('.')) return null;
  return MARKDOWN.test(name) ? typed : `${typed}.md`;
}

/// The plan of moving the section of the input's current document opened by the heading at
/// `extract.from` (`extract.text`) into the new file `extract.path`.
export async function planExtract(inventory, extract, step = async () => {}) {
  const current = inventory.document(inventory.input.current);
  if (!current) throw new Error('the current document is not in the input');
  const flags = inventory.input.flags;
  const headings = headingsOf(current.text, flags);
  const heading = headingAt(headings, extract.from, extract.text);
  if (!heading) throw new Error('the heading is no longer there');
  const section = sectionOf(current.text, headings, heading);
  const path = settledPath(extract.path) ?? String(extract.path ?? '');
  const invalid = settledPath(extract.path) === null;
  const found = invalid ? null : inventory.find(path);
  const exists = !invalid && (found.state === 'file' || found.state === 'directory' || inventory.key(path) === inventory.key(current.path));
  const plan = { path, text: '', firstLine: section.firstLine, lastLine: section.lastLine, documents: [], links: [], blocked: [], invalid, exists };
  if (invalid) return plan;

  const inside = (link) => link.from >= section.from && link.to <= section.to;
  const sectionHeadings = headings.filter((h) => h.from >= section.from && h.from < section.to);
  const anchors = anchorsOf(headings);
  const moved = headings.map((h, i) => ({ h, anchor: anchors[i] })).filter(({ h }) => sectionHeadings.includes(h));
  const newFolder = folderOf(path);
  const newName = baseName(path);
  const wikiName = newName.replace(MARKDOWN, '');
  const obsidian = inventory.obsidian;

  // References that would be cut in two.
  const all = scanLinks(current.text, flags);
  const definitions = all.filter((l) => l.kind === 'definition');
  for (const use of all.filter((l) => l.kind === 'reference')) {
    const definition = definitions.find((d) => d.label === use.label);
    if (!definition || inside(use) === inside(definition)) continue;
    const [code, at] = inside(use) ? ['sectionDefinedOutside', use] : ['sectionUsedOutside', definition];
    plan.blocked.push(issueOf(current, at, code, use.label));
  }
  if (plan.blocked.length) return plan;

  // The new file: the section with its relative links rebased on the new folder.
  const own = documentLinks(current, inventory).links.filter(({ link }) => inside(link));
  const rebase = [];
  for (const { link, where } of own) {
    if (where?.kind !== 'local' || !where.path || where.absolute) continue;
    const fragment = where.rawFragment ? where.rawFragment : where.fragment || null;
    if (link.kind === 'wiki') {
      // A wiki link into the document's own headings names the document once it is elsewhere.
      if (link.name || !where.fragment || moved.some(({ h, anchor }) => namesHeading(link, where.fragment, h, anchor))) continue;
      const edit = rewritten(current, link, { fragment: where.fragment, path: baseName(current.path).replace(MARKDOWN, '') });
      if (edit) rebase.push(edit);
      continue;
    }
    const samePlace = inventory.key(where.path) === inventory.key(current.path);
    if (samePlace && where.fragment && moved.some(({ h, anchor }) => namesHeading(link, where.fragment, h, anchor))) {
      const edit = rewritten(current, link, { fragment, path: '' });
      if (edit) rebase.push(edit);
      continue;
    }
    const edit = rewritten(current, link, { fragment, path: writtenPath(relativePath(newFolder, where.path)) });
    if (edit && current.text.slice(edit.from, edit.to) !== edit.insert) rebase.push(edit);
  }
  const sectionText = current.text.slice(section.from, section.to);
  const shifted = rebase.map((c) => ({ ...c, from: c.from - section.from, to: c.to - section.from }));
  plan.text = applied(sectionText, shifted).replace(/\r\n/g, '\n');
  if (!plan.text.endsWith('\n')) plan.text += '\n';

  // What takes the section's place: a link to the new file.
  const relative = relativePath(folderOf(current.path), path);
  const eol = /\r\n/.test(sectionText) ? '\r\n' : '\n';
  const label = heading.text.replace(/[[\]]/g, '\\$&');
  const replacement = obsidian ? `[[${relative.replace(MARKDOWN, '')}]]` : `[${label}](${writtenPath(relative)})`;
  const lineEnd = sectionText.endsWith('\n') ? eol : '';
  const byPath = new Map();
  const change = (p, c) => {
    if (!byPath.has(p)) byPath.set(p, []);
    byPath.get(p).push(c);
  };
  change(current.path, { from: section.from, to: section.to, insert: replacement + lineEnd });
  const firstLineText = current.text.slice(section.from, current.text.indexOf('\n', section.from) === -1 ? section.to : current.text.indexOf('\n', section.from)).replace(/\r$/, '');
  plan.links.push({ file: current.path, from: section.from, to: section.to, line: section.firstLine, column: 0, match: firstLineText, code: 'section', target: replacement });

  // Links into the section from everywhere else point at the new file.
  const currentKey = inventory.key(current.path);
  for (const doc of inventory.input.documents) {
    const { links } = headingLinks(doc, inventory);
    for (const { link, where } of links) {
      if (where?.kind !== 'local' || !where.path || inventory.key(where.path) !== currentKey || !where.fragment) continue;
      if (doc.path === current.path && inside(link)) continue;
      const target = moved.find(({ h, anchor }) => namesHeading(link, where.fragment, h, anchor));
      if (!target) continue;
      const edit = link.kind === 'wiki'
        ? rewritten(doc, link, { fragment: where.fragment, path: wikiName })
        : rewritten(doc, link, { fragment: where.rawFragment || where.fragment, path: writtenPath(relativePath(folderOf(doc.path), path)) });
      if (!edit) continue;
      change(doc.path, edit);
      plan.links.push(issueOf(doc, link, 'heading', afterChange(doc, link, edit)));
    }
    await step();
  }
  plan.documents = [...byPath].map(([p, changes]) => ({ path: p, changes: changes.sort((a, b) => a.from - b.from) }));
  return plan;
}
