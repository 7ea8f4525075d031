// The page's one completion: CodeMirror refuses two completion configurations that each name
// their sources, so every module adds its source here, and the first source that answers wins.
import { autocompletion } from '@codemirror/autocomplete';
import { Facet } from '@codemirror/state';

/// A completion source of a module (slash commands, note names).
export const completionSource = Facet.define();

async function firstAnswer(context) {
  for (const source of context.state.facet(completionSource)) {
    const result = await source(context);
    if (result) return result;
  }
  return null;
}

/// Completion over the sources of `completionSource`; one value, so adding it twice is once.
export const completion = autocompletion({ override: [firstAnswer], icons: false });
