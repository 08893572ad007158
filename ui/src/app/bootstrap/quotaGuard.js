const QUOTA_ERROR_NAMES = new Set(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED']);

export function isQuotaError(error) {
  if (QUOTA_ERROR_NAMES.has(error?.name)) return true;
  return /quota|exceeded the quota/i.test(String(error?.message ?? ''));
}

/**
 * Local storage only caches convenience state here, so a write that does not
 * fit is dropped instead of breaking whatever was rendering. Other errors
 * still reach the caller.
 */
export function installStorageQuotaGuard(prototype = globalThis.Storage?.prototype) {
  if (!prototype || prototype.__safeSetItemPatched) return;
  const setItem = prototype.setItem;
  prototype.setItem = function guardedSetItem(key, value) {
    try {
      return setItem.call(this, key, value);
    } catch (error) {
      if (QUOTA_ERROR_NAMES.has(error?.name)) return undefined;
      throw error;
    }
  };
  Object.defineProperty(prototype, '__safeSetItemPatched', { value: true });
}
