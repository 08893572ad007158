/**
 * Hands changed keys to the platform's settings storage: at once, or through
 * the 300 ms debounce. A failed write does not throw: the store keeps the new
 * value, a later write of the same key tries again, and a direct write answers
 * { success: false, error } for the callers that must know.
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
    return Promise.resolve(storage.updateSettings(partial))
      .catch((error) => ({ success: false, error: String(error?.message ?? error) }));
  } catch (error) {
    return Promise.resolve({ success: false, error: String(error?.message ?? error) });
  }
}
