// What shows one text against another or proposes changes to it: the reviews and comparisons,
// the three-way merge and the AI runs. The page loads it on the first request that needs it.
export { Comparison, Review, conflictNote } from './review.js';
export { merge3 } from './merge3.js';
export { AIRuns } from './ai.js';
export { AIDocument } from './aidocument.js';
