// Cast devices play HLS far more reliably than raw MPEG-TS, so TS stream
// addresses are turned into their HLS form before casting. The address is
// edited as text: re-serialising it through URL would re-encode the query of
// signed provider links.

function splitAddress(address) {
  const hashAt = address.indexOf('#');
  const fragment = hashAt >= 0 ? address.slice(hashAt) : '';
  const rest = hashAt >= 0 ? address.slice(0, hashAt) : address;
  const queryAt = rest.indexOf('?');
  return {
    base: queryAt >= 0 ? rest.slice(0, queryAt) : rest,
    query: queryAt >= 0 ? rest.slice(queryAt + 1) : null,
    fragment,
  };
}

function join({ base, query, fragment }) {
  return `${base}${query === null ? '' : `?${query}`}${fragment}`;
}

// Sets the first query parameter `name` whose value is "ts" (any case) to "m3u8".
function rewriteQueryParameter(parts, name) {
  if (parts.query === null) return null;
  const pairs = parts.query.split('&');
  const index = pairs.findIndex((pair) => {
    const [key, value = ''] = pair.split('=');
    return key === name && value.toLowerCase() === 'ts';
  });
  if (index < 0) return null;
  pairs[index] = `${name}=m3u8`;
  return join({ ...parts, query: pairs.join('&') });
}

function rewriteUnparsable(address) {
  return address
    .replace(/\.ts(?=[?#]|$)/gi, '.m3u8')
    .replace(/([?&])(output|extension)=ts(?=&|$)/gi, (_match, lead, key) => `${lead}${key}=m3u8`);
}

export function rewriteTsToM3u8(address) {
  if (!address) return address;
  let url;
  try {
    url = new URL(address);
  } catch {
    return rewriteUnparsable(address);
  }
  const parts = splitAddress(address);

  if (/\.ts$/i.test(url.pathname)) {
    if (/\.ts$/i.test(parts.base)) return join({ ...parts, base: `${parts.base.slice(0, -3)}.m3u8` });
    url.pathname = `${url.pathname.slice(0, -3)}.m3u8`;
    return url.toString();
  }
  const byOutput = rewriteQueryParameter(parts, 'output');
  if (byOutput) return byOutput;
  const byExtension = rewriteQueryParameter(parts, 'extension');
  if (byExtension) return byExtension;

  // Xtream live links without an extension: /live/<user>/<pass>/<id>
  const segments = url.pathname.split('/').filter(Boolean);
  const liveAt = segments.findIndex((segment) => segment.toLowerCase() === 'live');
  if (liveAt >= 0 && segments.length >= liveAt + 4 && !segments[segments.length - 1].includes('.')) {
    return join({ ...parts, base: `${parts.base.replace(/\/$/, '')}.m3u8` });
  }
  return address;
}

/** Whether an address itself names a TS stream. */
export function looksLikeTsStream(address) {
  const lower = String(address).toLowerCase();
  return lower.includes('.ts') || lower.includes('output=ts') || lower.includes('extension=ts');
}

const MIME_RULES = [
  { needles: ['.m3u8', '/m3u8', '/hls', 'output=m3u8', 'extension=m3u8'], type: 'application/x-mpegURL' },
  { needles: ['.ts', '/ts'], type: 'video/mp2t' },
  { needles: ['.mp4', '/mp4'], type: 'video/mp4' },
  { needles: ['.mkv'], type: 'video/x-matroska' },
  { needles: ['.webm'], type: 'video/webm' },
];

/** The content type a cast receiver is told, guessed from the addresses. */
export function guessCastMimeType(...addresses) {
  const lower = addresses.filter(Boolean).map((address) => String(address).toLowerCase());
  const rule = MIME_RULES.find(({ needles }) => lower.some((address) => needles.some((n) => address.includes(n))));
  return rule ? rule.type : 'application/x-mpegURL';
}
