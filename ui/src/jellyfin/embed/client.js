// What the script reads of the Jellyfin web client: its API client, the
// server's address and the signed-in user.

export function apiClient(win) {
  return win.ApiClient || win.apiClient || win.connectionManager?.apiClient || null;
}

function call(client, name) {
  try {
    const member = client?.[name];
    return typeof member === 'function' ? member.call(client) : member;
  } catch {
    return undefined;
  }
}

const trimSlashes = (text) => text.replace(/\/+$/, '');

export function serverBase(win) {
  const address = call(apiClient(win), 'serverAddress');
  if (typeof address === 'string' && address) return trimSlashes(address);
  const { origin, pathname } = win.location;
  const cut = pathname.search(/\/web|\/index\.html/i);
  if (cut >= 0) return trimSlashes(origin + pathname.slice(0, cut));
  return origin;
}

export function serverOrigin(win) {
  const address = call(apiClient(win), 'serverAddress');
  if (typeof address === 'string' && address) {
    try {
      return new URL(address).origin;
    } catch {
      // Falls through to the page's own origin.
    }
  }
  return win.location.origin;
}

function storedCredentials(win) {
  try {
    const list = JSON.parse(win.localStorage.getItem('jellyfin_credentials'));
    return Array.isArray(list) ? list[0] ?? null : list?.Servers?.[0] ?? null;
  } catch {
    return null;
  }
}

export function accessToken(win) {
  const token = call(apiClient(win), 'accessToken');
  if (typeof token === 'string' && token) return token;
  const entry = storedCredentials(win);
  return entry?.AccessToken || entry?.accessToken || '';
}

export function currentUserId(win) {
  const id = call(apiClient(win), 'getCurrentUserId');
  if (typeof id === 'string' && id) return id;
  return storedCredentials(win)?.UserId || '';
}

/** True when an absolute URL belongs to the server: only such URLs may carry the user's token. */
export function isServerUrl(win, url) {
  try {
    return new URL(url, serverBase(win) + '/').origin === serverOrigin(win);
  } catch {
    return false;
  }
}

export const noDashes = (id) => String(id ?? '').replace(/-/g, '');
