// The comparison review: the page's text against another text (another file, or an earlier
// version), in the same unified view as the review of the text on disk, under a bar that names
// the other text. It offers no choices and changes nothing; only the user closes it.
import { Compartment } from '@codemirror/state';
import { showPanel } from '@codemirror/view';
import { getOriginalDoc, unifiedMergeView, updateOriginalDoc } from '@codemirror/merge';
import { diffTexts, textOf } from './changes.js';
import { t } from './strings.js';

/// The most the two texts together may hold, in UTF-8 bytes.
export const COMPARE_LIMIT = 2 * 1024 * 1024;

const utf8Length = (text) => {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
};

/// Whether `other` and the document `doc` (a CodeMirror Text) together pass the limit.
export function tooLongToCompare(other, doc) {
  // A UTF-8 text is never shorter than its UTF-16 length: most texts need no counting.
  if (other.length + doc.length > COMPARE_LIMIT) return true;
  let bytes = utf8Length(other);
  for (const iter = doc.iter(); !iter.next().done && bytes <= COMPARE_LIMIT; ) bytes += utf8Length(iter.value);
  return bytes > COMPARE_LIMIT;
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
