// Wiki links, while the Obsidian syntax is on: [[name#fragment|text]] is drawn as a link when
// the application names a note for it and dimmed when not, in live mode as its display text
// alone; ![[name]] shows the named note formatted (or the image it names) in its place in live
// mode, note names are offered after "[[", and a Ctrl+click follows any link, wiki link or tag
// through the application.
import { completion, completionSource } from './completion.js';
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { StateEffect } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType } from '@codemirror/view';
import { linkAt } from './commands.js';
import { embeddedNote } from './embeds.js';
import { ok } from './bridge.js';
import { FromPage, ToPage } from './kinds.js';
import { t } from './strings.js';

const WIKI = /(!?)\[\[([^[\]\n|#]*)(?:#([^[\]\n|]*))?(?:\|([^[\]\n]*))?\]\]/g;
const TAG = /(^|[\s([{])(#[\p{L}\p{N}_\-/]*[\p{L}_\-/][\p{L}\p{N}_\-/]*)/gu;
const IMAGE = /\.(png|jpe?g|gif|webp|svg|bmp|avif|tiff?|ico|heic)$/i;
const ANCHOR_PARSE_MS = 1000;
const CODE = new Set(['InlineCode', 'FencedCode', 'CodeBlock', 'CodeText', 'InlineMath', 'BlockMath', 'FrontMatter', 'HTMLBlock', 'CommentBlock', 'URL']);

/// The wiki links of `text`, whose first character is at `offset`: {from, to, embed, name,
/// fragment, label, labelFrom}, names and fragments trimmed; an empty name is no link.
/// `labelFrom` is where the display text starts, null without one.
export function wikiLinks(text, offset = 0) {
  const found = [];
  for (const m of text.matchAll(WIKI)) {
    const name = m[2].trim();
    if (!name) continue;
    const fragment = (m[3] ?? '').trim();
    const to = offset + m.index + m[0].length;
    const label = m[4] ?? null;
    found.push({ from: offset + m.index, to, embed: m[1] === '!', name, fragment, label, labelFrom: label === null ? null : to - 2 - label.length });
  }
  return found;
}

/// The parts of a wiki link that live mode hides, as [from, to] ranges: the brackets, and the
/// name before a display text that is not blank.
export function hiddenParts(link) {
  const open = link.from + 2;
  const shown = link.labelFrom !== null && link.label.trim() ? link.labelFrom : open;
  return [[link.from, shown], [link.to - 2, link.to]];
}

/// What a followed wiki link hands the application.
export function wikiHref(link) {
  return `wiki:${link.name}${link.fragment ? `#${link.fragment}` : ''}`;
}

/// The tags of `text` ("#word", after a blank or the start), as wikiLinks gives links.
export function tagsIn(text, offset = 0) {
  return [...text.matchAll(TAG)].map((m) => {
    const from = offset + m.index + m[1].length;
    return { from, to: from + m[2].length, tag: m[2] };
  });
}

/// The anchor a heading's text gives: lowercased, blanks as "-", other marks dropped.
export function headingAnchor(text) {
  return text.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s+/g, '-');
}

/// The start of the first heading that `fragment` names, by its text or its anchor; null when
/// none does.
export function anchorTarget(state, fragment) {
  if (typeof fragment !== 'string' || !fragment.trim()) return null;
  const wanted = headingAnchor(fragment);
  const plain = fragment.trim().toLowerCase();
  const matches = (text) => text.trim().toLowerCase() === plain || headingAnchor(text) === wanted;
  // A page just attached has parsed only what it showed; a note too long to parse at once is
  // read line by line for its "#" headings, outside fenced code.
  const tree = ensureSyntaxTree(state, state.doc.length, ANCHOR_PARSE_MS);
  if (!tree) return atxHeading(state, matches);
  let found = null;
  tree.iterate({
    enter(node) {
      if (found !== null) return false;
      if (!/^(ATX|Setext)Heading/.test(node.name)) return undefined;
      const line = state.doc.lineAt(node.from);
      const text = state.sliceDoc(node.from, node.name.startsWith('ATX') ? node.to : line.to).replace(/^#{1,6}\s*|\s*#+\s*$/g, '');
      if (matches(text)) found = node.from;
      return false;
    },
  });
  return found;
}

/// The start of the first "#" heading outside fenced code whose text `matches`, read line by
/// line without the parser; null when there is none.
export function atxHeading(state, matches) {
  let fence = null;
  for (let n = 1; n <= state.doc.lines; n++) {
    const line = state.doc.line(n);
    const opens = /^ {0,3}(`{3,}|~{3,})/.exec(line.text);
    if (opens) {
      if (fence === null) fence = opens[1][0];
      else if (opens[1][0] === fence) fence = null;
      continue;
    }
    if (fence !== null) continue;
    const heading = /^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/.exec(line.text);
    if (heading && matches(heading[1] ?? '')) return line.from;
  }
  return null;
}

function inCode(state, pos) {
  for (let node = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) if (CODE.has(node.name)) return true;
  return false;
}

/// The embed (![[name]]) at `pos`, or null.
export function embedAt(state, pos) {
  const line = state.doc.lineAt(pos);
  return wikiLinks(line.text, line.from).find((link) => link.embed && pos >= link.from && pos <= link.to) ?? null;
}

/// The wiki link, Markdown link or tag at `pos` as the application follows it, or null.
export function followedAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const within = (item) => pos >= item.from && pos <= item.to;
  if (!inCode(state, pos)) {
    const wiki = wikiLinks(line.text, line.from).find(within);
    if (wiki) return wikiHref(wiki);
  }
  const link = linkAt(state, pos, 1) ?? linkAt(state, pos, -1);
  if (link) return link.href;
  if (inCode(state, pos)) return null;
  const tag = tagsIn(line.text, line.from).find(within);
  return tag ? `tovra-tag:${tag.tag}` : null;
}

const hide = Decoration.replace({});

/// The names and notes the application told: wiki.changed forgets them.
const forget = StateEffect.define();
const answered = StateEffect.define();

// The drawings of embedded notes, made once for each answer of the application.
const drawn = new WeakMap();

class EmbedWidget extends WidgetType {
  constructor(name, shown, host) {
    super();
    this.name = name;
    this.shown = shown;
    this.host = host;
  }
  eq(other) {
    return other.name === this.name && other.shown === this.shown;
  }
  toDOM(view) {
    const box = document.createElement('div');
    box.className = 'cm-wiki-embed';
    box.dataset.wiki = this.name;
    box.setAttribute('aria-readonly', 'true');
    if (this.shown?.image) {
      const img = document.createElement('img');
      img.src = this.shown.image;
      img.alt = this.name;
      box.append(img);
    } else if (this.shown) {
      box.classList.add('cm-wiki-embed-note');
      const note = this.shown;
      if (!drawn.has(note)) drawn.set(note, embeddedNote(note.text, note.ref, this.host.drawing()));
      box.classList.add('cm-live-pending');
      drawn.get(note).then((content) => {
        box.classList.remove('cm-live-pending');
        box.replaceChildren(...content.cloneNode(true).childNodes);
        view.requestMeasure();
      }, () => {
        box.classList.remove('cm-live-pending', 'cm-wiki-embed-note');
        box.textContent = note.text;
      });
    } else {
      box.classList.add('cm-wiki-embed-missing');
      box.textContent = t('wikiEmbedMissing');
    }
    return box;
  }
  get estimatedHeight() {
    return 60;
  }
  ignoreEvent() {
    return false;
  }
}

/// The wiki-link extension of a page whose application is reached through `host`: {post(kind,
/// payload) → reply body, live() → whether live mode draws, source(dest) → image address,
/// drawing() → what an embedded note is drawn with (embeddedNote's options), known() → answers
/// the application gave ahead, as wiki.resolve gives them, or null}.
export function wikiExtension(host) {
  const plugin = ViewPlugin.fromClass(class {
    constructor(view) {
      this.refs = new Map(); // name → reference or null
      // The first screen drew these found or missing already: drawn pending, they would flicker.
      for (const [name, ref] of Object.entries(host.known?.() ?? {})) this.refs.set(name, typeof ref === 'string' ? ref : null);
      this.texts = new Map(); // name → {text} or {image} or null
      this.asking = new Set();
      this.decorations = this.draw(view);
    }
    update(update) {
      const news = update.transactions.some((tr) => tr.effects.some((e) => e.is(forget) || e.is(answered)));
      if (update.transactions.some((tr) => tr.effects.some((e) => e.is(forget)))) {
        this.refs.clear();
        this.texts.clear();
      }
      // A switch of modes comes as a reconfiguration.
      const reconfigured = update.transactions.some((tr) => tr.reconfigured);
      if (news || reconfigured || update.docChanged || update.viewportChanged || update.selectionSet) this.decorations = this.draw(update.view);
    }
    draw(view) {
      const found = [];
      const unknown = new Set();
      const reads = new Set();
      const live = host.live();
      const touched = (from, to) => view.state.selection.ranges.some((r) => r.to >= from && r.from <= to);
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to;) {
          const line = view.state.doc.lineAt(pos);
          for (const link of wikiLinks(line.text, line.from)) {
            if (inCode(view.state, link.from)) continue;
            if (!this.refs.has(link.name)) unknown.add(link.name);
            const ref = this.refs.get(link.name);
            const cls = ref ? 'cm-wiki-link' : ref === null ? 'cm-wiki-link cm-wiki-missing' : 'cm-wiki-link cm-wiki-pending';
            const drawnLive = live && !touched(line.from, line.to);
            found.push(Decoration.mark({ class: drawnLive ? `${cls} cm-live-link` : cls, attributes: { 'data-wiki': link.name } }).range(link.from, link.to));
            if (!drawnLive) continue;
            if (!link.embed) {
              for (const [a, b] of hiddenParts(link)) if (b > a) found.push(hide.range(a, b));
            } else if (!this.texts.has(link.name)) {
              reads.add(link.name);
            } else {
              found.push(Decoration.replace({ widget: new EmbedWidget(link.name, this.texts.get(link.name), host) }).range(link.from, link.to));
            }
          }
          pos = line.to + 1;
        }
      }
      this.ask(view, [...unknown].filter((name) => !this.asking.has(name)));
      for (const name of reads) this.read(view, name);
      return Decoration.set(found, true);
    }
    ask(view, names) {
      if (!names.length) return;
      for (const name of names) this.asking.add(name);
      host.post(FromPage.wikiResolve, { names }).then((body) => {
        const refs = body?.result?.refs ?? {};
        for (const name of names) {
          this.asking.delete(name);
          this.refs.set(name, typeof refs[name] === 'string' ? refs[name] : null);
        }
        view.dispatch({ effects: answered.of(null) });
      }, () => names.forEach((name) => this.asking.delete(name)));
    }
    read(view, name) {
      if (this.asking.has(`read:${name}`)) return;
      this.asking.add(`read:${name}`);
      const done = (shown) => {
        this.asking.delete(`read:${name}`);
        this.texts.set(name, shown);
        view.dispatch({ effects: answered.of(null) });
      };
      if (IMAGE.test(name)) {
        host.post(FromPage.wikiResolve, { names: [name] }).then((body) => {
          const ref = body?.result?.refs?.[name];
          const image = typeof ref === 'string' ? host.source(ref) : null;
          done(image ? { image } : null);
        }, () => done(null));
        return;
      }
      host.post(FromPage.wikiRead, { name }).then((body) => {
        const text = body?.result?.text;
        const ref = body?.result?.ref;
        done(typeof text === 'string' ? { text, ref: typeof ref === 'string' ? ref : '' } : null);
      }, () => done(null));
    }
  }, { decorations: (v) => v.decorations });
  return [plugin, completionSource.of(wikiCompletionSource(host)), completion, EditorView.editorAttributes.of({ class: 'tovra-wiki' })];
}

/// The completion of note names after "[[", from the application's list of them: asked again
/// each time a link is begun, kept while it is typed.
export function wikiCompletionSource(host) {
  let names = Promise.resolve([]);
  return async (context) => {
    const typed = context.matchBefore(/\[\[[^[\]\n|#]*$/);
    if (!typed || inCode(context.state, typed.from)) return null;
    if (typed.text === '[[' || context.explicit) {
      names = host.post(FromPage.wikiList, {}).then((body) => (Array.isArray(body?.result?.names) ? body.result.names : []), () => []);
    }
    const list = (await names).filter((name) => typeof name === 'string');
    const closed = context.state.sliceDoc(context.pos, context.pos + 2) === ']]';
    return {
      from: typed.from + 2,
      options: list.map((name) => ({ label: name, type: 'text', apply: closed ? name : `${name}]]` })),
      validFor: /^[^[\]\n|#]*$/,
    };
  };
}

/// Forgets every resolved name and read note of `view`: the notes changed.
export function wikiChanged(view) {
  view.dispatch({ effects: forget.of(null) });
}

/// Ctrl+click follows the link, wiki link or tag under the pointer through the application.
export function followLinks(post) {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || !event.ctrlKey) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const href = followedAt(view.state, pos);
      if (href === null) return false;
      event.preventDefault();
      post(FromPage.linksOpen, { href }).catch(() => {});
      return true;
    },
  });
}

/// The page's handlers of the wiki links.
export function wikiHandlers(editor) {
  return {
    async [ToPage.wikiChanged]() {
      wikiChanged(editor.view);
      return ok();
    },
  };
}
