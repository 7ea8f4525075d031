// The cmd.state flags of an AI proposal's commands, apart from the AI runs: the page reports them
// before it loads those.

/// The flags for `proposal` (null when there is none); `readOnly`: the note can't change.
export function aiFlags(proposal, readOnly) {
  const flag = (enabled) => ({ enabled, checked: false });
  const ready = proposal?.status === 'ready' && !readOnly;
  return {
    aiReplace: flag(ready && proposal.place === 'replace'),
    aiInsert: flag(ready),
    aiInsertBelow: flag(ready),
    aiInsertAbove: flag(ready),
    aiDiscard: flag(!!proposal),
    aiStop: flag(proposal?.status === 'streaming'),
  };
}
