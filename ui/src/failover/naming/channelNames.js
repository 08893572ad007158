// Channel names as providers write them ("US| CNN HD", "[US] CNN FHD",
// "ABC 7 (WABC)") turned into comparable records, and how well two such
// records name the same programme service.

const COUNTRY_CODES = ['USA', 'US', 'UK', 'CA', 'AU', 'ES', 'FR', 'DE', 'IT', 'MX', 'LATINO', 'LATIN', 'NZ', 'IE'];
const COUNTRY_ALIASES = { USA: 'US', LATINO: 'LATIN' };
const CODES = COUNTRY_CODES.join('|');
const COUNTRY_PREFIXES = [
  new RegExp(`^\\[(${CODES})\\]\\s*`, 'i'),
  new RegExp(`^\\((${CODES})\\)\\s*`, 'i'),
  new RegExp(`^(${CODES})\\b[:|/\\-•\\s]+`, 'i'),
];

const LEADING_DECORATION = /^[•●★\-_|~:\s]+/u;

const EAST_MARKER = /\b(?:east|est|este)\b|\((?:e|east|ny)\)/i;
const WEST_MARKER = /\b(?:west|pst|oeste)\b|\((?:w|west|la)\)/i;
const FEED_MARKERS = /\b(?:east|est|este|west|pst|oeste)\b|\((?:e|east|ny|w|west|la)\)/gi;

const QUALITY_TAGS = /\b(?:4k|8k|uhd|fhd|hd|sd|hevc|1080p|1080i|720p|50fps|60fps|raw|low|hq)\b|ᴴᴰ|ᴿᴬᵂ/gi;
const QUALITY_4K = /\b(?:4k|8k|uhd)\b/i;
const QUALITY_FHD = /\b(?:fhd|1080p|1080i|raw)\b|ᴿᴬᵂ/i;
const QUALITY_HD = /\b(?:hd|720p)\b|ᴴᴰ/i;

// Four letters beginning with W or K standing on their own (not part of a
// longer run of letters); the shape of a broadcast call sign.
const CALLSIGN_RUN = /(?<![a-z])[wk][a-z]{3}(?![a-z])/i;
const CALLSIGN_WORD = /\b[wk][a-z]{3}\b/i;
const PARENTHESISED = /\([^)]*\)/g;
const SEPARATORS = /[•●★\-:|_/]/gu;

/** Four-letter words beginning with W or K that are never a call sign. */
export const CALLSIGN_STOP_WORDS = new Set([
  'WITH', 'WHEN', 'WHAT', 'WILL', 'WANT', 'WELL', 'WILD', 'WAVE', 'WARS', 'WEST', 'WIND', 'WORD', 'WORK', 'WIDE',
  'WIRE', 'WISH', 'WIFE', 'WEEK', 'WARM', 'WASH', 'WEAR', 'WOOD', 'WALL', 'WOKE', 'WOLF', 'KIDS', 'KING', 'KEEP',
  'KNOW', 'KILL', 'KISS', 'KICK', 'KIND', 'KARA', 'KORE', 'KART', 'KALE', 'KNIT', 'KNOX', 'KEEN', 'KEMP',
]);

/** The country codes the grouping wizard offers as chips. */
export const COUNTRY_CHIPS = ['US', 'CA', 'UK', 'AU', 'ES', 'LATIN', 'DE', 'FR', 'IT', 'NZ', 'IE', 'MX', 'BR'];

const QUALITY_RANKS = { '4k': 0, fhd: 1, hd: 2, sd: 3 };

/** 0 for "4k" up to 3 for "sd"; an unknown quality ranks as "hd". Lower is better. */
export function qualityRank(quality) {
  return QUALITY_RANKS[quality] ?? 2;
}

const asCallsign = (run) => {
  const upper = run?.toUpperCase();
  return upper && !CALLSIGN_STOP_WORDS.has(upper) ? upper : null;
};

// Only the first candidate counts: a stop word there means no call sign,
// even when a real one follows.
function findCallsign(text) {
  for (const part of text.match(PARENTHESISED) ?? []) {
    const run = part.match(CALLSIGN_RUN);
    if (run) return asCallsign(run[0]);
  }
  return asCallsign(text.match(CALLSIGN_WORD)?.[0]);
}

function findQuality(text) {
  if (QUALITY_4K.test(text)) return '4k';
  if (QUALITY_FHD.test(text)) return 'fhd';
  if (QUALITY_HD.test(text)) return 'hd';
  return 'sd';
}

function cleanNameOf(text) {
  return text
    .replace(QUALITY_TAGS, '')
    .replace(FEED_MARKERS, '')
    .replace(PARENTHESISED, (part) => {
      const callsign = asCallsign(part.match(CALLSIGN_RUN)?.[0]);
      return callsign ? ` ${callsign} ` : ' ';
    })
    .replace(SEPARATORS, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();
}

/** The comparable record of one channel name. */
export function parseChannelName(name, streamId = '', stripCountry = true) {
  const rawName = name ?? '';
  let text = String(rawName).trim().replace(LEADING_DECORATION, '').trim();
  let country = null;
  for (const prefix of COUNTRY_PREFIXES) {
    const match = text.match(prefix);
    if (!match) continue;
    const code = match[1].toUpperCase();
    country = COUNTRY_ALIASES[code] ?? code;
    if (stripCountry) text = text.slice(match[0].length).trim();
    break;
  }
  text = text.replace(LEADING_DECORATION, '');

  let feed = 'neutral';
  if (EAST_MARKER.test(text)) feed = 'east';
  else if (WEST_MARKER.test(text)) feed = 'west';

  const cleanName = cleanNameOf(text);
  return {
    stream_id: streamId ?? '',
    rawName,
    country,
    feed,
    callsign: findCallsign(text),
    quality: findQuality(text),
    cleanName,
    tokens: cleanName.split(/\s+/).map((word) => word.replace(/[^a-z0-9]/g, '')).filter(Boolean),
  };
}

/** How well two parsed names match: { score, reason }, or null for no match. */
export function matchChannelPair(a, b) {
  if ((a.feed === 'west') !== (b.feed === 'west')) return null;
  if (a.country && b.country && a.country !== b.country) return null;
  if (a.callsign && b.callsign) {
    return a.callsign === b.callsign ? { score: 0.98, reason: `Same Callsign (${a.callsign})` } : null;
  }
  if (a.cleanName && a.cleanName === b.cleanName) {
    if (a.quality !== b.quality) {
      return { score: 0.96, reason: `Quality Variant (${a.quality.toUpperCase()} / ${b.quality.toUpperCase()})` };
    }
    return { score: 0.98, reason: 'Exact Match across Sources' };
  }
  if (a.tokens.length > 0 && b.tokens.length > 0) {
    const left = new Set(a.tokens);
    const right = new Set(b.tokens);
    const shared = [...left].filter((token) => right.has(token)).length;
    const similarity = shared / new Set([...left, ...right]).size;
    if (similarity >= 0.8) return { score: 0.88, reason: 'High Name Similarity' };
    if (similarity >= 0.6) return { score: 0.76, reason: 'Partial Name Match' };
  }
  return null;
}
