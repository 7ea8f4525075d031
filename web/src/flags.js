// The Markdown switches of the settings, read the same way by the page and by the previewer's
// renderer (which runs without the editor's packages).

/// The flags of the settings' `markdown` group this part of the page reads.
export function markdownFlags(group) {
  const on = (key, fallback) => (typeof group?.[key] === 'boolean' ? group[key] : fallback);
  return {
    strict: on('strictMarkdown', false),
    autoLinks: on('autoLinks', true),
    alerts: on('alerts', true),
    highlight: on('highlight', false),
    superscript: on('superscript', false),
    subscript: on('subscript', false),
    inlineMath: on('inlineMath', true),
    latexDelimiters: on('latexDelimiters', false),
    codeBlockMath: on('codeBlockMath', true),
    diagrams: on('diagrams', true),
    obsidian: on('obsidian', true),
  };
}
