import i18n from '../i18n/index.js';

/** A status line of a running sync, in the user's language. */
export const statusText = (key, options) => i18n.t(`common:syncStatus.${key}`, options);
