const SHARE_MS = 10_000;

let last = null;

/**
 * A read of the stored settings shared by frequent callers: the answer of a
 * read started less than ten seconds ago, pending or finished, else a new one.
 */
export function getCachedSettings() {
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (!storage) return Promise.resolve({ data: null });
  const now = Date.now();
  if (!last || now - last.at >= SHARE_MS) {
    const promise = Promise.resolve().then(() => storage.getSettings());
    last = { at: now, promise };
    // A failed read is not shared: the next caller tries again.
    promise.catch(() => {
      if (last?.promise === promise) last = null;
    });
  }
  return last.promise;
}
