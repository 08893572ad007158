// The figures and lists behind the team channel screens, kept apart from
// the components so they can be reasoned about on their own.
import { readSources } from '../../../epg/index.js';
import { channelCategoryIds, db as libraryDb } from '../../../library/index.js';
import { LeagueInfo, LEAGUE_KEYS, leagueCategories } from '../../client/index.js';

/** Leagues of single athletes: they have no teams to link. */
export const INDIVIDUAL_LEAGUES = Object.freeze(['ufc', 'f1', 'nascar', 'indycar', 'pga', 'lpga', 'atp', 'wta']);

export const CONFIDENCE_STEPS = Object.freeze([0.5, 0.6, 0.7, 0.8, 0.9]);
export const PER_TEAM_STEPS = Object.freeze([1, 2, 3, 5]);
export const MATCH_MODES = Object.freeze(['full', 'both', 'nickname']);

export const SPORTS_CATEGORY_PATTERN =
  /sport|nfl|nba|nhl|mlb|soccer|football|basket|hockey|baseball|espn|fox|cbs|nbc|event|game|live|dazn|tsn|bein|super/i;

const byName = (a, b) => a.name.localeCompare(b.name);
const leagueRow = (key) => ({ key, name: LeagueInfo[key].name, category: LeagueInfo[key].category });

/** The leagues of `keys` that are enabled, by name; every one of them when none is. */
function enabledOrAll(keys, enabled) {
  const on = new Set(enabled ?? []);
  const chosen = keys.filter((key) => on.has(key));
  return (chosen.length > 0 ? chosen : keys).map(leagueRow).sort(byName);
}

/** The team leagues the Team Channels dialog offers. */
export const teamLeagueList = (enabled) =>
  enabledOrAll(LEAGUE_KEYS.filter((key) => !INDIVIDUAL_LEAGUES.includes(key)), enabled);

/** Every league the stream search settings offer. */
export const searchLeagueList = (enabled) => enabledOrAll([...LEAGUE_KEYS], enabled);

/** The sport categories of `leagues`, in the league table's category order. */
export function categoriesOfLeagues(leagues) {
  const present = new Set(leagues.map((league) => league.category));
  return leagueCategories().map((category) => category.id).filter((id) => present.has(id));
}

/** Linked, backups, unlinked and the linked share of `teams`, given their link lists. */
export function linkStats(teams, linksOf) {
  let linked = 0;
  let backups = 0;
  for (const team of teams) {
    const count = linksOf(team).length;
    if (count > 0) {
      linked += 1;
      backups += count - 1;
    }
  }
  const total = teams.length;
  return { total, linked, backups, unlinked: total - linked, percent: total ? Math.round((linked / total) * 100) : 0 };
}

/** Suggestions cut to candidates at or above `minConfidence`, at most `perTeam` each; empty ones dropped. */
export function filterSuggestions(suggestions, minConfidence, perTeam) {
  return suggestions
    .map((suggestion) => ({
      ...suggestion,
      candidates: suggestion.candidates.filter((candidate) => candidate.score >= minConfidence).slice(0, perTeam),
    }))
    .filter((suggestion) => suggestion.candidates.length > 0);
}

/** The pair key of an accepted candidate. */
export const pairKey = (teamId, streamId) => `${teamId}:${streamId}`;


/** The name of the first of the channel's categories found, its source-qualified key tried first. */
export function categoryLabelOf(channel, categoryNames) {
  for (const id of channelCategoryIds(channel?.category_ids)) {
    const name = categoryNames.get(`${channel.source_id}:${id}`) ?? categoryNames.get(id);
    if (name) return name;
  }
  return '';
}

export const channelLabel = (channel) => channel?.alias || channel?.name || '';

const isOn = (value) => value !== false && value !== 0 && value !== '0' && value !== 'false';

/**
 * The enabled sources and their enabled categories: {sources, sourceNames,
 * categoryNames, categories}; empty when they cannot be read.
 */
export async function loadScope({ db = libraryDb, listSources = readSources } = {}) {
  const empty = { sources: [], sourceNames: new Map(), categoryNames: new Map(), categories: [] };
  let sources;
  try {
    sources = ((await listSources()) ?? []).filter((source) => source && isOn(source.enabled))
      .map((source) => ({ id: String(source.id), name: source.name ?? String(source.id) }));
  } catch {
    return empty;
  }
  const sourceNames = new Map(sources.map((source) => [source.id, source.name]));
  if (sources.length === 0) return { ...empty, sourceNames };
  let rows = [];
  try {
    rows = await db.query(
      `SELECT * FROM categories WHERE source_id IN (${sources.map(() => '?').join(', ')}) ORDER BY category_name`,
      sources.map((source) => source.id),
    );
  } catch {
    rows = [];
  }
  const categoryNames = new Map();
  const categories = [];
  for (const row of rows.filter((entry) => isOn(entry.enabled))) {
    const id = String(row.category_id);
    const sourceId = String(row.source_id);
    const name = row.alias || row.category_name || id;
    categoryNames.set(`${sourceId}:${id}`, name);
    if (!categoryNames.has(id)) categoryNames.set(id, name);
    categories.push({
      id, name, source_id: sourceId, source_name: sourceNames.get(sourceId) ?? '', channel_count: Number(row.channel_count ?? 0),
    });
  }
  return { sources, sourceNames, categoryNames, categories };
}

/** A text's initials and a colour drawn from it, for a team without a logo. */
export function nameBadge(name) {
  const words = String(name ?? '').trim().split(/\s+/).filter(Boolean);
  const initials = words.length > 1 ? words[0][0] + words[words.length - 1][0] : (words[0] ?? '?').slice(0, 2);
  let hash = 0;
  for (const char of String(name ?? '')) hash = (hash * 31 + char.codePointAt(0)) % 360;
  return { initials: initials.toUpperCase(), hue: hash };
}
