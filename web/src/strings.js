// The page's own texts: the application sends them with each attach, in its interface language;
// the English file stands in for a missing key or a missing file.
import english from '../strings/en.json' with { type: 'json' };

let current = english;

/// Takes the strings of an attach; anything but an object keeps the English texts.
export function setStrings(strings) {
  current = strings && typeof strings === 'object' && !Array.isArray(strings) ? strings : english;
}

export function t(key) {
  const value = current[key];
  return typeof value === 'string' ? value : english[key] ?? key;
}
