// The moment the page's script began to run, before any other module of it was evaluated: the
// page imports this first, so the launch trace can tell reading the script from running it.
export const scriptStartMs = Date.now();
