// The channels that could carry a team: one query per team or one for a
// whole league, scored in memory against the team names.
import { buildLikeCondition } from '../../epg/index.js';
import { db as libraryDb, normalizeRow } from '../../library/index.js';
import { channelCategoryIds } from '../../library/index.js';
import { allOf, anyOf, enabledSourceIds, narrowSources, scopeConditions } from './channelScope.js';
import { matchText, teamNickname } from './names.js';
import { channelTexts, shouldAutoAssign, teamScorer } from './scoring.js';

const TEAM_ROWS = 500;
const LEAGUE_ROWS = 1000;
const CANDIDATES_PER_TEAM = 8;

/** The words a team is searched by: its whole name in mode "full", else its nickname. */
export function teamQueryWords(team, config) {
  const name = team?.name ?? '';
  const text = config?.matchMode === 'full' ? name : teamNickname(name) || name;
  return matchText(text).split(/\s+/).filter((word) => word.length >= 2);
}

const byScore = (a, b) => b.score - a.score;

/**
 * The candidate searches over `db` (the library database) and
 * `listSources` () -> source records (the playlist sources).
 */
export function createChannelSearch({ db = libraryDb, listSources } = {}) {
  const sourceIds = () => enabledSourceIds(listSources);

  /** The scoped rows meeting `match`, at most `limit`, with their categories checked again. */
  async function scopedRows(config, match, limit) {
    const sources = narrowSources(await sourceIds(), config?.sourceIds);
    if (sources.length === 0) return [];
    const categories = (config?.categoryIds ?? []).map(String);
    const where = allOf([...scopeConditions(sources, categories), match]);
    const rows = await db.query(`SELECT c.* FROM channels c WHERE ${where.sql} LIMIT ?`, [...where.params, limit]);
    const channels = rows.map((row) => normalizeRow(row, 'channels'));
    if (categories.length === 0) return channels;
    const wanted = new Set(categories);
    return channels.filter((channel) => channelCategoryIds(channel.category_ids).some((id) => wanted.has(id)));
  }

  const wordsIn = (column, words) => buildLikeCondition(column, words.join(' '));
  const asPart = ({ sql, params }) => ({ sql, params });

  async function findChannelCandidates(team, config) {
    const words = teamQueryWords(team, config);
    if (words.length === 0) return [];
    const match = anyOf([wordsIn('c.name', words), wordsIn('c.alias', words)].map(asPart));
    const rows = await scopedRows(config, match, TEAM_ROWS);
    const score = teamScorer(team, config);
    return rows.map((row) => score(row, ...channelTexts(row))).filter(Boolean).sort(byScore);
  }

  async function suggestLeagueLinks(leagueId, teams, config) {
    const suggest = (team, candidates) => ({
      leagueId, team, candidates, best: candidates[0] ?? null, autoAssign: shouldAutoAssign(candidates),
    });
    const sources = narrowSources(await sourceIds(), config?.sourceIds);
    if (sources.length === 0) {
      const suggestions = teams.map((team) => suggest(team, []));
      return { suggestions, autoAssigned: [], reviewable: suggestions };
    }
    const words = [...new Set(teams.flatMap((team) => teamQueryWords(team, config)))];
    let rows = [];
    if (words.length > 0) {
      const match = anyOf(words.flatMap((word) => [wordsIn('c.name', [word]), wordsIn('c.alias', [word])]));
      rows = await scopedRows(config, match, LEAGUE_ROWS);
    }
    const texts = rows.map(channelTexts);
    const suggestions = teams.map((team) => {
      const score = teamScorer(team, config);
      const candidates = rows.map((row, i) => score(row, ...texts[i])).filter(Boolean);
      return suggest(team, candidates.sort(byScore).slice(0, CANDIDATES_PER_TEAM));
    });
    return {
      suggestions,
      autoAssigned: suggestions.filter((suggestion) => suggestion.autoAssign),
      reviewable: suggestions.filter((suggestion) => !suggestion.autoAssign && suggestion.best),
    };
  }

  async function searchChannelsByText(text, limit = 50) {
    const query = String(text ?? '').trim();
    if (!query) return [];
    const words = query.split(/\s+/);
    const tests = [wordsIn('c.name', words), wordsIn('c.alias', words)];
    if (/^\d+$/.test(query)) tests.push({ sql: 'c.stream_id = ?', params: [query] });
    return scopedRows(null, anyOf(tests.map(asPart)), limit);
  }

  return { findChannelCandidates, suggestLeagueLinks, searchChannelsByText };
}

export const channelSearch = createChannelSearch();
export const { findChannelCandidates, suggestLeagueLinks, searchChannelsByText } = channelSearch;
