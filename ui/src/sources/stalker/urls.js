// Portal addresses: the candidate script URLs tried for a typed address, and
// the cleaning of the stream and poster addresses a portal answers.

function withScheme(typed) {
  const text = String(typed ?? '').trim();
  return text.startsWith('http') ? text : `http://${text}`;
}

/** The typed portal address without trailing "/" characters. */
export function originalPortalUrl(typed) {
  return String(typed ?? '').trim().replace(/\/+$/, '');
}

/** Candidate portal script URLs, in the order they are tried. Throws on an unparsable address. */
export function generateFallbackUrls(typed) {
  const full = withScheme(typed);
  const url = new URL(full);
  const origin = `${url.protocol}//${url.host}`;
  const path = url.pathname;
  const self = full.replace(/\/+$/, '');
  const portalPhp = `${origin}/portal.php`;
  const loadPhp = `${origin}/stalker_portal/server/load.php`;
  let candidates;
  if (path === '/c' || path === '/c/') {
    candidates = [portalPhp, loadPhp];
  } else if (path === '/stalker_portal' || path === '/stalker_portal/') {
    candidates = [loadPhp, portalPhp];
  } else if (path.includes('/stalker_portal') && /\/c\/?$/.test(path)) {
    candidates = [self.replace(/\/stalker_portal\/c$/, '/stalker_portal/server/load.php'), portalPhp];
  } else if (path.includes('/stalker_portal')) {
    candidates = [self, portalPhp];
  } else if (path === '' || path === '/') {
    candidates = [loadPhp, portalPhp, `${origin}/c/`];
  } else {
    candidates = [self, loadPhp, portalPhp];
  }
  return [...new Set(candidates)];
}

/**
 * A stream address as the player needs it: no "ffmpeg"/"ffrt" prefix word, and
 * portal-relative or loopback hosts replaced by the portal's own host. Answers
 * the input unchanged when the portal URL cannot be read.
 */
export function sanitizeStreamUrl(value, portalUrl) {
  try {
    const portal = new URL(portalUrl);
    let url = String(value ?? '').trim().replace(/^(?:ffmpeg|ffrt)(?=\s|$)\s*/i, '').trim();
    // "http://:8080/path": the portal's host on the port the address names.
    const emptyHost = /^https?:\/\/:(\d+)/i.exec(url);
    if (emptyHost) {
      return `${portal.protocol}//${portal.hostname}:${emptyHost[1]}${url.slice(emptyHost[0].length)}`;
    }
    if (url.startsWith('/')) return `${portal.protocol}//${portal.host}${url}`;
    url = url.replace(/^(https?:\/\/)(?:localhost|127\.0\.0\.1)(?::\d+)?(?=[/?#]|$)/i, `$1${portal.host}`);
    return url;
  } catch {
    return value;
  }
}

export function resolvePosterUrl(path, portalUrl) {
  if (typeof path !== 'string' || path === '') return '';
  if (/^https?:\/\//i.test(path)) return path;
  if (path.startsWith('/')) {
    try {
      return new URL(portalUrl).origin + path;
    } catch {
      return path;
    }
  }
  return path;
}
