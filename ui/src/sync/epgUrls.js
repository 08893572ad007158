// Guide addresses: the variants worth trying for one guide URL, and the
// Xtream guide address of an account's server information.

/** A text made of the same text twice in a row stands for one copy. */
export function undouble(text) {
  const value = String(text ?? '').trim();
  if (value.length > 0 && value.length % 2 === 0) {
    const half = value.slice(0, value.length / 2);
    if (half + half === value) return half;
  }
  return value;
}

const swapScheme = (url) =>
  url.startsWith('https://') ? `http://${url.slice(8)}` : url.startsWith('http://') ? `https://${url.slice(7)}` : url;

function withScheme(parsed, protocol, keepPort) {
  const copy = new URL(parsed.href);
  const port = copy.port;
  copy.protocol = protocol;
  copy.port = keepPort ? port : '';
  return copy.href;
}

/** Whether `url` has the explicit port `port` followed by "/" or its end. */
const hasPortMark = (url, port) => new RegExp(`:${port}(?:/|$)`).test(url);

/**
 * The guide URLs to try for `url`, in order, without blanks and duplicates.
 * With base URL, user name and password also the account's own xmltv.php.
 */
export function buildEpgUrlCandidates(url, baseUrl, username, password) {
  const out = [];
  const add = (candidate) => {
    const value = undouble(candidate);
    if (value && !out.includes(value)) out.push(value);
  };
  const given = undouble(url);
  if (given.startsWith('https://') && hasPortMark(given, 80)) add(`http://${given.slice(8)}`);
  if (given.startsWith('http://') && hasPortMark(given, 443)) add(`https://${given.slice(7)}`);
  add(given);
  let parsed = null;
  try {
    parsed = given ? new URL(given) : null;
  } catch {
    parsed = null;
  }
  // URL drops a port that is the scheme's default, so read it from the text.
  const explicitPort = given.match(/^[a-z]+:\/\/[^/?#]*:(\d+)(?:[/?#]|$)/i)?.[1] ?? '';
  if (parsed && (parsed.protocol === 'https:' || parsed.protocol === 'http:')) {
    const own = parsed.protocol;
    const other = own === 'https:' ? 'http:' : 'https:';
    const ownDefault = own === 'https:' ? '443' : '80';
    add(withScheme(parsed, other, explicitPort !== ownDefault && explicitPort !== ''));
    if (explicitPort && explicitPort !== '80' && explicitPort !== '443') {
      add(withScheme(parsed, own, false));
      add(withScheme(parsed, other, false));
    }
  } else if (given) {
    add(swapScheme(given));
  }
  if (baseUrl && username && password) {
    const xmltv = `${String(baseUrl).replace(/\/+$/, '')}/xmltv.php?username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}`;
    add(xmltv);
    add(swapScheme(xmltv));
  }
  return out;
}

// Whether the authority of an http(s) URL names a port ("[::1]" alone does not).
function hasPort(url) {
  const authority = url.replace(/^https?:\/\//i, '').split(/[/?#]/)[0];
  const host = authority.slice(authority.lastIndexOf('@') + 1).replace(/^\[[^\]]*\]/, '');
  return /:\d*$/.test(host);
}

/**
 * The guide URL an Xtream account's server information points at. The
 * credentials are percent-encoded: a password holding "&" or "#" would
 * otherwise cut the query short and leak its tail into the address.
 */
export function serverInfoEpgUrl(serverInfo, username, password) {
  let url = String(serverInfo?.url ?? '').trim();
  if (!url) return null;
  if (!/^https?:\/\//i.test(url)) url = `${serverInfo?.server_protocol === 'https' ? 'https' : 'http'}://${url}`;
  url = url.replace(/\/+$/, '');
  // Some panels answer the address with its port already on it; the port field then repeats it.
  let port = hasPort(url) ? '' : String(serverInfo?.port ?? '').trim();
  if (url.startsWith('https://') && port === '80') url = `http://${url.slice(8)}`;
  else if (url.startsWith('http://') && port === '443') url = `https://${url.slice(7)}`;
  const defaultPort = url.startsWith('https://') ? '443' : '80';
  if (port === defaultPort) port = '';
  return `${url}${port ? `:${port}` : ''}/xmltv.php?username=${encodeURIComponent(username ?? '')}&password=${encodeURIComponent(password ?? '')}`;
}
