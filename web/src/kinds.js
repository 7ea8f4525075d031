// The message kinds between the application and the page, taken from the one list both sides
// are checked against. `ToPage.docPull` is "doc.pull"; naming a kind the list lacks throws.
import list from './kinds.json' with { type: 'json' };

export const toPage = new Set(list.toPage);
export const fromPage = new Set(list.fromPage);

/// "doc.changes" → "docChanges".
export const constantName = (kind) => kind.replace(/\.([a-zA-Z])/g, (_, c) => c.toUpperCase());

function table(kinds, side) {
  const names = Object.fromEntries([...kinds].map((kind) => [constantName(kind), kind]));
  return new Proxy(Object.freeze(names), {
    get(target, name) {
      if (typeof name === 'string' && !Object.hasOwn(target, name)) {
        throw new Error(`no kind "${name}" in the ${side} list`);
      }
      return target[name];
    },
  });
}

/// Kinds the application sends, by constant name.
export const ToPage = table(toPage, 'toPage');
/// Kinds the page sends, by constant name.
export const FromPage = table(fromPage, 'fromPage');

/// Kinds the application hears before any attachment: they carry no document identifiers.
export const unattached = new Set([FromPage.editorReady, FromPage.diagPainted, FromPage.diagEcho, FromPage.diagramRender]);
