// Finding in a note's text: a query becomes one regular expression (a literal search is escaped,
// so it cannot run away), which lists the matches, counts them up to a cap, and gives each its
// replacement. Shared by the page, for literal searches, and the find worker, for regular
// expressions, which may take any time.

/// Matches beyond this many are not counted: the total reads as a lower bound.
export const FIND_CAP = 1000;

const wordChar = '[\\p{L}\\p{N}\\p{M}_]';

/// The expression of `query` ({search, caseSensitive, wholeWord, regexp}); throws a SyntaxError
/// for a regular expression that does not compile. Anchors match at line ends.
export function compile(query) {
  const search = String(query.search ?? '');
  let source = query.regexp === true ? search : search.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&');
  if (query.wholeWord === true) source = `(?<!${wordChar})(?:${source})(?!${wordChar})`;
  return new RegExp(source, `gmu${query.caseSensitive === true ? '' : 'i'}`);
}

const isHigh = (unit) => unit >= 0xd800 && unit <= 0xdbff;

/// The non-empty matches of `re` (a global expression) in `text` from `from` on, in order.
export function* matchesOf(re, text, from = 0) {
  re.lastIndex = from;
  for (let m; (m = re.exec(text));) {
    if (m[0].length) {
      yield m;
    } else {
      // An empty match finds nothing; go on past it, never into a surrogate pair.
      re.lastIndex = m.index + (isHigh(text.charCodeAt(m.index)) ? 2 : 1);
    }
    if (re.lastIndex > text.length) break;
  }
}

/// {ranges: [[from, to]] of the first `cap` matches, capped: whether there are more}.
export function collect(re, text, cap = FIND_CAP) {
  const ranges = [];
  for (const m of matchesOf(re, text)) {
    if (ranges.length === cap) return { ranges, capped: true };
    ranges.push([m.index, m.index + m[0].length]);
  }
  return { ranges, capped: false };
}

/// The first match starting at or after `pos` ("next"), or the last one ending at or before it
/// ("previous"), as [from, to], or null.
export function nearest(re, text, pos, direction) {
  if (direction !== 'previous') {
    for (const m of matchesOf(re, text, pos)) return [m.index, m.index + m[0].length];
    return null;
  }
  let found = null;
  for (const m of matchesOf(re, text)) {
    if (m.index + m[0].length > pos) break;
    found = [m.index, m.index + m[0].length];
  }
  return found;
}

/// `template` with $&, $1…$99, $<name>, $` , $' and $$ filled in from match `m` of `text`.
export function expand(template, m, text) {
  return template.replace(/\$(\$|&|`|'|\d{1,2}|<([^>]*)>)/g, (all, what, name) => {
    if (what === '$') return '$';
    if (what === '&') return m[0];
    if (what === '`') return text.slice(0, m.index);
    if (what === "'") return text.slice(m.index + m[0].length);
    if (name !== undefined) return m.groups && Object.hasOwn(m.groups, name) ? m.groups[name] ?? '' : all;
    let n = Number(what);
    // "$12" with only one group is group 1 followed by "2".
    if (n >= m.length && what.length === 2) return Number(what[0]) < m.length ? (m[Number(what[0])] ?? '') + what[1] : all;
    return n > 0 && n < m.length ? m[n] ?? '' : all;
  });
}

/// What replaces the match at exactly [from, to]: the template filled in for a regular
/// expression, the text as written otherwise; null when nothing matches there.
export function replacementAt(query, re, text, from, to) {
  for (const m of matchesOf(re, text, from)) {
    if (m.index !== from || m.index + m[0].length !== to) return null;
    return query.regexp === true ? expand(String(query.replace ?? ''), m, text) : String(query.replace ?? '');
  }
  return null;
}

/// The [from, to, insert] changes that replace every match.
export function replaceAll(query, re, text) {
  const template = String(query.replace ?? '');
  const changes = [];
  for (const m of matchesOf(re, text)) {
    changes.push([m.index, m.index + m[0].length, query.regexp === true ? expand(template, m, text) : template]);
  }
  return changes;
}

/// Answers one request of the find worker's protocol against `text`.
export function answer(request, text) {
  let re;
  try {
    re = compile(request.query ?? {});
  } catch {
    return { invalid: true };
  }
  switch (request.op) {
    case 'collect':
      return collect(re, text, request.cap ?? FIND_CAP);
    case 'nearest':
      return { range: nearest(re, text, request.pos, request.direction) };
    case 'replacement':
      return { insert: replacementAt(request.query, re, text, request.from, request.to) };
    case 'replaceAll':
      return { changes: replaceAll(request.query, re, text) };
    default:
      return { invalid: true };
  }
}
