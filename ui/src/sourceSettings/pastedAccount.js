// A playlist or API link pasted into the Xtream host field carries the whole
// account; it is split into the host URL and the two credentials.

const ACCOUNT_LINK = /\/(get|player_api)\.php/i;

/** {url, username, password} of a pasted account link, or null for any other text. */
export function splitPastedXtreamUrl(text) {
  const trimmed = String(text ?? '').trim();
  if (!ACCOUNT_LINK.test(trimmed)) return null;
  let parsed;
  try {
    parsed = new URL(trimmed);
  } catch {
    return null;
  }
  const username = parsed.searchParams.get('username');
  const password = parsed.searchParams.get('password');
  if (!username || !password) return null;
  return { url: `${parsed.protocol}//${parsed.host}/`, username, password };
}
