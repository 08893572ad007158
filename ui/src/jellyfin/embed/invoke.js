// The command bridge as the embedded page sees it: one message to the native
// handler, failures ignored (the page is a guest and never depends on an answer).
export function sendCommand(win, cmd, args = {}) {
  try {
    const handler = win?.webkit?.messageHandlers?.kemra;
    if (!handler || typeof handler.postMessage !== 'function') return;
    const pending = handler.postMessage(JSON.stringify({ cmd, args }));
    if (pending && typeof pending.catch === 'function') pending.catch(() => {});
  } catch {
    // The bridge may be gone while the page unloads.
  }
}
