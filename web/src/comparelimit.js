// How much text a comparison or a review may hold, apart from them: the page checks it before
// it loads what shows one.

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
