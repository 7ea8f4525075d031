// The page's side of a whole-document AI run: the note split into parts at headings and
// paragraph groups, each part's prompt, the answers collected while a bar shows how far the run
// is and offers to cancel it, and the end: a review's answers as suggested changes in the review
// view, or a translation assembled from its parts.
import { isolateHistory } from '@codemirror/commands';
import { ChangeSet, StateEffect, StateField } from '@codemirror/state';
import { showPanel } from '@codemirror/view';
import { tooLongToCompare } from './comparelimit.js';
import { FromPage } from './kinds.js';
import { t } from './strings.js';

/// The most characters of one part, unless one paragraph group alone holds more.
export const PART_LIMIT = 4000;
/// The longest note a review takes, in characters.
export const REVIEW_LIMIT = 500000;

const HEADING = /^ {0,3}#{1,6}(?:[ \t]|$)/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/// The parts of `text`: [{from, to}] over its paragraph groups, a heading always starting a
/// new part, a part growing while it stays within `limit`. Fenced code is never cut, and the
/// blank lines between groups stay outside the parts.
export function splitParts(text, limit = PART_LIMIT) {
  const blocks = [];
  let block = null;
  let fence = null;
  let pos = 0;
  for (const line of text.split('\n')) {
    const from = pos;
    const to = pos + line.length;
    pos = to + 1;
    const blank = !/\S/.test(line);
    if (fence) {
      block.to = to;
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && !/\S/.test(line.slice(close[0].length))) fence = null;
      continue;
    }
    if (blank) {
      block = null;
      continue;
    }
    const heading = HEADING.test(line);
    if (!block || heading) {
      block = { from, to, heading };
      blocks.push(block);
    } else {
      block.to = to;
    }
    const open = FENCE.exec(line);
    if (open) fence = open[1];
  }
  const parts = [];
  let part = null;
  for (const b of blocks) {
    if (part && !b.heading && b.to - part.from <= limit) {
      part.to = b.to;
      continue;
    }
    part = { from: b.from, to: b.to };
    parts.push(part);
  }
  return parts;
}

const SYSTEM = {
  review:
    'You review one part of a Markdown document inside a writing app. Follow the instruction for this part and answer with the resulting Markdown of the part only, without explanations and without a code fence around the answer. Keep every link, image, code block and other Markdown.',
  translate:
    'You translate one part of a Markdown document inside a writing app. Follow the instruction and answer with the translated Markdown of the part only, without explanations and without a code fence around the answer. Keep link destinations, code and other Markdown as they are.',
};

/// The prompt of part `index` of `count`.
export function partMessages(instruction, change, text, index, count) {
  const system = change === 'translate' ? SYSTEM.translate : SYSTEM.review;
  const user = `${instruction}\n\nPart ${index + 1} of ${count}:\n${text}`;
  return [
    { role: 'system', content: system },
    { role: 'user', content: user },
  ];
}

const all = (text, pattern, group = 1) => [...text.matchAll(pattern)].map((m) => m[group]);

/// What of its Markdown a text holds that an answer must keep: link and image destinations,
/// wiki links, code, and the number of headings and fences.
function markdownOf(text) {
  return {
    keep: [
      ...all(text, /\]\(\s*(<[^>]*>|[^\s)]+)/g),
      ...all(text, /\[\[([^\]\n]+)\]\]/g),
      ...all(text, /<((?:https?|mailto):[^>\s]+)>/g),
      ...all(text, /^ {0,3}\[[^\]\n]+\]:\s*(\S+)/gm),
      ...all(text, /^ {0,3}(`{3,}|~{3,})[^\n]*\n([\s\S]*?)^ {0,3}\1/gm, 2),
      ...all(text, /(?<!`)`([^`\n]+)`(?!`)/g),
    ],
    headings: text.split('\n').filter((line) => HEADING.test(line)).length,
    fences: all(text, /^ {0,3}(`{3,}|~{3,})/gm).length,
  };
}

/// Whether `answer` lost text, links, code or other Markdown of `original`.
export function losesMarkdown(original, answer) {
  if (!/\S/.test(answer)) return /\S/.test(original);
  const was = markdownOf(original);
  const now = markdownOf(answer);
  if (was.headings !== now.headings || was.fences !== now.fences) return true;
  const left = new Map();
  for (const item of now.keep) left.set(item, (left.get(item) ?? 0) + 1);
  for (const item of was.keep) {
    const n = left.get(item) ?? 0;
    if (!n) return true;
    left.set(item, n - 1);
  }
  return false;
}

/// An answer without the line breaks around it, and without a code fence the model put
/// around the whole of it.
export function answerText(answer, original) {
  let text = answer.replace(/^\s*\n/, '').replace(/\s+$/, '');
  const wrapped = /^(`{3,}|~{3,})[^\n]*\n([\s\S]*)\n\1$/.exec(text);
  if (wrapped && !FENCE.test(original)) text = wrapped[2].replace(/\s+$/, '');
  return text;
}

/// Whether `changes` touched the text of [from, to]: not an insertion at either end.
function edits(changes, from, to) {
  let hit = false;
  changes.iterChangedRanges((a, b) => {
    if (a < to && b > from) hit = true;
    else if (a === b && a > from && a < to) hit = true;
  });
  return hit;
}

/// The review's bar: what the suggestions are, with Keep All and Revert All.
function reviewBar(review) {
  return showPanel.of((view) => {
    const dom = document.createElement('div');
    dom.className = 'cm-compare-bar cm-ai-review-bar';
    const title = document.createElement('span');
    title.className = 'cm-compare-name';
    title.textContent = t('aiReviewTitle');
    dom.append(title);
    for (const [label, command] of [
      ['aiKeepAll', 'reviewKeepAll'],
      ['aiRevertAll', 'reviewRevertAll'],
    ]) {
      const button = document.createElement('button');
      button.textContent = t(label);
      button.addEventListener('mousedown', (event) => {
        event.preventDefault();
        review.execute(view, command);
      });
      dom.append(button);
    }
    return { dom, top: true };
  });
}

// How far the running whole-document run is: {id, copy, answered, parts}, or null.
const setProgress = StateEffect.define();

/// The running run's bar: what it does, how many parts are answered, and Cancel.
function progressBar(progress, cancel) {
  return () => {
    const dom = document.createElement('div');
    dom.className = 'cm-compare-bar cm-ai-document-bar';
    dom.setAttribute('role', 'status');
    const title = document.createElement('span');
    title.className = 'cm-compare-name';
    title.textContent = t(progress.copy ? 'aiTranslating' : 'aiReviewing');
    const meter = document.createElement('progress');
    meter.max = progress.parts;
    meter.value = progress.answered;
    const count = document.createElement('span');
    count.className = 'cm-ai-document-count';
    count.textContent = t('aiPartsAnswered').replace('{answered}', String(progress.answered)).replace('{parts}', String(progress.parts));
    const button = document.createElement('button');
    button.className = 'cm-compare-close';
    button.textContent = t('aiCancel');
    button.addEventListener('mousedown', (event) => {
      event.preventDefault();
      cancel(progress.id);
    });
    dom.append(title, meter, count, button);
    return { dom, top: true };
  };
}

/// The whole-document runs of one page. `host` gives {view(), readOnly(), otherReview(),
/// review, post(kind, payload)}: `review` is the page's Review that shows the suggestions,
/// `otherReview()` whether another review or a comparison shows.
export class AIDocument {
  constructor(host) {
    this.host = host;
    this.run = null;
    this.progressField = StateField.define({
      create: () => null,
      update(value, tr) {
        for (const effect of tr.effects) if (effect.is(setProgress)) value = effect.value;
        return value;
      },
      provide: (field) => showPanel.from(field, (progress) => (progress ? progressBar(progress, (id) => this.cancel(id)) : null)),
    });
  }

  /// The running run's bar.
  extension() {
    return this.progressField;
  }

  showProgress(run) {
    const progress = run && { id: run.id, copy: run.copy, answered: run.answered, parts: run.parts.length };
    this.host.view().dispatch({ effects: setProgress.of(progress) });
  }

  /// Cancel in the bar: the application stops sending, and answers still on their way are dropped.
  cancel(id) {
    if (this.run?.id !== id) return;
    this.run = null;
    this.showProgress(null);
    this.host.post?.(FromPage.aiCancel, { runId: id })?.catch(() => {});
  }

  /// How many parts the note makes, or why it makes none.
  parts(p) {
    const text = this.host.view().state.doc.toString();
    if (!/\S/.test(text)) return { refused: 'empty' };
    if (p?.copy !== true && text.length > REVIEW_LIMIT) return { refused: 'tooLong' };
    return { parts: splitParts(text).length };
  }

  /// A run begins, replacing any other: its parts' prompts.
  begin(p) {
    const doc = this.host.view().state.doc;
    const text = doc.toString();
    const instruction = typeof p.instruction === 'string' ? p.instruction : '';
    const change = typeof p.change === 'string' ? p.change : 'rewrite';
    const parts = splitParts(text).map((range) => ({ ...range, text: text.slice(range.from, range.to) }));
    this.run = {
      id: p.runId,
      copy: p.copy === true,
      text,
      parts,
      answers: new Array(parts.length).fill(null),
      answered: 0,
      changes: ChangeSet.empty(doc.length),
    };
    this.showProgress(this.run);
    return { parts: parts.map((part, i) => partMessages(instruction, change, part.text, i, parts.length)) };
  }

  /// The page's text changed: a review's parts follow it.
  changed(changes) {
    if (this.run && !this.run.copy) this.run.changes = this.run.changes.compose(changes);
  }

  /// A new attachment: the run's answers have nowhere to go.
  drop() {
    this.run = null;
    this.showProgress(null);
  }

  /// The answer of one part; `done` once every part has one.
  part(p) {
    const run = this.run;
    if (!run || run.id !== p.runId || !Number.isSafeInteger(p.part) || p.part < 0 || p.part >= run.parts.length) return {};
    if (run.answers[p.part]) return {};
    run.answers[p.part] = typeof p.text === 'string' ? { text: p.text } : { error: typeof p.error === 'string' ? p.error : '' };
    run.answered++;
    if (run.answered < run.parts.length) {
      this.showProgress(run);
      return {};
    }
    this.run = null;
    this.showProgress(null);
    return { done: run.copy ? this.translation(run) : this.review(run) };
  }

  /// Counts what the answers give: `use(i, text)` for each usable one.
  sort(run, use) {
    const counts = { parts: run.parts.length, held: 0, failed: 0, edited: 0 };
    let message = null;
    run.parts.forEach((part, i) => {
      const answer = run.answers[i];
      if ('error' in answer) {
        counts.failed++;
        message ??= answer.error;
        return;
      }
      const text = answerText(answer.text, part.text);
      if (losesMarkdown(part.text, text)) counts.held++;
      else use(i, text);
    });
    if (message !== null) counts.message = message;
    return counts;
  }

  translation(run) {
    const texts = run.parts.map((part) => part.text);
    const counts = this.sort(run, (i, text) => {
      texts[i] = text;
    });
    let out = '';
    let at = 0;
    run.parts.forEach((part, i) => {
      out += run.text.slice(at, part.from) + texts[i];
      at = part.to;
    });
    return { ...counts, text: out + run.text.slice(at) };
  }

  review(run) {
    const view = this.host.view();
    const suggested = [];
    let edited = 0;
    const counts = this.sort(run, (i, text) => {
      const part = run.parts[i];
      if (edits(run.changes, part.from, part.to)) edited++;
      else if (text !== part.text) suggested.push({ from: run.changes.mapPos(part.from, 1), to: run.changes.mapPos(part.to, -1), insert: text });
    });
    const done = { ...counts, edited, changes: 0 };
    if (!suggested.length) return done;
    if (this.host.readOnly()) return { ...done, refused: 'readOnly' };
    if (this.host.otherReview() || this.host.review.active) return { ...done, refused: 'review' };
    const before = view.state.doc;
    // Split at "\n" only, as the page's text is: a CR in an answer stays in its line.
    const changes = ChangeSet.of(suggested, before.length, '\n');
    const after = changes.apply(before);
    if (tooLongToCompare(before.toString(), after)) return { ...done, refused: 'tooLong' };
    view.dispatch({ changes, annotations: isolateHistory.of('full'), userEvent: 'input.ai' });
    this.host.review.start(view, before.toString(), reviewBar(this.host.review));
    return { ...done, changes: this.host.review.chunks(view.state).length };
  }
}

