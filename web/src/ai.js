// The page's side of an AI run: what the selection is (the flags of the form request), the prompt
// messages built from the run's instruction and context, and the proposal that grows while the
// answer streams in and is taken, as one undo step, or discarded.
import { syntaxTree } from '@codemirror/language';
import { StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, keymap } from '@codemirror/view';
import { isolateHistory } from '@codemirror/commands';
import { Prec } from '@codemirror/state';
import { aiFlags } from './aiflags.js';
import { fenceLanguage } from './live.js';
import { FromPage } from './kinds.js';
import { t } from './strings.js';

/// How much text around the selection goes along as its surroundings, each side.
const NEARBY_CHARS = 2000;

function ancestor(state, pos, names) {
  for (let node = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  for (let node = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  return null;
}

/// The image at `pos` as the form request describes it: its source, its range and its alt text.
function imageAt(state, pos) {
  const node = ancestor(state, pos, ['Image']);
  if (!node) return null;
  const text = state.sliceDoc(node.from, node.to);
  const match = /^!\[([^\]]*)\]\(\s*(<[^>]*>|[^\s)]+)/.exec(text);
  if (!match) return null;
  const altFrom = node.from + 2;
  return { src: match[2], from: altFrom, to: altFrom + match[1].length, was: match[1] };
}

/// The flags of the form request for the selection of `state`: {from, to, was, insert, table,
/// diagram, keep, image?, refused?}. `readOnly`: the note can't change.
export function aiFormFlags(state, { readOnly = false } = {}) {
  const { from, to, head } = state.selection.main;
  const fence = ancestor(state, head, ['FencedCode']);
  const diagram = !!fence && fenceLanguage(fence, state.doc) === 'mermaid';
  const image = imageAt(state, head);
  const flags = {
    from,
    to,
    was: state.sliceDoc(from, to),
    // An image at the caret is what a run works on (its alt text), not a place to insert.
    insert: from === to && !image,
    table: !!ancestor(state, head, ['Table']),
    diagram,
    // Code is kept as it is: only what adds to it may run there.
    keep: !!fence && !diagram,
  };
  if (image) flags.image = image;
  if (readOnly) flags.refused = true;
  return flags;
}

const SYSTEM = {
  default:
    'You edit Markdown inside a writing app. Follow the instruction for the fragment and answer with the resulting Markdown only, without explanations and without a code fence around the answer.',
  insert: 'You write Markdown inside a writing app. Follow the instruction and answer with the text to insert only, without explanations.',
  alt: 'You describe images for their alternative text. Answer with one short sentence, without quotes.',
  mermaid: 'You fix Mermaid diagrams. Answer with the corrected diagram source only, without a code fence.',
};

// The changes that need no text of the note's own: what they write goes in at the caret, or
// describes the image that goes along.
const WITHOUT_TEXT = new Set(['insert', 'meta', 'alt']);

/// The prompt of a run's begin payload `p` over `state`: a short system text, and the
/// instruction, the context and the fragment (when there is one) in one user turn; null when
/// the change works on text and the fragment has none, so that nothing is sent.
export function aiMessages(state, p) {
  const length = state.doc.length;
  const clamp = (value, fallback) => (Number.isSafeInteger(value) ? Math.max(0, Math.min(value, length)) : fallback);
  const { from: selFrom, to: selTo } = state.selection.main;
  const from = clamp(p.from, selFrom);
  const to = Math.max(from, clamp(p.to, selTo));
  const fragment = typeof p.was === 'string' && p.change === 'alt' ? p.was : state.sliceDoc(from, to);
  const change = typeof p.change === 'string' ? p.change : 'rewrite';
  const empty = !/\S/.test(fragment);
  if (empty && !WITHOUT_TEXT.has(change) && p.revise !== true) return null;
  const system = SYSTEM[change] ?? SYSTEM.default;
  let user = `${typeof p.instruction === 'string' ? p.instruction : ''}\n\n`;
  if (p.context === 'document') {
    user += `Document:\n${state.doc.toString()}\n\n`;
  } else if (p.context === 'nearby') {
    const before = state.sliceDoc(Math.max(0, from - NEARBY_CHARS), from);
    const after = state.sliceDoc(to, Math.min(length, to + NEARBY_CHARS));
    if (before || after) user += `Text before the fragment:\n${before}\n\nText after the fragment:\n${after}\n\n`;
  }
  user = empty ? user.trimEnd() : `${user}Fragment:\n${fragment}`;
  return { from, to, messages: [{ role: 'system', content: system }, { role: 'user', content: user }] };
}

// The one proposal of the page: {id, from, to, place, text, status ('streaming', 'ready',
// 'error'), message, retry, settings}.
const setProposal = StateEffect.define();

const proposalField = StateField.define({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setProposal)) return effect.value;
    if (!value || !tr.docChanged) return value;
    return { ...value, from: tr.changes.mapPos(value.from, -1), to: tr.changes.mapPos(value.to, 1) };
  },
  provide: (field) =>
    EditorView.decorations.from(field, (proposal) => {
      if (!proposal) return Decoration.none;
      const above = proposal.place === 'above';
      return Decoration.set([
        Decoration.widget({ widget: new ProposalWidget(proposal), block: true, side: above ? -1 : 1 }).range(above ? proposal.from : proposal.to),
      ]);
    }),
});

class ProposalWidget extends WidgetType {
  constructor(proposal) {
    super();
    this.proposal = proposal;
  }
  eq(other) {
    const a = this.proposal;
    const b = other.proposal;
    return a.id === b.id && a.text === b.text && a.status === b.status && a.message === b.message;
  }
  toDOM(view) {
    const p = this.proposal;
    const box = document.createElement('div');
    box.className = `cm-ai-proposal cm-ai-${p.status}`;
    box.setAttribute('role', 'status');
    const text = document.createElement('div');
    text.className = 'cm-ai-text';
    text.textContent = p.status === 'error' ? p.message : p.text || t('aiWriting');
    box.append(text);
    const bar = document.createElement('div');
    bar.className = 'cm-ai-buttons';
    const button = (label, command) => {
      const element = document.createElement('button');
      element.textContent = label;
      element.addEventListener('mousedown', (event) => event.preventDefault());
      element.addEventListener('click', () => view.tovraAI?.execute(command));
      bar.append(element);
    };
    if (p.status === 'streaming') button(t('aiStop'), 'aiStop');
    if (p.status === 'ready') button(p.place === 'replace' ? t('aiReplace') : t('aiInsert'), 'aiTake');
    if (p.status === 'error' && p.retry) button(t('aiRetry'), 'aiRetry');
    if (p.status === 'error' && p.settings) button(t('aiSettings'), 'aiSettings');
    button(t('aiDiscard'), 'aiDiscard');
    box.append(bar);
    return box;
  }
  ignoreEvent() {
    return true;
  }
}

/// The AI runs of one page. `host` gives {view(), post(kind, payload), readOnly(), changed()}.
export class AIRuns {
  constructor(host) {
    this.host = host;
  }

  extension() {
    return [
      proposalField,
      Prec.high(
        keymap.of([
          { key: 'Enter', run: () => this.proposal()?.status === 'ready' && this.execute('aiTake') },
          { key: 'Escape', run: () => !!this.proposal() && this.execute('aiDiscard') },
        ]),
      ),
    ];
  }

  proposal() {
    return this.host.view()?.state.field(proposalField, false) ?? null;
  }

  show(proposal) {
    const view = this.host.view();
    view.tovraAI = this;
    view.dispatch({ effects: setProposal.of(proposal) });
    this.host.changed();
  }

  /// "showAIActions": tells the application about the selection and waits for its answer, so
  /// that the command's reply comes after it.
  async showActions() {
    const view = this.host.view();
    const flags = aiFormFlags(view.state, { readOnly: this.host.readOnly() });
    const rect = view.coordsAtPos(view.state.selection.main.head);
    flags.rect = rect ? { x: rect.left, y: rect.top, width: Math.max(1, rect.right - rect.left), height: rect.bottom - rect.top } : {};
    await this.host.post(FromPage.aiForm, flags).catch(() => {});
  }

  begin(p) {
    const view = this.host.view();
    const built = aiMessages(view.state, p);
    // No messages: the application beeps and sends nothing.
    if (!built) return {};
    const place = p.place === 'below' || p.place === 'above' ? p.place : 'replace';
    this.show({ id: p.runId, from: built.from, to: built.to, place, change: p.change, text: '', status: 'streaming' });
    return { messages: built.messages };
  }

  partial(p) {
    const proposal = this.proposal();
    if (proposal?.id !== p.runId || proposal.status !== 'streaming' || typeof p.text !== 'string') return;
    this.show({ ...proposal, text: p.text });
  }

  result(p) {
    const proposal = this.proposal();
    if (proposal?.id !== p.runId || typeof p.text !== 'string') return;
    this.show({ ...proposal, text: p.text, status: 'ready' });
  }

  error(p) {
    const proposal = this.proposal();
    const base = proposal?.id === p.runId ? proposal : null;
    if (!base) return;
    this.show({ ...base, status: 'error', message: String(p.message ?? ''), retry: p.retry === true, settings: p.settings === true });
  }

  /// The cmd.state flags of the proposal's commands.
  flags() {
    return aiFlags(this.proposal(), this.host.readOnly());
  }

  /// Runs a proposal command; false when it is none of them or can't run now.
  execute(id) {
    const proposal = this.proposal();
    if (!proposal) return false;
    const view = this.host.view();
    const take = (from, to, insert) => {
      if (this.host.readOnly()) return false;
      view.dispatch({
        changes: { from, to, insert },
        selection: { anchor: from + insert.length },
        effects: setProposal.of(null),
        annotations: isolateHistory.of('full'),
        userEvent: 'input.ai',
      });
      this.host.changed();
      return true;
    };
    const lineOf = (pos) => view.state.doc.lineAt(pos);
    switch (id) {
      case 'aiTake':
        if (proposal.place === 'below') return this.execute('aiInsertBelow');
        if (proposal.place === 'above') return this.execute('aiInsertAbove');
        return this.execute('aiReplace');
      case 'aiReplace':
        return proposal.status === 'ready' && take(proposal.from, proposal.to, proposal.text);
      case 'aiInsert':
        return proposal.status === 'ready' && take(proposal.to, proposal.to, proposal.text);
      case 'aiInsertBelow': {
        if (proposal.status !== 'ready') return false;
        const end = lineOf(proposal.to).to;
        return take(end, end, `\n\n${proposal.text}`);
      }
      case 'aiInsertAbove': {
        if (proposal.status !== 'ready') return false;
        const start = lineOf(proposal.from).from;
        return take(start, start, `${proposal.text}\n\n`);
      }
      case 'aiStop':
        if (proposal.status !== 'streaming') return false;
        this.host.post(FromPage.aiCancel, { runId: proposal.id }).catch(() => {});
        this.show({ ...proposal, status: proposal.text ? 'ready' : 'error', message: proposal.text ? '' : t('aiStopped') });
        return true;
      case 'aiDiscard':
        if (proposal.status === 'streaming') this.host.post(FromPage.aiCancel, { runId: proposal.id }).catch(() => {});
        this.show(null);
        return true;
      case 'aiRetry':
        this.show({ ...proposal, status: 'streaming', text: '' });
        this.host.post(FromPage.aiRetry, { runId: proposal.id }).catch(() => {});
        return true;
      case 'aiSettings':
        this.host.post(FromPage.aiSettings, {}).catch(() => {});
        return true;
      default:
        return false;
    }
  }
}
