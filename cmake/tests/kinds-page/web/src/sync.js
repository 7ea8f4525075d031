export const send = (bridge, changes) => bridge.post('doc.changes', { changes });
