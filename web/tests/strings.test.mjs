// The page's own texts: the German file names every English text, and nothing else; the
// conflict review's note names what it points to as the user sees it.
import assert from 'node:assert/strict';
import test from 'node:test';
import { readFileSync } from 'node:fs';
import english from '../strings/en.json' with { type: 'json' };
import german from '../strings/de.json' with { type: 'json' };

test('every page text has its German', () => {
  assert.deepEqual(Object.keys(german).sort(), Object.keys(english).sort());
  for (const [key, text] of Object.entries(german)) assert.ok(typeof text === 'string' && text.trim() !== '', key);
});

/// The German titles of the application's menus, by their English titles.
function germanTitles() {
  const po = readFileSync(new URL('../../resources/po/de.po', import.meta.url), 'utf8');
  const titles = new Map();
  for (const [, id, text] of po.matchAll(/^msgid "(.+)"\nmsgstr "(.+)"$/gm)) titles.set(id, text);
  return (title) => titles.get(title) ?? title;
}

// A user follows the conflict review's note to the buttons and the menu item it names.
test('the review note names its buttons and the menu item as each language shows them', () => {
  const languages = [
    ['en', english, (title) => title],
    ['de', german, germanTitles()],
  ];
  for (const [language, strings, title] of languages) {
    const note = strings.reviewNote;
    for (const button of ['reviewKeep', 'reviewRevert']) assert.ok(note.includes(strings[button]), `${language}: ${button}`);
    assert.ok(note.includes(['Edit', 'Changes', 'Keep All Changes'].map(title).join(' ▸ ')), `${language}: the menu item`);
  }
});
