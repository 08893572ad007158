/**
 * Hands changed keys to the platform's settings storage: at once, or through
 * the 300 ms debounce. A failed write is ignored here; the store keeps the new
 * value and a later write of the same key tries again.
 */
export function persistSettings(partial, debounced = false) {
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (!storage) return undefined;
  if (debounced) {
    try {
      storage.debouncedUpdateSettings(partial);
    } catch {
      // ignored: see above
    }
    return undefined;
  }
  try {
    return Promise.resolve(storage.updateSettings(partial)).catch(() => undefined);
  } catch {
    return undefined;
  }
}
