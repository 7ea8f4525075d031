// Everything the page makes from a note's text passes DOMPurify before it reaches the DOM or the
// clipboard: no script, handler, frame, object or form of a document survives.
import DOMPurify from 'dompurify';

const FORBID_TAGS = ['script', 'iframe', 'frame', 'object', 'embed', 'form', 'input', 'button', 'select', 'textarea',
  'link', 'meta', 'base', 'style'];

// Styles are dropped, but a picture's zoom is its size (the image form writes a resized picture
// as `<img style="zoom:50%;">`): it comes back as a style of that one number.
const zooms = new WeakMap();
DOMPurify.addHook('beforeSanitizeAttributes', (node) => {
  if (node.localName !== 'img' || node.namespaceURI !== 'http://www.w3.org/1999/xhtml') return;
  const zoom = /(?:^|;)\s*zoom\s*:\s*(\d{1,4}(?:\.\d+)?)%\s*(?:;|$)/i.exec(node.getAttribute('style') ?? '');
  const percent = zoom ? Number(zoom[1]) : NaN;
  if (percent > 0 && percent <= 1000) zooms.set(node, percent);
});
DOMPurify.addHook('afterSanitizeAttributes', (node) => {
  const percent = zooms.get(node);
  if (percent === undefined) return;
  zooms.delete(node);
  node.setAttribute('style', `zoom:${percent}%`);
});

/// HTML made from Markdown, safe to insert or to copy.
export function sanitizeHtml(html) {
  return DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true, svg: true, mathMl: true },
    // A formula's TeX rides along as an annotation, which word processors read back.
    ADD_TAGS: ['semantics', 'annotation'],
    ADD_ATTR: ['encoding'],
    FORBID_TAGS,
    FORBID_ATTR: ['style'],
  });
}

/// A drawing (a formula's or a diagram's SVG) as a detached element, or null when nothing of it
/// is left. Its own style sheet stays: it only styles the drawing's ids.
export function sanitizeSvg(svg) {
  const fragment = DOMPurify.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true },
    ADD_TAGS: ['style'],
    RETURN_DOM_FRAGMENT: true,
  });
  const element = fragment.firstElementChild;
  return element && element.localName === 'svg' ? element : null;
}
