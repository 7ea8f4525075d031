// A heading's anchor as most Markdown renderers write it, shared by the commands and the link
// engine, which loads without the editor.

export function slug(text) {
  return text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s+/g, '-');
}
