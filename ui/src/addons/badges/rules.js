// Stream badge rules: reading a rule file, turning its patterns into the
// page's regular expressions, and matching a stream's texts against them.
import { FALLBACK_TABLE } from './builtIn.js';

// Rule files come from anywhere: a pattern only ever sees this much of a
// stream's text, so a slow expression stays bounded.
export const MATCH_TEXT_LIMIT = 1000;

export const PARSE_ERRORS = Object.freeze({
  invalidJson: 'invalidJson',
  missingFilters: 'missingFilters',
  noUsableFilters: 'noUsableFilters',
});

const text = (value) => (value === undefined || value === null ? '' : String(value));
const flag = (value) => value !== false && value !== 'false';
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const filled = (value) => text(value).trim() !== '';

/** A filter that can become a rule: it has a name and a pattern. */
export const isUsableFilter = (filter) => filled(filter?.name) && filled(filter?.pattern);

function readFilter(filter, index) {
  return {
    id: text(filter.id ?? `f${index}`),
    groupId: text(filter.groupId),
    name: text(filter.name),
    pattern: text(filter.pattern),
    imageURL: text(filter.imageURL),
    isEnabled: flag(filter.isEnabled),
    tagColor: text(filter.tagColor),
    tagStyle: text(filter.tagStyle),
    textColor: text(filter.textColor),
    borderColor: text(filter.borderColor),
  };
}

function readGroup(group, index) {
  return {
    id: text(group.id ?? `g${index}`),
    name: text(group.name),
    color: text(group.color),
    isExpanded: flag(group.isExpanded),
  };
}

/** The members of a rule file that are read, each made text (booleans stay flags). */
export function readPayload(raw) {
  const filters = Array.isArray(raw?.filters) ? raw.filters : [];
  const groups = Array.isArray(raw?.groups) ? raw.groups : [];
  return {
    filters: filters.filter(isObject).map(readFilter),
    groups: groups.filter(isObject).map(readGroup),
  };
}

/**
 * A rule file's text -> { ok: true, payload } or { ok: false, error } with
 * error one of PARSE_ERRORS.
 */
export function parseBadgeSource(source) {
  let raw;
  try {
    raw = JSON.parse(String(source));
  } catch {
    return { ok: false, error: PARSE_ERRORS.invalidJson };
  }
  if (!Array.isArray(raw?.filters)) return { ok: false, error: PARSE_ERRORS.missingFilters };
  const payload = readPayload(raw);
  if (!payload.filters.some(isUsableFilter)) return { ok: false, error: PARSE_ERRORS.noUsableFilters };
  return { ok: true, payload };
}

const INLINE_FLAG_LETTERS = 'imsxUJ';
const WHOLE_PATTERN_FLAGS = 'ims';

// "(?i)", "(?im-sx)", "(?-i)" at `at`: the group's length and the letters before the "-".
function inlineFlagGroup(pattern, at) {
  if (!pattern.startsWith('(?', at)) return null;
  let end = at + 2;
  let on = '';
  let off = '';
  let dashed = false;
  for (; end < pattern.length; end += 1) {
    const char = pattern[end];
    if (char === ')') break;
    if (char === '-' && !dashed) dashed = true;
    else if (INLINE_FLAG_LETTERS.includes(char)) {
      if (dashed) off += char;
      else on += char;
    } else return null;
  }
  if (end >= pattern.length || on.length + off.length === 0) return null;
  return { length: end + 1 - at, on };
}

/**
 * Rule-file pattern text -> { source, flags } for the page's engine, which
 * has no inline flag groups: they are taken out, and the i, m and s they turn
 * on apply to the whole expression. An escaped "(" is left alone.
 */
export function convertPattern(pattern) {
  const input = text(pattern);
  let source = '';
  const flags = new Set();
  for (let at = 0; at < input.length;) {
    if (input[at] === '\\') {
      source += input.slice(at, at + 2);
      at += 2;
      continue;
    }
    const group = inlineFlagGroup(input, at);
    if (group) {
      for (const letter of group.on) if (WHOLE_PATTERN_FLAGS.includes(letter)) flags.add(letter);
      at += group.length;
      continue;
    }
    source += input[at];
    at += 1;
  }
  return { source, flags: [...WHOLE_PATTERN_FLAGS].filter((letter) => flags.has(letter)).join('') };
}

/** The expression of a rule-file pattern, or null when it does not compile. */
export function compileBadgePattern(pattern) {
  const { source, flags } = convertPattern(pattern);
  try {
    return new RegExp(source, flags);
  } catch {
    return null;
  }
}

const ALPHA_FIRST = /^#([0-9a-f]{2})([0-9a-f]{6})$|^#([0-9a-f])([0-9a-f]{3})$/i;

/** Rule files write alpha first ("#AARRGGBB", "#ARGB"); the page wants it last. */
export function convertColor(color) {
  const value = text(color);
  const match = ALPHA_FIRST.exec(value);
  if (!match) return value;
  return match[1] ? `#${match[2]}${match[1]}` : `#${match[4]}${match[3]}`;
}

/** The badge a rule-file filter adds. */
export function filterBadge(filter) {
  const badge = {
    label: text(filter?.name),
    color: convertColor(filter?.tagColor) || '#1A1A1A',
    textColor: convertColor(filter?.textColor) || '#fff',
    borderColor: convertColor(filter?.borderColor) || 'transparent',
  };
  if (text(filter?.imageURL) !== '') badge.imageUrl = text(filter.imageURL);
  return badge;
}

/**
 * The rules of the active sources in list order: one per enabled, usable
 * filter whose pattern compiles (a broken pattern is skipped).
 */
export function compileBadgeRules(sources) {
  const rules = [];
  for (const source of Array.isArray(sources) ? sources : []) {
    if (!source?.isActive) continue;
    for (const filter of source.payload?.filters ?? []) {
      if (!filter || !flag(filter.isEnabled) || !isUsableFilter(filter)) continue;
      const pattern = compileBadgePattern(filter.pattern);
      if (pattern) rules.push({ pattern, badge: filterBadge(filter) });
    }
  }
  return rules;
}

/**
 * The text a stream is matched on: its name, title and description joined
 * with blanks. Addons break their texts into lines ("Addon\n4K"), while rule
 * files read one line ("^(?=.*2160p)"), so line breaks become blanks too.
 */
export function streamBadgeText(stream) {
  const parts = [];
  for (const key of ['name', 'title', 'description']) {
    const value = stream?.[key];
    if (value !== undefined && value !== null && value !== '') parts.push(String(value));
  }
  return parts.join(' ').slice(0, MATCH_TEXT_LIMIT).replace(/[\r\n\u2028\u2029]/g, ' ');
}

/**
 * The badges of a stream, in rule order, one per picture (else per label).
 * Without compiled rules the built-in fallback table applies.
 */
export function matchStreamBadges(stream, rules) {
  const subject = streamBadgeText(stream);
  if (subject.trim() === '') return [];
  const table = Array.isArray(rules) && rules.length > 0 ? rules : FALLBACK_TABLE;
  const badges = [];
  const seen = new Set();
  for (const rule of table) {
    if (!rule.pattern.test(subject)) continue;
    const key = rule.badge.imageUrl || rule.badge.label;
    if (seen.has(key)) continue;
    seen.add(key);
    badges.push(rule.badge);
  }
  return badges;
}

/**
 * Matching that remembers, for lists drawn again and again: the rules of a
 * source list compiled once, and a stream's badges found once per rule set,
 * both held weakly by the list and the stream objects. A stream list redrawn
 * (another addon answering, a filter chip, the same title opened again from
 * the stream cache) then matches only the streams it has not seen: in the
 * web view the default rules take some 0.2 ms per stream, so a list of a
 * thousand streams matched on every redraw would stall it.
 */
export function createBadgeMatcher() {
  const rulesBySources = new WeakMap();
  const badgesByRules = new WeakMap();
  const isKey = (value) => value !== null && typeof value === 'object';
  return {
    rulesFor(sources) {
      if (!isKey(sources)) return compileBadgeRules(sources);
      if (!rulesBySources.has(sources)) rulesBySources.set(sources, compileBadgeRules(sources));
      return rulesBySources.get(sources);
    },
    badgesOf(stream, rules) {
      if (!isKey(stream) || !isKey(rules)) return matchStreamBadges(stream, rules);
      let known = badgesByRules.get(rules);
      if (!known) {
        known = new WeakMap();
        badgesByRules.set(rules, known);
      }
      if (!known.has(stream)) known.set(stream, matchStreamBadges(stream, rules));
      return known.get(stream);
    },
  };
}

/** The matcher the stream lists share. */
export const streamBadgeMatcher = createBadgeMatcher();

const LIGHT_HEX = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** A hex colour whose perceived brightness is above 180; any other value counts as dark. */
export function isLightColor(color) {
  const hex = LIGHT_HEX.exec(text(color).trim())?.[1];
  if (!hex) return false;
  const full = hex.length === 3 ? [...hex].map((digit) => digit + digit).join('') : hex.slice(0, 6);
  const [r, g, b] = [0, 2, 4].map((at) => Number.parseInt(full.slice(at, at + 2), 16));
  return (299 * r + 587 * g + 114 * b) / 1000 > 180;
}

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

/** "1.5 GB" from one GiB on, else whole "MB"; null for no size. */
export function formatVideoSize(bytes) {
  const size = Number(bytes);
  if (!Number.isFinite(size) || size <= 0) return null;
  return size >= GIB ? `${(size / GIB).toFixed(1)} GB` : `${Math.round(size / MIB)} MB`;
}

export const FILE_SIZE_BADGE_COLOR = '#4b5563';

/** The file-size badge of a stream's size, or null without one. */
export function fileSizeBadge(bytes) {
  const label = formatVideoSize(bytes);
  return label ? { label, color: FILE_SIZE_BADGE_COLOR } : null;
}

/** How a badge is painted: its colours, else black or white by its background. */
export function badgeColors(badge) {
  const background = text(badge?.color) || '#1a1a1a';
  const foreground = text(badge?.textColor) || (isLightColor(background) ? '#000000' : '#ffffff');
  return { background, foreground, border: text(badge?.borderColor) || 'transparent' };
}
