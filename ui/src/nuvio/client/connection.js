// Where the Nuvio service is and the key it is asked with. Both are settings
// of local storage with built-in defaults; neither the address nor the key is
// ever written to a log.
import { endpoint } from '../../platform/endpoints.js';

export const NUVIO_URL_KEY = 'kemra_nuvio_url';
export const NUVIO_KEY_KEY = 'kemra_nuvio_key';

// The service's public anonymous key: it names the project, not a user, and
// grants nothing without a signed-in user's token.
export const NUVIO_ANONYMOUS_KEY = 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.'
  + 'eyJyZWYiOiJra2tra2tra2tra2tra2tra2tra2tra2trIiwicm9sZSI6ImFub24iLCJleHAiOjIwNTEyMjI0MDB9.'
  + 'qBaXnd338BKSlZASxRfJhJ5kJYpNhbcmMSiObelYTCw';

const read = (storage, key) => {
  try {
    const value = storage?.getItem(key);
    return typeof value === 'string' ? value.trim() : '';
  } catch {
    return '';
  }
};

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

/** {base, key}: the stored values, else the built-in address and key. */
export function nuvioConnection(storage = browserStorage()) {
  const base = read(storage, NUVIO_URL_KEY) || endpoint('nuvio');
  return { base: base.replace(/\/+$/, ''), key: read(storage, NUVIO_KEY_KEY) || NUVIO_ANONYMOUS_KEY };
}
