// HTML in notes, with the CSS and JavaScript it may hold, nested in the Markdown as lang-markdown
// nests it by default. Built as a module of its own that the page imports after its first paint;
// the editor packages it imports are the page's own instances (see build.mjs).
import { html } from '@codemirror/lang-html';

export const htmlTags = html({ matchClosingTags: false });
