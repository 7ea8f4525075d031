// Where an image written in the note is loaded from: web and data addresses as written, local
// paths (relative ones against the note's folder) through the application's "app://file/"; and
// pasted image data, stored by the application and linked where it was pasted; and web images
// that a paste of text brings in, downloaded into the note's images folder.
import { StateEffect, StateField } from '@codemirror/state';
import { ViewPlugin } from '@codemirror/view';
import { parser } from '@lezer/markdown';
import { FromPage } from './kinds.js';

/// The address to load `dest` (a Markdown destination) from, or null when it cannot be shown.
export function imageSource(dest, { baseDir = '', home = '' } = {}) {
  let path = dest.trim();
  if (path.startsWith('<') && path.endsWith('>')) path = path.slice(1, -1);
  if (!path) return null;
  if (/^(https:|data:image\/)/i.test(path)) return path;
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) {
    if (!/^file:/i.test(path)) return null;
    path = path.replace(/^file:(\/\/localhost|\/\/)?/i, '');
  }
  path = path.replace(/[?#].*$/, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    // A stray % is part of the name.
  }
  if (path.startsWith('~/') && home) path = `${home.replace(/\/$/, '')}/${path.slice(2)}`;
  else if (!path.startsWith('/')) {
    if (!baseDir) return null;
    path = `${baseDir.replace(/\/$/, '')}/${path}`;
  }
  return `app://file${normalise(path).split('/').map(encodeURIComponent).join('/')}`;
}

function normalise(path) {
  const out = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') out.pop();
    else out.push(part);
  }
  return `/${out.join('/')}`;
}

// Pasted image data. The application stores the bytes in the note's images folder and answers
// the address to link; the link then replaces what was selected at the paste, wherever edits
// made meanwhile moved it. A new attachment starts a new state, which drops pastes still out.
const addPaste = StateEffect.define();
const endPaste = StateEffect.define();

export const imagePastes = StateField.define({
  create: () => [],
  update(list, tr) {
    let out = tr.docChanged ? list.map((p) => ({ ...p, from: tr.changes.mapPos(p.from, -1), to: tr.changes.mapPos(p.to, 1) })) : list;
    for (const effect of tr.effects) {
      if (effect.is(addPaste)) out = [...out, effect.value];
      else if (effect.is(endPaste)) out = out.filter((p) => p.id !== effect.value);
    }
    return out;
  },
});

let nextPaste = 1;

/// Stores the image `data` (Base64) of type `type` through `post` and links it over the
/// selection of `view` as it was at the paste; inserts nothing when storing fails.
export async function pasteImage(view, post, { data, type = '', name = '' }) {
  if (typeof data !== 'string' || !data) return;
  const { from, to } = view.state.selection.main;
  const id = nextPaste++;
  view.dispatch({ effects: addPaste.of({ id, from, to }) });
  let src = null;
  try {
    const body = await post({ data, name: typeof name === 'string' ? name : '', type: typeof type === 'string' ? type : '' });
    if (typeof body?.result?.src === 'string' && body.result.src) src = body.result.src;
  } catch {
    // No answer: nothing to link.
  }
  const place = view.state.field(imagePastes, false)?.find((p) => p.id === id);
  if (!place) return;
  if (src === null || view.state.readOnly) {
    view.dispatch({ effects: endPaste.of(id) });
    return;
  }
  const insert = `![](${src})`;
  view.dispatch({
    changes: { from: place.from, to: place.to, insert },
    selection: { anchor: place.from + insert.length },
    effects: endPaste.of(id),
    userEvent: 'input.paste',
    scrollIntoView: true,
  });
}

/// The image files a paste carries when it carries no text; none for a paste of text.
export function pastedImages(clipboardData) {
  if (!clipboardData) return [];
  const types = Array.from(clipboardData.types ?? []);
  if (types.includes('text/plain') || types.includes('text/html')) return [];
  return Array.from(clipboardData.files ?? []).filter((file) => /^image\//i.test(file.type));
}

/// The bytes of `file` in Base64.
export async function base64Of(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/// The destinations of the images in `text` that are web addresses (http or https), in order:
/// {from, to, url}, offsets into `text` without any angle brackets.
export function webImages(text) {
  const found = [];
  parser.parse(text).iterate({
    enter(node) {
      if (node.name !== 'Image') return true;
      const url = node.node.getChild('URL');
      if (url) {
        let from = url.from;
        let to = url.to;
        if (text[from] === '<' && text[to - 1] === '>') {
          from += 1;
          to -= 1;
        }
        const address = text.slice(from, to);
        if (/^https?:\/\//i.test(address)) found.push({ from, to, url: address });
      }
      return false;
    },
  });
  return found;
}

/// Sends each web image that a paste brings in as asset.fetch while `enabled()` holds, and puts
/// the answer's `src` in place of the address as long as the address there is unchanged.
export class WebImageDownloads {
  /// `post(kind, payload)` resolves with the application's reply body; `state()` is the editor's
  /// state now and `dispatch(spec)` changes its text.
  constructor({ post, enabled, state, dispatch }) {
    this.post = post;
    this.enabled = enabled;
    this.state = state;
    this.dispatch = dispatch;
    this.pending = [];
  }

  /// Follows one update of the editor ({transactions}: each with changes, state and userEvent).
  update(update) {
    for (const tr of update.transactions) {
      if (tr.changes.empty) continue;
      for (const p of this.pending) {
        p.from = tr.changes.mapPos(p.from, 1);
        p.to = Math.max(p.from, tr.changes.mapPos(p.to, -1));
      }
      if (!tr.isUserEvent('input.paste') || !this.enabled()) continue;
      // The link of pasted image data: an uploaded image's address stays as the upload gave it.
      if (tr.effects.some((effect) => effect.is(endPaste))) continue;
      tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
        for (const image of webImages(inserted.toString())) this.start(image.url, fromB + image.from, fromB + image.to);
      });
    }
  }

  start(url, from, to) {
    const p = { url, from, to };
    this.pending.push(p);
    const done = (src) => {
      this.pending = this.pending.filter((q) => q !== p);
      if (typeof src !== 'string' || !src || this.ended) return;
      const state = this.state();
      if (!state || p.to > state.doc.length || state.doc.sliceString(p.from, p.to) !== url) return;
      this.dispatch({ changes: { from: p.from, to: p.to, insert: src }, userEvent: 'input.download' });
    };
    this.post(FromPage.assetFetch, { url }).then(
      (body) => done(body?.result?.src),
      () => done(null),
    );
  }
}

/// The editor extension: downloads for one view, `enabled` read at each paste.
export function webImageDownloads({ post, enabled }) {
  return ViewPlugin.define((view) => {
    const downloads = new WebImageDownloads({ post, enabled, state: () => view.state, dispatch: (spec) => view.dispatch(spec) });
    // A new attachment makes a new plugin: answers for the old text are dropped.
    return { update: (update) => downloads.update(update), destroy: () => (downloads.ended = true) };
  });
}
