// The emoji shortcodes, a module of its own: the list is large and only completion needs it,
// so it loads after the first paint (the page bundle keeps this import external).
import { gemoji } from 'gemoji';

/// [name, emoji] for every shortcode, in the list's order.
export const shortcodes = gemoji.flatMap((entry) => entry.names.map((name) => [name, entry.emoji]));
