// Whether a source URL points into the user's own machine or network. The URL
// is read the way the browser reads it, so every spelling of an address
// (2130706433, 0x7f000001, 127.1) lands on its normal form before the test.

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

// [first octet, second octet range] of the private, loop-back, link-local
// and "this network" IPv4 blocks.
const IPV4_BLOCKS = [
  (a) => a === 0,
  (a) => a === 10,
  (a) => a === 127,
  (a, b) => a === 169 && b === 254,
  (a, b) => a === 172 && b >= 16 && b <= 31,
  (a, b) => a === 192 && b === 168,
];

function parseHost(text) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return null;
  try {
    return new URL(HAS_SCHEME.test(trimmed) ? trimmed : `http://${trimmed}`).hostname.toLowerCase();
  } catch {
    return null;
  }
}

function isLocalIpv4(host) {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((part) => /^\d{1,3}$/.test(part))) return false;
  const [a, b] = parts.map(Number);
  return IPV4_BLOCKS.some((inBlock) => inBlock(a, b));
}

// The eight 16-bit groups of a normalised IPv6 address (no embedded IPv4:
// the URL parser writes those as hex groups).
function ipv6Groups(address) {
  const [head, tail] = address.includes('::') ? address.split('::') : [address, null];
  const front = head ? head.split(':') : [];
  const back = tail ? tail.split(':') : [];
  const middle = tail === null ? [] : Array(8 - front.length - back.length).fill('0');
  return [...front, ...middle, ...back].map((group) => Number.parseInt(group, 16));
}

function isLocalIpv6(address) {
  const groups = ipv6Groups(address);
  if (groups.length !== 8 || groups.some(Number.isNaN)) return false;
  const leadingZeros = groups.slice(0, 5).every((group) => group === 0);
  if (leadingZeros && groups[5] === 0 && groups[6] === 0 && groups[7] <= 1) return true; // :: and ::1
  if (leadingZeros && groups[5] === 0xffff) return true; // IPv4-mapped
  if ((groups[0] & 0xfe00) === 0xfc00) return true; // unique local fc00::/7
  return (groups[0] & 0xffc0) === 0xfe80; // link-local fe80::/10
}

/** True when the URL's host is this machine or the local network; an unparsable URL is not local. */
export function isLocalHostUrl(url) {
  const parsed = parseHost(url);
  if (!parsed) return false;
  const host = parsed.endsWith('.') ? parsed.slice(0, -1) : parsed;
  if (host.startsWith('[') && host.endsWith(']')) return isLocalIpv6(host.slice(1, -1));
  if (host === 'localhost' || host.endsWith('.local') || host.endsWith('.lan')) return true;
  return isLocalIpv4(host);
}
