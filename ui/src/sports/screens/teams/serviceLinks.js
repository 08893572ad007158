// Addresses in the sports service's answers open in the desktop's browser,
// and only when they are web addresses.
import { openUrl } from '../../../shell/opener.js';

/** The address when it is http or https, else null. */
export function webAddress(url) {
  try {
    const parsed = new URL(String(url ?? ''));
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
  } catch {
    return null;
  }
}

/** Opens a web address of an answer; anything else is ignored. */
export function openServiceLink(url) {
  const address = webAddress(url);
  if (address) openUrl(address).catch(() => {});
}
