// Matching a channel name against guide channels: names cleaned of quality
// words and country tags, scored by shared words, matched by an exact cleaned
// key or by the best score above a threshold. Nothing here writes anything.

export const QUALITY_STRIP_WORDS = new Set([
  'hd', 'fhd', 'uhd', 'qhd', 'sd', '4k', '8k', '1080p', '1080i', '720p', '576p', '480p', '360p', 'hq', 'hevc',
  'h265', 'x265', 'h264', 'x264', 'avc', 'mpeg4', 'raw', 'backup', 'vip', 'multi', 'multiaudio',
]);
export const NON_COUNTRY_TAGS = new Set(['hd', 'sd', 'fhd', 'uhd', '4k', '8k', '3d', 'tv', 'hq', 'hdr', 'av']);
export const SCORE_STOP_WORDS = new Set([
  'hd', 'fhd', 'uhd', '4k', 'sd', '1080p', '720p', '480p', 'us', 'uk', 'ca', 'au', 'east', 'west', 'channel', 'tv',
  'the',
]);

export const BRACKETED_COUNTRY_TAG = /^[|[(]{1,2}([A-Za-z]{2})[\]|)]{1,2}:?$/;
export const PIPE_COUNTRY_TAG = /^(?:\|([A-Za-z]{2})|([A-Za-z]{2})[|:])$/;

const MAX_CHOICES = 8;
const SUGGEST_MIN_SCORE = 0.4;

const tokensOf = (name) => String(name ?? '').trim().split(/\s+/).filter(Boolean);
const keyText = (text) => text.toLowerCase().replace(/[^a-z0-9]/g, '');
const onlyPipes = (token) => /^\|+$/.test(token ?? '');
const isCountryCode = (token) => /^[A-Za-z]{2}$/.test(token) && !NON_COUNTRY_TAGS.has(token.toLowerCase());
const pipeLetters = (match) => match[1] ?? match[2];

/** The user's extra strip words: split at ",", ";" and white space, kept as lower-case letters and digits. */
export function parseStripTags(value) {
  const texts = Array.isArray(value) ? value : [value];
  return texts.flatMap((text) => String(text ?? '').split(/[,;\s]+/))
    .map((word) => keyText(word))
    .filter(Boolean);
}

/**
 * The name a channel is matched by: its own alias when matching by alias is
 * on and the alias is a name of its own (not blank, not the provider's),
 * else the provider's name; trimmed.
 */
export function matchNameOf(name, alias, matchByAlias) {
  const provider = String(name ?? '').trim();
  const own = String(alias ?? '').trim();
  const byAlias = matchByAlias === true || matchByAlias === 1 || matchByAlias === '1' || matchByAlias === 'true';
  return byAlias && own && own !== provider ? own : provider;
}

/** The name without quality words, country tags and pipe separators, words joined by single spaces. */
export function cleanChannelName(name, extra = []) {
  const strip = new Set([...QUALITY_STRIP_WORDS, ...parseStripTags(extra)]);
  const tokens = tokensOf(name);
  const kept = [];
  tokens.forEach((token, i) => {
    const key = keyText(token);
    if (!key || BRACKETED_COUNTRY_TAG.test(token) || PIPE_COUNTRY_TAG.test(token) || onlyPipes(token)) return;
    if (onlyPipes(tokens[i + 1]) && isCountryCode(token)) return;
    if (strip.has(key)) return;
    const trimmed = token.replace(/^[|:.,\-_]+|[|:.,\-_]+$/g, '');
    if (trimmed) kept.push(trimmed);
  });
  return kept.join(' ');
}

/** The cleaned name as a lower-case key of letters a-z and digits only. */
export function cleanKey(name, extra = []) {
  return keyText(cleanChannelName(name, extra));
}

/** The distinct two-letter country tags a name carries, in upper case. */
export function extractCountryTags(name) {
  const tokens = tokensOf(name);
  const tags = [];
  const add = (letters) => {
    const tag = letters.toUpperCase();
    if (!NON_COUNTRY_TAGS.has(letters.toLowerCase()) && !tags.includes(tag)) tags.push(tag);
  };
  tokens.forEach((token, i) => {
    const bracketed = BRACKETED_COUNTRY_TAG.exec(token);
    if (bracketed) {
      add(bracketed[1]);
      return;
    }
    const piped = PIPE_COUNTRY_TAG.exec(token);
    if (piped) {
      if (token.startsWith('|') || onlyPipes(tokens[i - 1]) || i === 0) add(pipeLetters(piped));
      return;
    }
    if (isCountryCode(token) && onlyPipes(tokens[i + 1])) add(token);
  });
  return tags;
}

function scoreTokens(text) {
  return String(text ?? '').toLowerCase().replace(/[^a-z0-9\s]/g, ' ').split(/\s+/)
    .filter((token) => token && !SCORE_STOP_WORDS.has(token));
}

/** 0 to 1.2: the Dice coefficient of the two names' words, plus 0.2 when one contains the other. */
export function epgNameSimilarity(a, b) {
  if (!a || !b) return 0;
  const ta = scoreTokens(a);
  const tb = scoreTokens(b);
  if (ta.length === 0 || tb.length === 0) return 0;
  const sa = new Set(ta);
  const sb = new Set(tb);
  let shared = 0;
  for (const token of sa) if (sb.has(token)) shared += 1;
  const dice = (2 * shared) / (sa.size + sb.size);
  const ja = ta.join(' ');
  const jb = tb.join(' ');
  const bonus = ja.includes(jb) || jb.includes(ja) ? 0.2 : 0;
  return Math.min(1.2, dice + bonus);
}

// Cleaned display names per candidate object, valid for one strip-word set.
const cleanedCache = new WeakMap();

function cleanedOf(candidate, extra, stripKey) {
  const cached = cleanedCache.get(candidate);
  if (cached && cached.key === stripKey) return cached.cleaned;
  const cleaned = cleanChannelName(candidate.display_name, extra);
  cleanedCache.set(candidate, { key: stripKey, cleaned });
  return cleaned;
}

const stripKeyOf = (extra) => [...parseStripTags(extra)].sort().join(',');

/** The candidates by cleaned key and by score word, with their cleaned names. */
export function buildCandidateIndex(candidates, extra = []) {
  const stripKey = stripKeyOf(extra);
  const byKey = new Map();
  const byToken = new Map();
  const cleaned = new Map();
  for (const candidate of candidates ?? []) {
    const name = cleanedOf(candidate, extra, stripKey);
    cleaned.set(candidate, name);
    const key = keyText(name);
    if (key) {
      if (!byKey.has(key)) byKey.set(key, []);
      byKey.get(key).push(candidate);
    }
    for (const token of new Set(scoreTokens(name))) {
      if (!byToken.has(token)) byToken.set(token, []);
      byToken.get(token).push(candidate);
    }
  }
  return { candidates: candidates ?? [], byKey, byToken, cleaned };
}

const compatibleTags = (a, b) => a.length === 0 || b.length === 0 || a.some((tag) => b.includes(tag));

/**
 * The guide channel a name matches: the one candidate under its cleaned key
 * whose country tags fit (ambiguous when none or several fit), else the best
 * scored candidate when it reaches the threshold.
 */
export function automatchEpgChannel(name, candidatesOrIndex, threshold = 0.5, extra = [], excludeStreamId = undefined) {
  const cleanedName = cleanChannelName(name, extra);
  const key = keyText(cleanedName);
  const none = { match: null, ambiguous: false, cleanedName, choices: [], totalChoices: 0, via: 'none' };
  if (!key) return none;
  const index = candidatesOrIndex?.byKey ? candidatesOrIndex : buildCandidateIndex(candidatesOrIndex ?? [], extra);
  if (index.candidates.length === 0) return none;
  const takesPart = (candidate) => excludeStreamId === undefined || excludeStreamId === null
    || candidate.stream_id !== excludeStreamId;

  const exact = (index.byKey.get(key) ?? []).filter(takesPart);
  if (exact.length > 0) {
    const tags = extractCountryTags(name);
    const compatible = exact.filter((candidate) => compatibleTags(tags, extractCountryTags(candidate.display_name)));
    if (compatible.length === 1) {
      return { ...none, match: { ...compatible[0], score: 1, via: 'clean-exact' }, via: 'clean-exact' };
    }
    const others = exact.filter((candidate) => !compatible.includes(candidate));
    return { ...none, ambiguous: true, choices: [...compatible, ...others].slice(0, MAX_CHOICES), totalChoices: exact.length };
  }

  let pool;
  if (threshold <= 0.2) pool = index.candidates;
  else {
    const seen = new Set();
    pool = [];
    for (const token of scoreTokens(cleanedName)) {
      for (const candidate of index.byToken.get(token) ?? []) {
        if (!seen.has(candidate)) {
          seen.add(candidate);
          pool.push(candidate);
        }
      }
    }
  }
  let best = null;
  let bestScore = -1;
  for (const candidate of pool) {
    if (!takesPart(candidate)) continue;
    const cleaned = index.cleaned.get(candidate) ?? cleanChannelName(candidate.display_name, extra);
    const score = epgNameSimilarity(cleanedName, cleaned);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  if (best && bestScore >= threshold) {
    return { ...none, match: { ...best, score: bestScore, via: 'clean-scored' }, via: 'clean-scored' };
  }
  return none;
}

/** The candidate with the highest similarity when at least 0.4 (the earlier one on ties), or null. */
export function bestScoredCandidate(name, candidates) {
  let best = null;
  for (const candidate of candidates ?? []) {
    const score = epgNameSimilarity(name, candidate.display_name);
    if (score >= SUGGEST_MIN_SCORE && (!best || score > best.score)) best = { ...candidate, score };
  }
  return best;
}

/** Candidates scored against a name, at least 0.4, highest first (stable), at most `limit`. */
export function rankCandidates(name, candidates, limit = 10) {
  return (candidates ?? [])
    .map((candidate) => ({ ...candidate, score: epgNameSimilarity(name, candidate.display_name) }))
    .filter((candidate) => candidate.score >= SUGGEST_MIN_SCORE)
    .sort((a, b) => b.score - a.score)
    .slice(0, limit);
}
