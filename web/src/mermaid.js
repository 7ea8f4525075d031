// The diagram page's script: Mermaid and renderDiagram(src, dark), which resolves to {svg} or
// {error}. The application draws every diagram through it in one hidden view, one at a time;
// the previewer inlines this file into diagram.html and calls the same function.
import mermaid from 'mermaid';

let count = 0;

globalThis.renderDiagram = async (src, dark) => {
  mermaid.initialize({
    startOnLoad: false,
    // Strict: no scripts, click handlers or HTML from the diagram's text.
    securityLevel: 'strict',
    theme: dark ? 'dark' : 'default',
    // Labels as SVG text, so the drawing is a self-contained picture.
    htmlLabels: false,
    flowchart: { htmlLabels: false },
    suppressErrorRendering: true,
    fontFamily: 'system-ui, "Cantarell", "Noto Sans", sans-serif',
  });
  try {
    const { svg } = await mermaid.render(`tovra-diagram-${++count}`, String(src ?? ''));
    return { svg };
  } catch (error) {
    return { error: String(error?.message ?? error) };
  } finally {
    // A failed render can leave its scratch element behind.
    document.getElementById(`dtovra-diagram-${count}`)?.remove();
  }
};
