// Smart grouping: the channels in a scan's scope, suggested backups for one
// channel, and the whole scope clustered into proposed failover groups. The
// clustering parses each channel once and gathers channels by an exact key in
// one pass; only the suggestions of one channel compare pairs.

import { db as libraryDb, normalizeRow } from '../../library/index.js';
import { matchChannelPair, parseChannelName, qualityRank } from './channelNames.js';

/** Every proposal of the clustering carries this confidence. */
export const CLUSTER_CONFIDENCE = 0.95;
/** The weakest match a suggestion keeps ("Partial Name Match" is 0.76). */
export const SUGGESTION_FLOOR = 0.75;

export const FEED_MODES = ['merge_neutral_east', 'combine_all', 'strict_separate'];

const DISABLED_VALUES = new Set([false, 0, '0', 'false']);
const isEnabled = (value) => !DISABLED_VALUES.has(value);

async function storedSources() {
  const answer = await window.storage?.getSources?.();
  return Array.isArray(answer?.data) ? answer.data : [];
}

/** A channel's category ids: a JSON array text, a comma-separated text or a list. */
export function categoryList(value) {
  if (Array.isArray(value)) return value.map(String);
  if (typeof value !== 'string' || value.trim() === '') return [];
  try {
    const parsed = JSON.parse(value);
    if (Array.isArray(parsed)) return parsed.map(String);
  } catch {
    // Not JSON: a plain list.
  }
  return value.split(',').map((id) => id.trim()).filter(Boolean);
}

/** The name a channel is matched by: its alias when it has one. */
export const channelDisplayName = (channel) => channel?.alias || channel?.name || '';

const titleCase = (text) =>
  text.split(' ').map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word)).join(' ');

/** The feed mode of grouping options, `strictFeedSeparation` standing in when it is not given. */
export function feedModeOf(options = {}) {
  if (options.feedMode) return options.feedMode;
  return options.strictFeedSeparation === false ? 'combine_all' : 'merge_neutral_east';
}

function feedBucket(feed, mode) {
  if (mode === 'combine_all') return 'ALL';
  if (mode === 'strict_separate') return feed;
  return feed === 'west' ? 'WEST' : 'EAST_MAIN';
}

function nameSuffix(feed, mode) {
  if (feed === 'west' && mode !== 'combine_all') return ' (West)';
  if (feed === 'east' && mode === 'strict_separate') return ' (East)';
  return '';
}

/**
 * Where one parsed channel belongs: { key, name, reason }, or null when it is
 * left out (a name too short, or a country outside the accepted set).
 */
export function clusterOf(parsed, options = {}) {
  if (parsed.cleanName.length < 2) return null;
  const acceptable = (options.acceptableCountries ?? []).map((code) => String(code).toUpperCase());
  const countrySet = options.countryMode === 'acceptable_set';
  // A name without a country prefix is not outside the set.
  if (countrySet && acceptable.length > 0 && parsed.country && !acceptable.includes(parsed.country.toUpperCase())) {
    return null;
  }
  const mode = feedModeOf(options);
  const bucket = feedBucket(parsed.feed, mode);
  const suffix = nameSuffix(parsed.feed, mode);
  const countryPart = countrySet ? 'SET' : parsed.country || 'ANY';
  // Quality variants stay apart when they are not to be merged.
  const qualityPart = options.groupQualityVariants === false ? `:${parsed.quality}` : '';
  const qualityName = options.groupQualityVariants === false ? ` ${parsed.quality.toUpperCase()}` : '';
  if (options.matchByCallsign !== false && parsed.callsign) {
    return {
      key: `CALL:${parsed.callsign}:${countryPart}:${bucket}${qualityPart}`,
      name: `${parsed.cleanName.toUpperCase()}${qualityName}${suffix}`,
      reason: `Callsign: ${parsed.callsign}`,
    };
  }
  return {
    key: `NAME:${parsed.cleanName}:${countryPart}:${bucket}${qualityPart}`,
    name: `${titleCase(parsed.cleanName)}${qualityName}${suffix}`,
    reason: 'Identical Channel Feed',
  };
}

/**
 * The grouping over one library. Options (for tests): `db` (query),
 * `listSources` (the source records).
 */
export function createChannelGrouping({ db = libraryDb, listSources = storedSources } = {}) {
  const query = (sql, values = []) => db.query(sql, values);

  /** The enabled sources and the enabled categories of those; both empty when reading fails. */
  async function enabledScope() {
    try {
      const sources = ((await listSources()) ?? []).filter((source) => source && source.enabled !== false);
      const ids = sources.map((source) => String(source.id));
      const categories = ids.length === 0 ? [] : await query(
        'SELECT category_id, source_id, category_name, alias, enabled FROM categories ' +
          'WHERE source_id IN (SELECT value FROM json_each(?))',
        [JSON.stringify(ids)],
      );
      return { sources, categories: categories.filter((category) => isEnabled(category.enabled)) };
    } catch {
      return { sources: [], categories: [] };
    }
  }

  async function loadScanChannels({ sourceIds, categoryIds } = {}) {
    const { sources, categories } = await enabledScope();
    let ids = sources.map((source) => String(source.id));
    if (Array.isArray(sourceIds) && sourceIds.length > 0) {
      const wanted = new Set(sourceIds.map(String));
      ids = ids.filter((id) => wanted.has(id));
    }
    if (ids.length === 0) return [];
    const values = [JSON.stringify(ids)];
    let sql =
      'SELECT * FROM channels WHERE source_id IN (SELECT value FROM json_each(?)) ' +
      "AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";
    if (Array.isArray(categoryIds) && categoryIds.length > 0) {
      sql +=
        " AND EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(category_ids) THEN category_ids ELSE '[]' END) AS c" +
        ' WHERE CAST(c.value AS TEXT) IN (SELECT value FROM json_each(?)))';
      values.push(JSON.stringify(categoryIds.map(String)));
    }
    const enabledCategories = new Set(categories.map((category) => String(category.category_id)));
    return (await query(sql, values)).map((row) => normalizeRow(row, 'channels')).filter((channel) => {
      if (channel.enabled === false) return false;
      if (enabledCategories.size === 0) return true;
      const own = categoryList(channel.category_ids);
      return own.length === 0 || own.some((id) => enabledCategories.has(id));
    });
  }

  async function suggestBackupChannels(channel, scope = {}) {
    const parsed = parseChannelName(channelDisplayName(channel), channel?.stream_id ?? '', true);
    const suggestions = [];
    for (const candidate of await loadScanChannels(scope)) {
      if (candidate.stream_id === channel?.stream_id) continue;
      const other = parseChannelName(channelDisplayName(candidate), candidate.stream_id, true);
      const match = matchChannelPair(parsed, other);
      if (match && match.score >= SUGGESTION_FLOOR) {
        suggestions.push({ channel: candidate, score: match.score, reason: match.reason, parsed: other });
      }
    }
    // A stable sort: ties beyond score and quality keep the scope's order.
    return suggestions.sort(
      (a, b) => b.score - a.score || qualityRank(a.parsed.quality) - qualityRank(b.parsed.quality),
    );
  }

  async function autoGroupChannels(options = {}) {
    const channels = await loadScanChannels(options);
    if (channels.length === 0) return { proposedGroups: [], existingAdditions: [] };
    const [groups, members] = await Promise.all([
      query('SELECT group_id, name FROM failover_groups'),
      query('SELECT group_id, stream_id FROM failover_group_members'),
    ]);
    const groupOfStream = new Map(members.map((member) => [member.stream_id, member.group_id]));
    const strip = options.stripCountryPrefixes !== false;

    const clusters = new Map();
    for (const channel of channels) {
      const parsed = parseChannelName(channelDisplayName(channel), channel.stream_id, strip);
      const place = clusterOf(parsed, options);
      if (!place) continue;
      let cluster = clusters.get(place.key);
      if (!cluster) {
        cluster = { ...place, entries: [] };
        clusters.set(place.key, cluster);
      }
      cluster.entries.push({ channel, parsed });
    }

    // The confidence asked for: every proposal carries the same one, so a
    // threshold above it leaves nothing and any lower one keeps everything.
    const confident = CLUSTER_CONFIDENCE >= (Number(options.minConfidence) || 0);
    const proposedGroups = [];
    const additions = new Map();
    for (const cluster of clusters.values()) {
      if (cluster.entries.length < 2) continue;
      const grouped = [...new Set(cluster.entries.map(({ channel }) => groupOfStream.get(channel.stream_id)))]
        .filter((groupId) => groupId !== undefined);
      if (grouped.length > 0) {
        const loose = cluster.entries.filter(({ channel }) => !groupOfStream.has(channel.stream_id));
        for (const groupId of grouped) {
          if (loose.length === 0) continue;
          if (!additions.has(groupId)) additions.set(groupId, new Map());
          const candidates = additions.get(groupId);
          for (const { channel, parsed } of loose) {
            if (!candidates.has(channel.stream_id)) {
              candidates.set(channel.stream_id, { channel, score: CLUSTER_CONFIDENCE, reason: cluster.reason, parsed });
            }
          }
        }
        continue;
      }
      if (!confident) continue;
      const ordered = [...cluster.entries].sort(
        (a, b) => qualityRank(a.parsed.quality) - qualityRank(b.parsed.quality),
      );
      proposedGroups.push({
        name: cluster.name,
        confidence: CLUSTER_CONFIDENCE,
        reason: cluster.reason,
        key: cluster.key,
        channels: ordered.map(({ channel, parsed }, priority) => ({ ...channel, parsed, priority })),
      });
    }

    const groupRows = new Map(groups.map((group) => [group.group_id, group]));
    const memberCounts = new Map();
    for (const member of members) memberCounts.set(member.group_id, (memberCounts.get(member.group_id) ?? 0) + 1);
    const existingAdditions = confident
      ? [...additions].flatMap(([groupId, candidates]) => {
        const group = groupRows.get(groupId);
        if (!group || candidates.size === 0) return [];
        return [{
          groupId,
          groupName: group.name,
          existingMemberCount: memberCounts.get(groupId) ?? 0,
          candidates: [...candidates.values()],
        }];
      })
      : [];

    proposedGroups.sort((a, b) => a.name.localeCompare(b.name));
    return { proposedGroups, existingAdditions };
  }

  return { loadScanChannels, suggestBackupChannels, autoGroupChannels, enabledScope };
}
