// "/" on an empty line offers the insert commands of the page, filtered as the user types on;
// choosing one replaces the "/" and what follows it. Escape closes the list and leaves the text.
import { completion, completionSource } from './completion.js';
import { CALLOUTS, EMPTY_TABLE, runCommand } from './commands.js';
import { t } from './strings.js';
import { literalAt } from './zones.js';

/// Every entry: {id, label}, `run` being a page command, `native` an item the application
/// inserts, `text` a template.
export function slashEntries({ obsidian }) {
  const out = [1, 2, 3, 4, 5, 6].map((n) => ({ id: `heading${n}`, label: t('slashHeading').replace('$', () => String(n)), run: `heading${n}` }));
  out.push(
    { id: 'bulletList', label: t('slashBulletList'), run: 'bulletList' },
    { id: 'orderedList', label: t('slashOrderedList'), run: 'orderedList' },
    { id: 'taskList', label: t('slashTaskList'), run: 'taskList' },
    { id: 'quote', label: t('slashQuote'), run: 'quote' },
    { id: 'codeBlock', label: t('slashCodeBlock'), run: 'codeBlock' },
    { id: 'mathBlock', label: t('slashMathBlock'), run: 'mathBlock' },
    { id: 'table', label: t('slashTable'), text: EMPTY_TABLE, caret: 2 },
    { id: 'horizontalRule', label: t('slashRule'), run: 'horizontalRule' },
  );
  if (obsidian) {
    for (const name of CALLOUTS) out.push({ id: `callout${name}`, label: `${t('slashCallout')}: ${t(`callout${name}`)}`, run: `callout${name}` });
  }
  out.push({ id: 'insertDate', label: t('slashDate'), native: 'insertDate' }, { id: 'insertImage', label: t('slashImage'), native: 'insertImage' });
  return out;
}

/// The entries whose label has a word starting with each word of `query`, in their order.
export function slashMatches(query, flags) {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return slashEntries(flags).filter((entry) => {
    const labelWords = entry.label.toLowerCase().split(/[\s:]+/);
    return words.every((word) => labelWords.some((w) => w.startsWith(word)) || entry.id.toLowerCase().startsWith(word));
  });
}

/// The "/query" before `pos` when it is all its line holds, as {from (the slash), query}.
export function slashQueryAt(state, pos) {
  const line = state.doc.lineAt(pos);
  if (state.sliceDoc(pos, line.to).trim()) return null;
  const match = /^(\s*)\/([\p{L}\p{N} ]{0,30})$/u.exec(state.sliceDoc(line.from, pos));
  if (!match || literalAt(state, pos)) return null;
  return { from: line.from + match[1].length, query: match[2] };
}

/// The slash commands extension. `host` gives the command context and sends insert.native.
export function slashCommands(flags, host) {
  const apply = (entry) => (view, _completion, _from, to) => {
    const found = slashQueryAt(view.state, to);
    const from = found ? found.from : to;
    const cleared = view.state.update({ changes: { from, to }, selection: { anchor: from }, userEvent: 'delete' });
    if (entry.text) {
      view.dispatch([cleared, cleared.state.update({ changes: { from, insert: entry.text }, selection: { anchor: from + entry.caret }, userEvent: 'input', scrollIntoView: true })]);
      return;
    }
    if (entry.native) {
      view.dispatch(cleared);
      host.native(entry.native);
      return;
    }
    const result = runCommand(cleared.state, entry.run, host.context());
    view.dispatch(result?.spec ? [cleared, cleared.state.update(result.spec)] : [cleared]);
  };
  const source = (context) => {
    const found = slashQueryAt(context.state, context.pos);
    if (!found || context.state.readOnly) return null;
    const options = slashMatches(found.query, flags).map((entry) => ({ label: entry.label, apply: apply(entry), type: 'keyword' }));
    if (!options.length) return null;
    return { from: found.from + 1, options, filter: false };
  };
  return [completionSource.of(source), completion];
}
