// Live mode: the Markdown renders while it is written. Marks are hidden on every line the
// selection does not touch; headings, emphasis, links, lists, task boxes, quotes, code, local
// images (also <img> tags, at their zoom) and callouts are drawn in place, and a table the caret is not in is shown as a table.
import { syntaxTree } from '@codemirror/language';
import { Facet, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType } from '@codemirror/view';
import { htmlImage } from './imageforms.js';
import { loadSanitize, sanitizeNow } from './sanitizing.js';
import { t } from './strings.js';
import { topLevelItems } from './topblocks.js';

/// What live mode needs beyond the text: {source(dest) → image address or null, alerts,
/// wikiLinks (the wiki extension draws [[…]]), indentFirstLine, codeBlockMath, diagrams, dark,
/// math (a MathTypesetter), drawings (a DiagramCache)}.
export const liveContext = Facet.define({ combine: (values) => values[values.length - 1] ?? {} });

/// Redraws everything live, after something outside the text changed (the note's folder).
export const refreshLive = StateEffect.define();

const hide = Decoration.replace({});
const lineClass = (cls) => Decoration.line({ class: cls });
const markClass = (cls) => Decoration.mark({ class: cls });

const IMG_TAG = /<img\b[^<>]*>/gi;

const calloutLine = /^[ \t]*>[ \t]?\[!([A-Za-z][\w-]*)\]([+-]?)[ \t]*(.*)$/;

// A widget drawn from its values alone; two are the same drawing when their values are.
class ValueWidget extends WidgetType {
  constructor(...values) {
    super();
    this.values = values;
  }
  eq(other) {
    return other.values.length === this.values.length && other.values.every((v, i) => v === this.values[i]);
  }
}

class TaskWidget extends ValueWidget {
  get checked() {
    return this.values[0];
  }
  toDOM(view) {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.className = 'cm-live-task';
    box.checked = this.checked;
    box.setAttribute('aria-label', t('task'));
    box.addEventListener('mousedown', (event) => {
      event.preventDefault();
      const at = view.posAtDOM(box);
      // The marker is "[ ]" or "[x]": its middle character flips.
      view.dispatch({ changes: { from: at + 1, to: at + 2, insert: this.checked ? ' ' : 'x' }, userEvent: 'input.toggle' });
    });
    return box;
  }
  ignoreEvent() {
    return true;
  }
}

class ImageWidget extends ValueWidget {
  toDOM() {
    const [src, alt, zoom] = this.values;
    const img = document.createElement('img');
    img.className = 'cm-live-image';
    img.alt = alt;
    img.src = src;
    // The width it has at its zoom; the style's max-width still keeps it inside the line.
    if (zoom) img.addEventListener('load', () => { img.style.width = `${Math.round(img.naturalWidth * zoom / 100)}px`; }, { once: true });
    img.addEventListener('error', () => {
      img.classList.add('cm-live-image-missing');
      img.title = t('imageMissing');
    });
    return img;
  }
  get estimatedHeight() {
    return 120;
  }
}

class LabelWidget extends ValueWidget {
  toDOM() {
    const [text, cls] = this.values;
    const span = document.createElement('span');
    span.className = cls;
    span.textContent = text;
    return span;
  }
}

/// A widget whose drawing comes later: it shows `placeholder` until `result` resolves (and the
// sanitizer the drawing passes has loaded), then fills itself and has the editor measure again.
function pending(view, element, placeholder, known, result, fill) {
  if (known && sanitizeNow()) {
    fill(known);
    return;
  }
  element.textContent = placeholder;
  element.classList.add('cm-live-pending');
  Promise.all([known || result, loadSanitize()]).then(([value]) => {
    element.classList.remove('cm-live-pending');
    fill(value);
    view.requestMeasure();
  });
}

class MathWidget extends ValueWidget {
  constructor(tex, display, block, services) {
    super(tex, display, block);
    this.services = services;
  }
  toDOM(view) {
    const [tex, display, block] = this.values;
    const element = document.createElement(block ? 'div' : 'span');
    element.className = block ? 'cm-live-math cm-live-math-block' : 'cm-live-math';
    const math = this.services.math;
    if (!math) {
      element.textContent = tex;
      return element;
    }
    pending(view, element, tex, math.known(tex, display), math.typeset(tex, display), (result) => {
      const svg = result.svg ? sanitizeNow().sanitizeSvg(result.svg) : null;
      if (svg) element.replaceChildren(svg);
      else element.textContent = tex;
      if (result.error) {
        element.classList.add('cm-live-math-error');
        element.title = result.error;
      }
    });
    return element;
  }
  get estimatedHeight() {
    return this.values[2] ? 48 : -1;
  }
  ignoreEvent() {
    return false;
  }
}

class DiagramWidget extends ValueWidget {
  constructor(src, dark, services) {
    super(src, dark);
    this.services = services;
  }
  toDOM(view) {
    const [src, dark] = this.values;
    const element = document.createElement('div');
    element.className = 'cm-live-diagram';
    const drawings = this.services.drawings;
    if (!drawings) return element;
    pending(view, element, '', drawings.known(src, dark), drawings.render(src, dark), (result) => {
      const svg = typeof result.svg === 'string' ? sanitizeNow().sanitizeSvg(result.svg) : null;
      if (svg) {
        element.replaceChildren(svg);
      } else {
        element.classList.add('cm-live-diagram-error');
        element.textContent = typeof result.error === 'string' && result.error ? result.error : t('diagramFailed');
        // With AI actions on, a diagram that failed to draw can be fixed.
        if (this.services.fixDiagram) {
          const fix = document.createElement('button');
          fix.className = 'cm-live-diagram-fix';
          fix.textContent = t('aiFixDiagram');
          fix.addEventListener('mousedown', (event) => event.preventDefault());
          fix.addEventListener('click', () => this.services.fixDiagram(view.posAtDOM(element)));
          element.append(' ', fix);
        }
      }
    });
    return element;
  }
  get estimatedHeight() {
    return 200;
  }
  ignoreEvent() {
    return false;
  }
}

/// The TeX of a formula node (InlineMath or BlockMath) and whether it is set on its own.
export function formulaOf(node, doc) {
  const marks = node.getChildren('MathMark');
  const open = marks[0];
  const close = marks.length > 1 ? marks[marks.length - 1] : null;
  const from = open ? open.to : node.from;
  const to = close ? close.from : node.to;
  return { tex: doc.sliceString(from, to).trim(), display: node.name === 'BlockMath' || (open && open.to - open.from === 2) };
}

/// The language a fenced code block names, in lower case, or "".
export function fenceLanguage(node, doc) {
  const info = node.getChild('CodeInfo');
  return info ? doc.sliceString(info.from, info.to).trim().split(/\s+/)[0].toLowerCase() : '';
}

/// The text of a fenced code block between its fences.
export function fenceBody(node, doc) {
  const first = doc.lineAt(node.from);
  const last = doc.lineAt(node.to);
  const closed = last.number > first.number && /^\s*(`{3,}|~{3,})\s*$/.test(last.text);
  if (last.number === first.number) return '';
  return doc.sliceString(first.to + 1, closed ? last.from - 1 : last.to);
}

// The cells of one table row: split at pipes that are not escaped, outer pipes dropped.
export function tableCells(line) {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  const cells = [];
  let cell = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '\\' && text[i + 1] === '|') {
      cell += '|';
      i++;
    } else if (c === '|') {
      cells.push(cell.trim());
      cell = '';
    } else {
      cell += c;
    }
  }
  cells.push(cell.trim());
  return cells;
}

class TableWidget extends ValueWidget {
  constructor(source, services) {
    super(source);
    this.services = services;
  }
  toDOM(view) {
    const lines = this.values[0].split('\n');
    const aligns = tableCells(lines[1] ?? '').map((d) => {
      const left = d.startsWith(':');
      const right = d.endsWith(':');
      return left && right ? 'center' : right ? 'right' : left ? 'left' : '';
    });
    const wrap = document.createElement('div');
    wrap.className = 'cm-live-table';
    const table = document.createElement('table');
    const row = (cells, tag, parent) => {
      const tr = document.createElement('tr');
      cells.forEach((text, i) => {
        const cell = document.createElement(tag);
        cell.textContent = text;
        if (aligns[i]) cell.style.textAlign = aligns[i];
        tr.appendChild(cell);
      });
      parent.appendChild(tr);
    };
    const head = document.createElement('thead');
    row(tableCells(lines[0]), 'th', head);
    const body = document.createElement('tbody');
    for (const line of lines.slice(2)) if (line.trim()) row(tableCells(line), 'td', body);
    table.append(head, body);
    wrap.appendChild(table);
    if (this.services.tableMenu) {
      // The table's commands, from a small handle at its corner.
      const handle = document.createElement('button');
      handle.className = 'cm-live-table-handle';
      handle.type = 'button';
      handle.title = t('tableMenu');
      handle.setAttribute('aria-label', t('tableMenu'));
      handle.textContent = '\u22ef';
      handle.addEventListener('mousedown', (event) => {
        event.preventDefault();
        event.stopPropagation();
        this.services.tableMenu(view.posAtDOM(wrap));
      });
      wrap.appendChild(handle);
    }
    // A click opens the table's source: the caret goes to its start.
    wrap.addEventListener('mousedown', (event) => {
      event.preventDefault();
      view.dispatch({ selection: { anchor: view.posAtDOM(wrap) } });
      view.focus();
    });
    return wrap;
  }
  ignoreEvent() {
    return true;
  }
}

// The spans of lines the selection touches, as [from, to] document positions.
function selectedLines(state) {
  return state.selection.ranges.map((r) => [state.doc.lineAt(r.from).from, state.doc.lineAt(r.to).to]);
}

const touches = (spans, from, to) => spans.some(([a, b]) => from <= b && to >= a);

// Top-level tables, display formulas and diagrams the selection does not touch, drawn as block
// widgets: [{from, to, deco}]. Block widgets and replaced line breaks must come from state, not
// from a view plugin.
function blockEntries(state) {
  const found = [];
  const spans = selectedLines(state);
  const context = state.facet(liveContext);
  for (const block of topLevelItems(syntaxTree(state), state.doc, widgetBlocksRead, widgetBlock, movedBlock)) {
    const deco = blockDecoration(block, context);
    if (deco && !touches(spans, block.from, block.to)) found.push({ from: block.from, to: block.to, deco });
  }
  return found;
}

const blocksOf = (entries) => ({ entries, deco: Decoration.set(entries.map((e) => e.deco.range(e.from, e.to))) });

// The blocks after `tr`: the set of before, mapped, with only the entries that differ replaced,
// so that the view compares and measures only those.
function blocksAfter(value, tr) {
  const before = value.entries;
  const after = blockEntries(tr.state);
  const same = (a, b) => a.deco === b.deco && tr.changes.mapPos(a.from, 1) === b.from && tr.changes.mapPos(a.to, -1) === b.to;
  let head = 0;
  while (head < before.length && head < after.length && same(before[head], after[head])) head++;
  let tail = 0;
  while (tail < before.length - head && tail < after.length - head && same(before[before.length - 1 - tail], after[after.length - 1 - tail])) tail++;
  if (head === before.length && head === after.length) return { entries: after, deco: value.deco.map(tr.changes) };
  const changed = after.slice(head, after.length - tail);
  // Between the last entry kept before and the first kept after, in the new text.
  const from = head ? after[head - 1].to + 1 : 0;
  const to = tail ? after[after.length - tail].from - 1 : tr.state.doc.length;
  if (to < from) return blocksOf(after);
  const deco = value.deco.map(tr.changes).update({
    filter: (a, b) => b < from || a > to,
    filterFrom: from,
    filterTo: to,
    add: changed.map((e) => e.deco.range(e.from, e.to)),
  });
  return { entries: after, deco };
}

// What of a top-level block may draw as a widget, over its whole lines, kept for each group of
// blocks of the tree; `made` keeps its decoration for the live context it was made in.
const widgetBlocksRead = new WeakMap();

function widgetBlock(node, doc) {
  const from = doc.lineAt(node.from).from;
  const to = doc.lineAt(node.to).to;
  const block = { from, to, made: {} };
  if (node.name === 'Table') return { ...block, table: doc.sliceString(from, to) };
  if (node.name === 'BlockMath') return { ...block, math: formulaOf(node, doc).tex };
  if (node.name !== 'FencedCode') return null;
  const language = fenceLanguage(node, doc);
  if (language === 'math') return { ...block, fencedMath: fenceBody(node, doc).trim() };
  if (language === 'mermaid') return { ...block, diagram: fenceBody(node, doc) };
  return null;
}

const movedBlock = (block, by) => ({ ...block, from: block.from + by, to: block.to + by });

function blockDecoration(block, context) {
  if (block.made.context === context) return block.made.deco;
  let widget = null;
  if (block.table !== undefined) widget = new TableWidget(block.table, context);
  else if (block.math !== undefined) widget = new MathWidget(block.math, true, true, context);
  else if (block.fencedMath !== undefined && context.codeBlockMath !== false) widget = new MathWidget(block.fencedMath, true, true, context);
  else if (block.diagram !== undefined && context.diagrams !== false) widget = new DiagramWidget(block.diagram, context.dark === true, context);
  block.made.context = context;
  block.made.deco = widget && Decoration.replace({ widget, block: true });
  return block.made.deco;
}

const blockField = StateField.define({
  create: (state) => blocksOf(blockEntries(state)),
  update(value, tr) {
    const treeMoved = syntaxTree(tr.state) !== syntaxTree(tr.startState);
    const contextMoved = tr.startState.facet(liveContext) !== tr.state.facet(liveContext);
    if (!tr.docChanged && !tr.selection && !treeMoved && !contextMoved && !tr.effects.some((e) => e.is(refreshLive))) return value;
    return blocksAfter(value, tr);
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.deco),
});

function inlineDecorations(view) {
  const { state } = view;
  const { doc } = state;
  const context = state.facet(liveContext);
  const spans = selectedLines(state);
  const found = [];
  const sameLine = (from, to) => doc.lineAt(from).number === doc.lineAt(to).number;
  // Replacing decorations of a view plugin must stay inside one line.
  const add = (deco, from, to = from) => {
    if (deco.spec.widget || deco === hide) {
      if ((to > from || deco.spec.widget) && sameLine(from, to)) found.push(deco.range(from, to));
    } else if (to > from) {
      found.push(deco.range(from, to));
    }
  };
  const addLine = (deco, at) => found.push(deco.range(at));
  const shown = (from, to) => touches(spans, doc.lineAt(from).from, doc.lineAt(to).to);
  const eachLine = (from, to, deco) => {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      addLine(deco, line.from);
      pos = line.to + 1;
    }
  };
  const hideWithSpace = (from, to) => add(hide, from, doc.sliceString(to, to + 1) === ' ' ? to + 1 : to);
  // An <img> written as HTML (a resized picture is) draws as the picture at its size. Only its
  // address, text and zoom are taken: none of its other attributes reaches the page.
  const addHtmlImages = (from, to) => {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      const start = Math.max(from, line.from);
      const text = doc.sliceString(start, Math.min(to, line.to));
      for (const match of text.matchAll(IMG_TAG)) {
        const image = htmlImage(match[0]);
        const src = image.src ? context.source?.(image.src) : null;
        if (!src) continue;
        const zoom = image.zoom && image.zoom !== 100 ? Math.min(Math.max(image.zoom, 1), 1000) : null;
        add(Decoration.replace({ widget: new ImageWidget(src, image.alt, zoom) }), start + match.index, start + match.index + match[0].length);
      }
      pos = line.to + 1;
    }
  };

  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter(node) {
        const name = node.name;
        const heading = /^(?:ATX|Setext)Heading([1-6])$/.exec(name);
        if (heading) {
          eachLine(node.from, name.startsWith('ATX') ? node.from : node.to, lineClass(`cm-live-h cm-live-h${heading[1]}`));
          if (name.startsWith('ATX') && !shown(node.from, node.to)) {
            for (const mark of node.node.getChildren('HeaderMark')) {
              if (mark.from === node.from || doc.sliceString(mark.from - 1, mark.from) !== ' ') hideWithSpace(mark.from, mark.to);
              else add(hide, mark.from - 1, mark.to);
            }
          }
          return;
        }
        switch (name) {
          case 'HeaderMark':
          case 'CodeText':
          case 'CommentBlock':
            return false;
          case 'HTMLTag':
          case 'HTMLBlock':
            if (!shown(node.from, node.to)) addHtmlImages(node.from, node.to);
            return false;
          case 'EmphasisMark':
          case 'StrikethroughMark':
          case 'SuperscriptMark':
          case 'SubscriptMark':
          case 'HighlightMark':
            if (!shown(node.from, node.to)) add(hide, node.from, node.to);
            return;
          case 'Escape':
            if (!shown(node.from, node.to)) add(hide, node.from, node.from + 1);
            return false;
          case 'InlineCode':
            add(markClass('cm-live-code'), node.from, node.to);
            return;
          case 'CodeMark':
            if (!shown(node.from, node.to)) add(hide, node.from, node.to);
            return false;
          case 'FencedCode':
          case 'CodeBlock': {
            eachLine(node.from, node.to, lineClass('cm-live-codeblock'));
            if (name === 'FencedCode') {
              addLine(lineClass('cm-live-fence'), doc.lineAt(node.from).from);
              const last = doc.lineAt(node.to);
              if (last.from > node.from && /^\s*(`{3,}|~{3,})\s*$/.test(last.text)) addLine(lineClass('cm-live-fence'), last.from);
              return;
            }
            return false;
          }
          case 'CodeInfo':
            add(markClass('cm-live-codeinfo'), node.from, node.to);
            return false;
          case 'Blockquote': {
            const first = doc.lineAt(node.from);
            const callout = context.alerts !== false ? calloutLine.exec(first.text) : null;
            if (!callout) {
              eachLine(node.from, node.to, lineClass('cm-live-quote'));
              return;
            }
            const type = callout[1].toLowerCase();
            eachLine(node.from, node.to, lineClass(`cm-live-callout cm-live-callout-${type}`));
            addLine(lineClass('cm-live-callout-first'), first.from);
            if (!shown(first.from, first.to)) {
              const marker = first.text.indexOf('[!');
              const end = marker + callout[1].length + 3 + callout[2].length;
              const label = t(`callout${type[0].toUpperCase()}${type.slice(1)}`);
              if (callout[3]) {
                hideWithSpace(first.from + marker, first.from + end);
                add(markClass('cm-live-callout-title'), first.from + end, first.to);
              } else {
                const shownLabel = label.startsWith('callout') ? callout[1] : label;
                add(Decoration.replace({ widget: new LabelWidget(shownLabel, 'cm-live-callout-title') }), first.from + marker, first.from + end);
              }
            }
            return;
          }
          case 'QuoteMark':
            if (!shown(node.from, node.to)) hideWithSpace(node.from, node.to);
            return false;
          case 'ListMark': {
            if (shown(node.from, node.to)) return false;
            const bullet = node.node.parent?.parent?.name === 'BulletList';
            // A task item shows its box instead of a bullet.
            const task = node.node.nextSibling?.name === 'Task';
            if (bullet && task) hideWithSpace(node.from, node.to);
            else if (bullet) add(Decoration.replace({ widget: new LabelWidget('•', 'cm-live-bullet') }), node.from, node.to);
            else add(markClass('cm-live-ordered'), node.from, node.to);
            return false;
          }
          case 'TaskMarker':
            if (!shown(node.from, node.to)) {
              const checked = /x/i.test(doc.sliceString(node.from + 1, node.to - 1));
              add(Decoration.replace({ widget: new TaskWidget(checked) }), node.from, node.to);
            }
            return false;
          case 'Link': {
            // The inner brackets of a [[wiki link]] are the wiki extension's to draw.
            if (context.wikiLinks && doc.sliceString(node.from - 1, node.from) === '[' && doc.sliceString(node.to, node.to + 1) === ']') return false;
            const marks = node.node.getChildren('LinkMark');
            if (shown(node.from, node.to) || marks.length < 2) return;
            add(hide, node.from, marks[0].to);
            add(markClass('cm-live-link'), marks[0].to, marks[1].from);
            add(hide, marks[1].from, node.to);
            return;
          }
          case 'LinkMark':
          case 'URL':
          case 'LinkTitle':
          case 'LinkLabel': {
            const parent = node.node.parent?.name;
            if (parent === 'Link' || parent === 'Image') return false;
            if (parent === 'Autolink' && name === 'LinkMark' && !shown(node.from, node.to)) add(hide, node.from, node.to);
            if (name === 'URL') add(markClass('cm-live-link'), node.from, node.to);
            return false;
          }
          case 'Image': {
            if (shown(node.from, node.to)) return false;
            const url = node.node.getChild('URL');
            const marks = node.node.getChildren('LinkMark');
            const src = url ? context.source?.(doc.sliceString(url.from, url.to)) : null;
            if (!src) return false;
            const alt = marks.length >= 2 ? doc.sliceString(marks[0].to, marks[1].from) : '';
            add(Decoration.replace({ widget: new ImageWidget(src, alt, null) }), node.from, node.to);
            return false;
          }
          case 'HorizontalRule':
            if (!shown(node.from, node.to)) {
              addLine(lineClass('cm-live-hr'), doc.lineAt(node.from).from);
              add(hide, node.from, node.to);
            }
            return false;
          case 'InlineMath': {
            if (shown(node.from, node.to)) return false;
            const { tex, display } = formulaOf(node.node, doc);
            if (tex) add(Decoration.replace({ widget: new MathWidget(tex, display, false, context) }), node.from, node.to);
            return false;
          }
          case 'BlockMath':
            eachLine(node.from, node.to, lineClass('cm-live-math-source'));
            return false;
          case 'FrontMatter':
            eachLine(node.from, node.to, lineClass('cm-live-frontmatter'));
            return false;
          case 'Table':
            // Drawn by the block field unless the caret is in it; then its source shows.
            if (shown(doc.lineAt(node.from).from, doc.lineAt(node.to).to)) eachLine(node.from, node.to, lineClass('cm-live-table-source'));
            return false;
          case 'Paragraph':
            // Only paragraphs of the note itself: one in a list item or a quote shares its first
            // line with the marker, which the indent would push onto the text.
            if (context.indentFirstLine && node.node.parent?.name === 'Document') {
              const line = doc.lineAt(node.from);
              if (line.number > 1 && !doc.line(line.number - 1).text.trim()) addLine(lineClass('cm-live-indent'), line.from);
            }
            return;
          default:
            return;
        }
      },
    });
  }
  return Decoration.set(found, true);
}

const livePlugin = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = inlineDecorations(view);
    }
    update(update) {
      if (
        update.docChanged ||
        update.selectionSet ||
        update.viewportChanged ||
        syntaxTree(update.state) !== syntaxTree(update.startState) ||
        update.startState.facet(liveContext) !== update.state.facet(liveContext) ||
        update.transactions.some((tr) => tr.effects.some((e) => e.is(refreshLive)))
      ) {
        this.decorations = inlineDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

export const liveMode = [livePlugin, blockField, EditorView.editorAttributes.of({ class: 'tovra-live' })];
export const sourceMode = [EditorView.editorAttributes.of({ class: 'tovra-source' })];
