// CodeMirror parses in the background in stretches of up to 100 ms where the browser has no idle
// callbacks, as WebKitGTK has none, ending one sooner only when navigator.scheduling says that
// input waits. While the page's own catch-up parses on in slices of a few milliseconds
// (Editor.catchUp), such a stretch only holds keys and the application's requests back: then
// CodeMirror is told that input waits, and parses a step at a time. It looks the function up once,
// as its module loads, so the page imports this module before any of CodeMirror's.
let pageParsing = () => false;

/// `busy()` tells whether the page's own parsing is under way.
export function yieldParsingWhile(busy) {
  pageParsing = busy;
}

if (typeof navigator !== 'undefined' && navigator.scheduling?.isInputPending === undefined) {
  Object.defineProperty(navigator, 'scheduling', { value: { isInputPending: () => pageParsing() }, configurable: true });
}
