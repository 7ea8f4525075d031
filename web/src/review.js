// The review of the text on disk against the page's own text: each difference is a chunk the
// user keeps (the page's text stays) or reverts (the disk's text comes back), with the buttons
// on the chunk or the Edit menu's commands; a note above the text says so. When no chunk is
// left, the review ends.
//
// Beside it, the comparison review: the page's text against another text (another file, or an
// earlier version), in the same unified view, under a bar that names the other text. It offers
// no choices and changes nothing; only the user closes it.
import { Compartment } from '@codemirror/state';
import { showPanel } from '@codemirror/view';
import {
  acceptChunk,
  getChunks,
  getOriginalDoc,
  goToNextChunk,
  goToPreviousChunk,
  rejectChunk,
  unifiedMergeView,
  updateOriginalDoc,
} from '@codemirror/merge';
import { diffTexts, textOf } from './changes.js';
import { mergeHighlighting } from './language.js';
import { t } from './strings.js';

const button = (type, action) => {
  const keep = type === 'accept';
  const element = document.createElement('button');
  element.className = keep ? 'cm-review-keep' : 'cm-review-revert';
  element.textContent = t(keep ? 'reviewKeep' : 'reviewRevert');
  element.title = t(keep ? 'reviewKeepTitle' : 'reviewRevertTitle');
  element.addEventListener('mousedown', action);
  return element;
};

/// The conflict review's note above the text: how the user finishes the review.
export function conflictNote() {
  return showPanel.of(() => {
    const dom = document.createElement('div');
    dom.className = 'cm-compare-bar cm-review-note';
    dom.textContent = t('reviewNote');
    return { dom, top: true };
  });
}

export class Review {
  /// `onEnd` runs once when a review is over, whatever ended it.
  constructor(onEnd) {
    this.compartment = new Compartment();
    this.active = false;
    this.onEnd = onEnd;
  }

  extension() {
    return this.compartment.of([]);
  }

  chunks(state) {
    return this.active ? getChunks(state)?.chunks ?? [] : [];
  }

  /// `extra`: more of the review's view, such as a bar above it.
  start(view, diskText, extra = []) {
    this.active = true;
    view.dispatch({
      effects: this.compartment.reconfigure([unifiedMergeView({ original: textOf(diskText), mergeControls: button, gutter: true }), mergeHighlighting, extra]),
    });
    this.endIfDone(view);
  }

  /// The disk text changed again while the review is open.
  update(view, diskText) {
    const original = getOriginalDoc(view.state);
    const next = textOf(diskText);
    view.dispatch({ effects: updateOriginalDoc.of({ doc: next, changes: diffTexts(original, next) }) });
    this.endIfDone(view);
  }

  /// Looks at an update of the view: a kept chunk changes the chunks but not the text.
  updated(update) {
    if (this.active && getChunks(update.state)?.chunks !== getChunks(update.startState)?.chunks) this.endIfDone(update.view);
  }

  /// Ends the review when every chunk was decided. Never inside an update: the end
  /// reconfigures the editor.
  endIfDone(view) {
    if (!this.active || this.chunks(view.state).length) return;
    queueMicrotask(() => {
      if (this.active && !this.chunks(view.state).length) this.stop(view);
    });
  }

  stop(view) {
    if (!this.active) return;
    this.active = false;
    view.dispatch({ effects: this.compartment.reconfigure([]) });
    this.onEnd();
  }

  /// A forgotten review: the page got another attachment.
  drop() {
    this.active = false;
  }

  /// Runs a review command; false when `id` is none of them.
  execute(view, id) {
    if (!this.active) return ['reviewNext', 'reviewPrevious', 'reviewKeep', 'reviewRevert', 'reviewKeepAll', 'reviewRevertAll'].includes(id);
    switch (id) {
      case 'reviewNext':
        goToNextChunk(view);
        break;
      case 'reviewPrevious':
        goToPreviousChunk(view);
        break;
      case 'reviewKeep':
        acceptChunk(view, this.chunkAt(view));
        break;
      case 'reviewRevert':
        rejectChunk(view, this.chunkAt(view));
        break;
      case 'reviewKeepAll': {
        const original = getOriginalDoc(view.state);
        view.dispatch({ effects: updateOriginalDoc.of({ doc: view.state.doc, changes: diffTexts(original, view.state.doc) }) });
        break;
      }
      case 'reviewRevertAll':
        view.dispatch({ changes: diffTexts(view.state.doc, getOriginalDoc(view.state)), userEvent: 'revert' });
        break;
      default:
        return false;
    }
    this.endIfDone(view);
    return true;
  }

  // The chunk under the caret, else the first one after it, else the last one.
  chunkAt(view) {
    const head = view.state.selection.main.head;
    const chunks = this.chunks(view.state);
    const chunk = chunks.find((c) => c.endB >= head) ?? chunks[chunks.length - 1];
    return chunk ? chunk.fromB : head;
  }
}

export class Comparison {
  constructor() {
    this.compartment = new Compartment();
    this.id = null;
  }

  get active() {
    return this.id !== null;
  }

  extension() {
    return this.compartment.of([]);
  }

  start(view, id, name, text) {
    this.id = id;
    const bar = () => {
      const dom = document.createElement('div');
      dom.className = 'cm-compare-bar';
      const title = document.createElement('span');
      title.className = 'cm-compare-name';
      title.textContent = name;
      const close = document.createElement('button');
      close.className = 'cm-compare-close';
      close.textContent = t('compareClose');
      close.addEventListener('mousedown', (event) => {
        event.preventDefault();
        this.stop(view);
      });
      dom.append(title, close);
      return { dom, top: true };
    };
    view.dispatch({
      effects: this.compartment.reconfigure([
        unifiedMergeView({ original: textOf(text), mergeControls: false, gutter: true }),
        mergeHighlighting,
        showPanel.of(bar),
      ]),
    });
  }

  /// The other text changed while the comparison shows.
  update(view, text) {
    const original = getOriginalDoc(view.state);
    const next = textOf(text);
    view.dispatch({ effects: updateOriginalDoc.of({ doc: next, changes: diffTexts(original, next) }) });
  }

  stop(view) {
    if (!this.active) return;
    this.id = null;
    view.dispatch({ effects: this.compartment.reconfigure([]) });
  }

  /// A forgotten comparison: the page got another attachment.
  drop() {
    this.id = null;
  }
}
