// The stand-in diagram renderer: draws the source text in a framed box. It keeps the contract
// the application relies on: an async renderDiagram(src, dark) that resolves to a dictionary.
'use strict';

(() => {
  const escape = (text) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

  window.renderDiagram = async (src, dark) => {
    const text = String(src ?? '');
    const lines = text.split('\n');
    const width = Math.max(120, 12 + 8 * Math.max(...lines.map((l) => l.length)));
    const height = 24 + 18 * lines.length;
    const ink = dark ? '#e6e6e6' : '#1f1f1f';
    const rows = lines
      .map((line, i) => `<text x="6" y="${20 + 18 * i}" fill="${ink}" font-family="monospace" font-size="13">${escape(line)}</text>`)
      .join('');
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
      `<rect x="0.5" y="0.5" width="${width - 1}" height="${height - 1}" fill="none" stroke="${ink}"/>${rows}</svg>`;
    return { svg, width, height };
  };
})();
