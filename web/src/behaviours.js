// The typing and display behaviours that the editor settings switch, each held in a compartment
// of its own and rebuilt only when the settings it reads change. Their
// order is the order in which they see typed text: substitutions take quotes before pairing does.
import { Compartment } from '@codemirror/state';
import { codeLineNumbers } from './codelines.js';
import { emojiCompletion } from './emoji.js';
import { focusMode, typewriterMode } from './focus.js';
import { pairing } from './pairing.js';
import { slashCommands } from './slash.js';
import { substitutions } from './substitutions.js';
import { colorSwatches } from './swatches.js';

// Each behaviour: the settings it reads (compared as JSON) and the extension they give.
// `c` is {editor, flags, mode, host}; the host runs what a behaviour asks of the editor.
const BEHAVIOURS = {
  substitutions: {
    // Live mode substitutes while the Edit menu's switches are on; source mode keeps typed text
    // unless replacement in source is on too.
    reads: (c) => {
      const here = c.mode === 'live' || c.editor.textReplacementInSource === true;
      return { quotes: here && c.editor.smartQuotes === true, dashes: here && c.editor.smartDashes === true };
    },
    make: (r) => substitutions(r),
  },
  pairing: {
    reads: (c) => ({ brackets: c.editor.autoPairBrackets === true, markdown: c.editor.autoPairMarkdown === true, highlight: c.flags.highlight, inlineMath: c.flags.inlineMath }),
    make: (r) => pairing(r, r),
  },
  slash: {
    reads: (c) => (c.editor.slashCommands === true ? { obsidian: c.flags.obsidian !== false } : null),
    make: (r, c) => (r ? slashCommands(r, c.host) : []),
  },
  emoji: {
    reads: (c) => c.editor.emojiCompletion === true,
    make: (on) => (on ? emojiCompletion : []),
  },
  swatches: {
    reads: (c) => c.editor.colorSwatches === true,
    make: (on) => (on ? colorSwatches : []),
  },
  codeLines: {
    reads: (c) => c.editor.codeLineNumbers === true,
    make: (on) => (on ? codeLineNumbers : []),
  },
  focus: {
    reads: (c) => (c.editor.focusMode === true ? (['sentence', 'line'].includes(c.editor.focusScope) ? c.editor.focusScope : 'paragraph') : null),
    make: (scope) => (scope ? focusMode(scope) : []),
  },
  typewriter: {
    reads: (c) => (c.editor.typewriterMode === true ? { clicks: c.editor.typewriterClicks === true, line: c.editor.typewriterLine === true } : null),
    make: (r) => (r ? typewriterMode(r) : []),
  },
};

export class Behaviours {
  constructor() {
    this.compartments = Object.fromEntries(Object.keys(BEHAVIOURS).map((name) => [name, new Compartment()]));
    this.last = {};
  }

  /// The extensions of a new state.
  extensions(c) {
    return Object.entries(BEHAVIOURS).map(([name, b]) => {
      const reads = b.reads(c);
      this.last[name] = JSON.stringify(reads);
      return this.compartments[name].of(b.make(reads, c));
    });
  }

  /// The effects that bring the view up to `c`: only behaviours whose settings changed.
  reconfigure(c) {
    const effects = [];
    for (const [name, b] of Object.entries(BEHAVIOURS)) {
      const reads = b.reads(c);
      const text = JSON.stringify(reads);
      if (text === this.last[name]) continue;
      this.last[name] = text;
      effects.push(this.compartments[name].reconfigure(b.make(reads, c)));
    }
    return effects;
  }
}
