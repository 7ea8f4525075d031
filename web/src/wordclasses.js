// Word-class colouring: the paragraphs on screen go to the application, which tags their nouns,
// verbs, adjectives, adverbs and conjunctions; the page colours those words.
import { syntaxTree } from '@codemirror/language';
import { StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView } from '@codemirror/view';

/// Pause after scrolling or typing before the words on screen are tagged.
export const TAGS_DELAY_MS = 300;
/// Paragraph texts whose tags are kept.
const TAGS_CACHE_SIZE = 500;
const KINDS = new Set(['noun', 'verb', 'adjective', 'adverb', 'conjunction']);

const setTags = StateEffect.define();

export const wordClassField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    for (const effect of tr.effects) if (effect.is(setTags)) return effect.value;
    return tr.docChanged ? deco.map(tr.changes) : deco;
  },
  provide: (field) => EditorView.decorations.from(field),
});

export class WordClasses {
  /// `ask(texts)` resolves to the application's reply result ({tags}).
  constructor(ask) {
    this.ask = ask;
    this.on = false;
    this.cache = new Map();
    this.timer = null;
  }

  setOn(view, on) {
    this.on = on;
    if (!on) {
      clearTimeout(this.timer);
      // A new state has none to take away: no update of the view for it.
      if (view.state.field(wordClassField, false)?.size) view.dispatch({ effects: setTags.of(Decoration.none) });
    } else {
      this.soon(view);
    }
  }

  soon(view) {
    if (!this.on) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.tag(view), TAGS_DELAY_MS);
  }

  // The paragraphs in view: [{from, text}].
  paragraphs(view) {
    const found = [];
    for (const { from, to } of view.visibleRanges) {
      syntaxTree(view.state).iterate({
        from,
        to,
        enter(node) {
          if (node.name === 'Paragraph') {
            found.push({ from: node.from, text: view.state.sliceDoc(node.from, node.to) });
            return false;
          }
          return undefined;
        },
      });
    }
    return found;
  }

  async tag(view) {
    const doc = view.state.doc;
    const paragraphs = this.paragraphs(view);
    const missing = [...new Set(paragraphs.map((p) => p.text).filter((text) => !this.cache.has(text)))];
    if (missing.length) {
      let tags = null;
      try {
        tags = (await this.ask(missing))?.tags;
      } catch {
        tags = null;
      }
      if (!Array.isArray(tags)) return;
      missing.forEach((text, i) => this.cache.set(text, Array.isArray(tags[i]) ? tags[i] : []));
      while (this.cache.size > TAGS_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value);
    }
    if (!this.on || view.state.doc !== doc) return;
    const marks = [];
    for (const { from, text } of paragraphs) {
      for (const row of this.cache.get(text) ?? []) {
        const [start, end, kind] = Array.isArray(row) ? row : [];
        if (KINDS.has(kind) && Number.isInteger(start) && Number.isInteger(end) && start >= 0 && end > start && end <= text.length) {
          marks.push(Decoration.mark({ class: `cm-word-${kind}` }).range(from + start, from + end));
        }
      }
    }
    view.dispatch({ effects: setTags.of(Decoration.set(marks, true)) });
  }
}
