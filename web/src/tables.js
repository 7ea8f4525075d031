// The table commands of the Format menu, the context menu and the table size form, on the
// Markdown table at the caret. Each answers a transaction that rewrites the whole table as one
// change (one undo step), or nothing; cells keep their text as written, escaped pipes included.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { EditorSelection } from '@codemirror/state';

/// The most columns and rows the table size form offers.
export const MAX_COLUMNS = 64;
export const MAX_ROWS = 100000;

const PARSE_MS = 100;

/// The cells of one table line: the outer pipes dropped, split at unescaped pipes, trimmed.
export function splitRow(text) {
  let body = text.trim();
  if (body.startsWith('|')) body = body.slice(1);
  if (body.endsWith('|') && !isEscaped(body, body.length - 1)) body = body.slice(0, -1);
  const cells = [];
  let cell = '';
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '\\' && i + 1 < body.length) {
      cell += c + body[i + 1];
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

function isEscaped(text, index) {
  let slashes = 0;
  for (let i = index - 1; i >= 0 && text[i] === '\\'; i--) slashes++;
  return slashes % 2 === 1;
}

// The column of `offset` in a table line: the unescaped pipes before it, the leading one not
// counted.
function columnAt(text, offset) {
  const lead = text.length - text.trimStart().length;
  let col = 0;
  let seen = false;
  for (let i = lead; i < Math.min(offset, text.length); i++) {
    if (text[i] === '\\') {
      i++;
      continue;
    }
    if (text[i] !== '|') continue;
    if (!seen && i === lead) {
      seen = true;
      continue;
    }
    col++;
  }
  return col;
}

const alignOf = (cell) => {
  const left = cell.startsWith(':');
  const right = cell.endsWith(':') && cell.length > 1;
  return left && right ? 'center' : right ? 'right' : left ? 'left' : '';
};

/// The table at `pos`: {from, to, header, aligns, body, line (0 header, 1 alignment row, then the
/// body rows), col, cols, indent}, each row padded to the table's number of columns; null
/// outside a table. Read from `tree` when given, else from the tree parsed up to `pos`.
export function tableAt(state, pos, tree = ensureSyntaxTree(state, pos, PARSE_MS) ?? syntaxTree(state)) {
  let node = null;
  for (const side of [1, -1]) {
    for (let n = tree.resolveInner(pos, side); n; n = n.parent) {
      if (n.name === 'Table') {
        node = n;
        break;
      }
    }
    if (node) break;
  }
  if (!node) return null;
  const first = state.doc.lineAt(node.from);
  const last = state.doc.lineAt(node.to);
  const lines = [];
  for (let n = first.number; n <= last.number; n++) lines.push(state.doc.line(n));
  if (lines.length < 2) return null;
  const rows = lines.map((line) => splitRow(line.text));
  const header = rows[0];
  const cols = Math.max(1, header.length);
  const fit = (row) => (row.length >= cols ? row.slice(0, cols) : [...row, ...Array(cols - row.length).fill('')]);
  const aligns = fit(rows[1]).map(alignOf);
  const caretLine = state.doc.lineAt(Math.min(Math.max(pos, first.from), last.to));
  const line = caretLine.number - first.number;
  const col = Math.min(columnAt(caretLine.text, pos - caretLine.from), cols - 1);
  return {
    from: first.from,
    to: last.to,
    header: fit(header),
    aligns,
    body: rows.slice(2).map(fit),
    line,
    col,
    cols,
    indent: /^[ \t]*/.exec(first.text)[0],
  };
}

const width = (text) => [...text].length;

function delimiter(align, size = 3) {
  const dashes = '-'.repeat(Math.max(1, size - (align === 'center' ? 2 : align ? 1 : 0)));
  if (align === 'center') return `:${dashes}:`;
  if (align === 'left') return `:${dashes}`;
  if (align === 'right') return `${dashes}:`;
  return dashes;
}

/// The table's text; `tidy` pads every column to its widest cell.
export function renderTable(table, { tidy = false } = {}) {
  const { header, aligns, body, indent = '' } = table;
  const widths = header.map((_, c) => (tidy ? Math.max(3, ...[header, ...body].map((row) => width(row[c] ?? ''))) : 0));
  const pad = (text, c) => {
    if (!tidy) return text;
    const room = widths[c] - width(text);
    if (aligns[c] === 'right') return ' '.repeat(room) + text;
    if (aligns[c] === 'center') return ' '.repeat(Math.floor(room / 2)) + text + ' '.repeat(Math.ceil(room / 2));
    return text + ' '.repeat(room);
  };
  const line = (cells) => `${indent}| ${cells.join(' | ')} |`;
  const out = [line(header.map(pad)), line(aligns.map((a, c) => delimiter(a, tidy ? widths[c] : 3)))];
  for (const row of body) out.push(line(row.map(pad)));
  return out.join('\n');
}

// The offset, in the rendered table, of the start of cell (line, col).
function cellOffset(table, line, col, tidy) {
  const lines = renderTable(table, { tidy }).split('\n');
  let offset = 0;
  for (let i = 0; i < Math.min(line, lines.length - 1); i++) offset += lines[i].length + 1;
  const target = lines[Math.min(line, lines.length - 1)];
  let pipes = -1;
  for (let i = 0; i < target.length; i++) {
    if (target[i] === '\\') {
      i++;
      continue;
    }
    if (target[i] === '|' && ++pipes === col) return offset + Math.min(i + 2, target.length);
  }
  return offset;
}

// The transaction that replaces `old` by `table`, the caret in cell (line, col).
function rewrite(old, table, line, col, userEvent = 'input.table', tidy = false) {
  const text = renderTable(table, { tidy });
  const lineCount = table.body.length + 2;
  const at = cellOffset(table, Math.max(0, Math.min(line, lineCount - 1)), Math.max(0, Math.min(col, table.header.length - 1)), tidy);
  return {
    spec: {
      changes: { from: old.from, to: old.to, insert: text },
      selection: EditorSelection.cursor(old.from + at),
      userEvent,
      scrollIntoView: true,
    },
  };
}

const copy = (table) => ({ ...table, header: [...table.header], aligns: [...table.aligns], body: table.body.map((row) => [...row]) });
const emptyRow = (cols) => Array(cols).fill('');
// The body row at the caret, or -1 on the header or the alignment row.
const bodyRow = (table) => table.line - 2;

function addRow(table, below) {
  const next = copy(table);
  const row = bodyRow(table);
  // Nothing goes above the header: a new row there becomes the first body row.
  const at = row < 0 ? 0 : below ? row + 1 : row;
  next.body.splice(at, 0, emptyRow(table.cols));
  return rewrite(table, next, at + 2, table.col);
}

function addColumn(table, after) {
  const next = copy(table);
  const at = table.col + (after ? 1 : 0);
  for (const row of [next.header, next.aligns, ...next.body]) row.splice(at, 0, '');
  return rewrite(table, next, table.line, at);
}

function deleteRow(table) {
  const row = bodyRow(table);
  if (row < 0) return null;
  const next = copy(table);
  next.body.splice(row, 1);
  return rewrite(table, next, Math.min(table.line, next.body.length + 1), table.col, 'delete.table');
}

function deleteColumn(table) {
  if (table.cols < 2) return null;
  const next = copy(table);
  for (const row of [next.header, next.aligns, ...next.body]) row.splice(table.col, 1);
  return rewrite(table, next, table.line, Math.min(table.col, table.cols - 2), 'delete.table');
}

function deleteTable(state, table) {
  // The line break after the table goes with it, so no empty line is left in its place.
  const to = table.to < state.doc.length ? table.to + 1 : table.to;
  const from = to === table.to && table.from > 0 ? table.from - 1 : table.from;
  return { spec: { changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: 'delete.table', scrollIntoView: true } };
}

function moveRow(table, by) {
  const row = bodyRow(table);
  const to = row + by;
  if (row < 0 || to < 0 || to >= table.body.length) return null;
  const next = copy(table);
  [next.body[row], next.body[to]] = [next.body[to], next.body[row]];
  return rewrite(table, next, to + 2, table.col, 'move.table');
}

function moveColumn(table, by) {
  const to = table.col + by;
  if (to < 0 || to >= table.cols) return null;
  const next = copy(table);
  for (const row of [next.header, next.aligns, ...next.body]) [row[table.col], row[to]] = [row[to], row[table.col]];
  return rewrite(table, next, table.line, to, 'move.table');
}

function align(table, how) {
  if (table.aligns[table.col] === how) return null;
  const next = copy(table);
  next.aligns[table.col] = how;
  return rewrite(table, next, table.line, table.col);
}

const count = (value, max) => {
  const n = Math.trunc(Number(value));
  return Number.isFinite(n) ? Math.min(Math.max(n, 1), max) : null;
};

/// Gives the table `cols` columns and `rows` rows (the header counted): new cells are empty, and
/// the cells past the new size go, text included.
function resize(table, args) {
  const cols = count(args?.cols, MAX_COLUMNS);
  const rows = count(args?.rows, MAX_ROWS);
  if (cols === null || rows === null) return null;
  if (cols === table.cols && rows === table.body.length + 1) return null;
  const fit = (row) => (row.length >= cols ? row.slice(0, cols) : [...row, ...Array(cols - row.length).fill('')]);
  const body = table.body.slice(0, rows - 1);
  while (body.length < rows - 1) body.push([]);
  const next = { ...table, header: fit(table.header), aligns: fit(table.aligns), body: body.map(fit) };
  // The caret stays in its row when the row stays, else it goes to the last row left.
  const line = table.line < 2 || rows < 2 ? 0 : Math.min(table.line, rows);
  return rewrite(table, next, line, Math.min(table.col, cols - 1));
}

/// The ids this module answers, besides "insertTable" and "tableSize" (which the editor runs).
export const TABLE_COMMANDS = [
  'tableAddRowAbove', 'tableAddRowBelow', 'tableAddColumnBefore', 'tableAddColumnAfter',
  'tableDeleteRow', 'tableDeleteColumn', 'tableDelete',
  'tableMoveRowUp', 'tableMoveRowDown', 'tableMoveColumnLeft', 'tableMoveColumnRight',
  'tableAlignLeft', 'tableAlignCenter', 'tableAlignRight',
  'formatTable', 'tableResize',
];

/// Runs table command `id` at the caret: {spec} or null (outside a table, or nothing to do).
export function runTableCommand(state, id, args = {}) {
  const table = tableAt(state, state.selection.main.head);
  if (!table) return null;
  switch (id) {
    case 'tableAddRowAbove': return addRow(table, false);
    case 'tableAddRowBelow': return addRow(table, true);
    case 'tableAddColumnBefore': return addColumn(table, false);
    case 'tableAddColumnAfter': return addColumn(table, true);
    case 'tableDeleteRow': return deleteRow(table);
    case 'tableDeleteColumn': return deleteColumn(table);
    case 'tableDelete': return deleteTable(state, table);
    case 'tableMoveRowUp': return moveRow(table, -1);
    case 'tableMoveRowDown': return moveRow(table, 1);
    case 'tableMoveColumnLeft': return moveColumn(table, -1);
    case 'tableMoveColumnRight': return moveColumn(table, 1);
    case 'tableAlignLeft': return align(table, 'left');
    case 'tableAlignCenter': return align(table, 'center');
    case 'tableAlignRight': return align(table, 'right');
    case 'formatTable':
      if (renderTable(table, { tidy: true }) === state.sliceDoc(table.from, table.to)) return null;
      return rewrite(table, table, table.line, table.col, 'input.table', true);
    case 'tableResize': return resize(table, args);
    default: return null;
  }
}

/// The table commands' flags {enabled, checked} at the caret, "tableSize" included, read from
/// `tree` when given.
export function tableFlags(state, tree) {
  const table = tableAt(state, state.selection.main.head, tree);
  const out = {};
  const set = (id, enabled, checked = false) => {
    out[id] = { enabled: !!enabled, checked: !!checked };
  };
  const inTable = !!table;
  const row = table ? bodyRow(table) : -1;
  for (const id of ['tableAddRowAbove', 'tableAddRowBelow', 'tableAddColumnBefore', 'tableAddColumnAfter', 'tableDelete', 'tableSize', 'formatTable', 'tableResize']) set(id, inTable);
  set('tableDeleteRow', inTable && row >= 0);
  set('tableDeleteColumn', inTable && table.cols > 1);
  set('tableMoveRowUp', inTable && row > 0);
  set('tableMoveRowDown', inTable && row >= 0 && row < table.body.length - 1);
  set('tableMoveColumnLeft', inTable && table.col > 0);
  set('tableMoveColumnRight', inTable && table.col < table.cols - 1);
  for (const [id, how] of [['tableAlignLeft', 'left'], ['tableAlignCenter', 'center'], ['tableAlignRight', 'right']]) set(id, inTable, inTable && table.aligns[table.col] === how);
  return out;
}

/// What the table size form is opened with: the table's number of columns and of rows (the
/// header counted).
export function tableSize(table) {
  return { cols: table.cols, rows: table.body.length + 1 };
}
