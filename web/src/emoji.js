// ":" and two letters of a shortcode offer emoji; choosing one replaces ":name" with the emoji.
import { completion, completionSource } from './completion.js';
import { literalAt } from './zones.js';

const MAX_OPTIONS = 50;

let codes = null;
let loading = null;

/// Starts loading the shortcode list; the list is used once it is there.
export function loadEmoji() {
  loading ??= import('./emojis.js').then((module) => {
    codes = module.shortcodes;
    return codes;
  });
  return loading;
}

/// Whether the list has been asked for.
export function emojiAsked() {
  return loading !== null;
}

/// The ":query" before `pos`, as {from (the colon), query}: two or more name characters after a
/// colon that starts a word, outside code and other literal text.
export function emojiQueryAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const match = /(^|[^\p{L}\p{N}_:])(:([a-z0-9_+-]{2,40}))$/iu.exec(state.sliceDoc(line.from, pos));
  if (!match || literalAt(state, pos)) return null;
  return { from: pos - match[2].length, query: match[3].toLowerCase() };
}

/// The shortcodes starting with `query`, then those holding it after an underscore, each group
/// shortest first; at most `limit`.
export function emojiMatches(list, query, limit = MAX_OPTIONS) {
  const q = query.toLowerCase();
  const starts = [];
  const inside = [];
  for (const entry of list) {
    if (entry[0].startsWith(q)) starts.push(entry);
    else if (entry[0].includes(`_${q}`)) inside.push(entry);
  }
  const order = (a, b) => a[0].length - b[0].length || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
  return [...starts.sort(order), ...inside.sort(order)].slice(0, limit);
}

const source = async (context) => {
  const found = emojiQueryAt(context.state, context.pos);
  if (!found || context.state.readOnly) return null;
  const list = codes ?? (await loadEmoji());
  const options = emojiMatches(list, found.query).map(([name, emoji]) => ({
    label: `:${name}:`, detail: emoji, apply: emoji, type: 'text',
  }));
  if (!options.length) return null;
  return { from: found.from, options, filter: false };
};

/// The emoji completion extension.
export const emojiCompletion = [completionSource.of(source), completion];
