// Sends the changes.
export const send = (bridge, changes) => bridge.post(FromPage.docChanges, { changes, app: 'org.example.notes' });
