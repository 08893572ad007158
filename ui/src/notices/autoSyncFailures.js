// One error notice for the failed sources of an automatic sync batch.
import i18n from '../i18n/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useToastStore } from '../uiState/toasts.js';

const defaults = () => ({ addToast: useToastStore.getState().addToast, t: i18n.t.bind(i18n) });

export function collectAutoSyncFailures(results) {
  return (Array.isArray(results) ? results : []).filter((entry) => entry?.result?.success === false);
}

export function autoSyncFailureMessage(entry, t = defaults().t) {
  const raw = typeof entry?.result?.error === 'string' ? entry.result.error : '';
  const error = mapBackendError(raw) || raw || t('common:unknownErrorOccurred');
  return t('common:autoSyncFailed', { name: entry?.name ?? '', error });
}

/** Shows the batch's failures as one error toast; answers how many it reported. */
export function notifyAutoSyncFailures(results, options = {}) {
  const { addToast, t } = { ...defaults(), ...options };
  const failures = collectAutoSyncFailures(results);
  if (failures.length === 0) return 0;
  addToast(failures.map((entry) => autoSyncFailureMessage(entry, t)).join('\n'), 'error');
  return failures.length;
}
