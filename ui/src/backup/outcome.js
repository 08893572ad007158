// The answers of the backup operations and the errors they carry.

import i18next from '../i18n/index.js';
import { errorMessage } from '../text/redact.js';

/** The error of an answer whose file dialog was closed without a choice; screens show nothing for it. */
export const CANCELLED = 'Cancelled';

export const backupText = (key, values) => i18next.t(`settings:backupData.${key}`, values);

/** The name a restore's failure gives a step. */
export const stepName = (key) => i18next.t(`settings:backupData.steps.${key}`);

export function stepFailure(key, error) {
  return new Error(backupText('restoreFailed', { name: stepName(key), detail: errorMessage(error) }));
}

/** The platform bridge's storage object, or the translated failure when the page has none. */
export function requireStorage(deps) {
  const storage = deps.storage();
  if (!storage) throw new Error(backupText('storageUnavailable'));
  return storage;
}

/** {success: false, error} for anything thrown, credentials masked. */
export const failed = (error) => ({ success: false, error: errorMessage(error) });
