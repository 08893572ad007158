// The client identity the web client sends its server: Kemra's name, this
// machine and this version in place of the browser's.

const partPattern = (name) => new RegExp(`\\b(${name})\\s*=\\s*"[^"]*"`, 'i');

function replacePart(text, name, value) {
  return text.replace(partPattern(name), (_match, written) => `${written}="${value}"`);
}

/**
 * Rewrites a MediaBrowser authorization value: Client, Device and Version
 * parts are replaced where present; every other value passes unchanged. A
 * double quote in the device name would end the quoted value early, so it
 * becomes a single quote as in the login's own header.
 */
export function kemraRewriteAuthHeader(value, { appVersion = '', deviceName = '' } = {}) {
  if (typeof value !== 'string' || value === '') return value;
  if (!/mediabrowser/i.test(value)) return value;
  if (!appVersion && !deviceName) return value;
  let text = value.replace(partPattern('Client'), (_match, written) => `${written}="Kemra"`);
  if (deviceName) text = replacePart(text, 'Device', deviceName.replace(/"/g, "'"));
  if (appVersion) text = replacePart(text, 'Version', String(appVersion).replace(/"/g, "'"));
  return text;
}

export const kemraIsAuthHeaderName = (name) => {
  const lower = String(name ?? '').toLowerCase();
  return lower === 'x-emby-authorization' || lower === 'authorization';
};

/** Applies the rewrite to headers given as a Headers object, a list of pairs or a plain object (changed in place). */
export function rewriteHeaders(headers, identity, HeadersClass = globalThis.Headers) {
  if (!headers || typeof headers !== 'object') return;
  if (HeadersClass && headers instanceof HeadersClass) {
    for (const name of ['X-Emby-Authorization', 'Authorization']) {
      const value = headers.get(name);
      if (value !== null) headers.set(name, kemraRewriteAuthHeader(value, identity));
    }
    return;
  }
  if (Array.isArray(headers)) {
    for (const pair of headers) {
      if (Array.isArray(pair) && kemraIsAuthHeaderName(pair[0])) pair[1] = kemraRewriteAuthHeader(pair[1], identity);
    }
    return;
  }
  for (const key of Object.keys(headers)) {
    if (kemraIsAuthHeaderName(key)) headers[key] = kemraRewriteAuthHeader(headers[key], identity);
  }
}
