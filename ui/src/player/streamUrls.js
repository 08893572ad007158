// Address rules of the live playback road: which addresses are worth a second
// try with another container extension, and which never count an HTTP error
// notice as a dead stream.

const YOUTUBE = /^(?:[a-z][a-z0-9+.-]*:\/\/)?(?:(?:(?:www|m)\.)?youtube\.com|youtu\.be)\//i;
const EXTENSION = /\.([A-Za-z0-9]+)$/;

export const isYouTubeUrl = (url) => typeof url === 'string' && YOUTUBE.test(url.trim());

function parsed(url) {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/** Loopback, private class A/C and 172.16/12 hosts. */
export function isLocalNetworkUrl(url) {
  const host = parsed(url)?.hostname?.toLowerCase();
  if (!host) return false;
  if (host === 'localhost' || host === '[::1]' || host === '::1') return true;
  if (host.startsWith('127.') || host.startsWith('10.') || host.startsWith('192.168.')) return true;
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((part) => /^\d+$/.test(part))) return false;
  const second = Number(parts[1]);
  return Number(parts[0]) === 172 && second >= 16 && second <= 31;
}

/**
 * Other addresses of the same stream to try when the player refuses `url`:
 * the path's extension swapped for the playlist forms (live) or playlist then
 * transport stream (not live). The host and query stay as they are.
 */
export function alternativeStreamUrls(url, live) {
  if (isYouTubeUrl(url)) return [];
  const address = parsed(url);
  if (!address) return [];
  const match = EXTENSION.exec(address.pathname);
  if (!match) return [];
  const extension = match[1].toLowerCase();
  const wanted = live ? ['m3u8', 'm3u'] : ['m3u8', 'ts'];
  return wanted.filter((candidate) => candidate !== extension).map((candidate) => {
    const next = new URL(address.href);
    next.pathname = address.pathname.slice(0, match.index + 1) + candidate;
    return next.href;
  });
}
