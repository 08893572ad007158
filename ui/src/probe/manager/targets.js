// Which channels a probe run takes: the scope, the picked sources and
// categories, or the list the view was opened with.

import { normalizeRow } from '../../library/index.js';
import { placeholders } from '../../library/sqlText.js';
import { DEFAULT_PROBE_USER_AGENT, isXtreamAccount, needsPortalResolve, probeUserAgent, xtreamLiveUrl } from '../liveUrl.js';

export const SCOPES = ['enabled', 'missing-badges', 'dead-only', 'all-including-dead', 'failover', 'sports-linked'];
const GROUP_SCOPES = new Set(['failover', 'sports-linked']);

const isOn = (value) => value !== false && value !== 0;
const channelRows = (rows) => rows.map((row) => normalizeRow(row, 'channels'));
const WITHOUT_BADGE = 'stream_id NOT IN (SELECT stream_id FROM channelMetadata)';
// What a probe run and the table need of a target; the full row is read when one is played.
const TARGET_COLUMNS = 'stream_id, source_id, name, alias, direct_url, category_ids, enabled';

function byEnabled(scope, channels) {
  if (scope === 'dead-only') return channels.filter((channel) => !isOn(channel.enabled));
  if (scope === 'all-including-dead') return channels;
  return channels.filter((channel) => isOn(channel.enabled));
}

async function channelsWithIds(query, ids) {
  if (ids.length === 0) return [];
  return channelRows(await query(`SELECT ${TARGET_COLUMNS} FROM channels WHERE stream_id IN (${placeholders(ids.length)}) ORDER BY rowid`, ids));
}

/**
 * The target channels. `query(sql, values)` reads the library; `sources`
 * the enabled sources; `sportsLinks` (optional) reads the team links of a
 * league ("all" for every league) as stream ids.
 */
export async function loadTargetChannels(query, {
  scope, sources = [], sourceIds = [], categoryIds = [], failoverFilter = 'all', league = 'all',
  initialChannels = null, sportsLinks = null,
}) {
  if (Array.isArray(initialChannels) && initialChannels.length > 0 && !GROUP_SCOPES.has(scope)) {
    return byEnabled(scope, initialChannels);
  }
  const listed = new Set(sources.map((source) => source.id));
  const ofListedSources = (channels) => (listed.size > 0 ? channels.filter((c) => listed.has(c.source_id)) : channels);

  if (scope === 'failover') {
    const where = failoverFilter === 'missing-badges' ? ` WHERE ${WITHOUT_BADGE}` : '';
    const members = await query(`SELECT stream_id FROM failover_group_members${where} ORDER BY group_id, priority, id`);
    return ofListedSources(await channelsWithIds(query, members.map((member) => member.stream_id)));
  }
  if (scope === 'sports-linked') {
    if (!sportsLinks) return [];
    return ofListedSources(await channelsWithIds(query, [...new Set(await sportsLinks.streamIds(league))]));
  }

  const wanted = sourceIds.length > 0 ? sourceIds : [...listed];
  if (wanted.length === 0) return [];
  const badge = scope === 'missing-badges' ? ` AND ${WITHOUT_BADGE}` : '';
  let channels = channelRows(await query(
    `SELECT ${TARGET_COLUMNS} FROM channels WHERE source_id IN (${placeholders(wanted.length)})${badge} ORDER BY rowid`, wanted,
  ));
  if (categoryIds.length > 0) {
    const picked = new Set(categoryIds.map(String));
    channels = channels.filter((channel) => (channel.category_ids ?? []).some((id) => picked.has(String(id))));
  }
  return byEnabled(scope, channels);
}

/** The enabled categories of the picked sources (of all listed sources when none is picked). */
export async function loadCategories(query, sourceIds) {
  const sql = sourceIds.length > 0
    ? `SELECT * FROM categories WHERE source_id IN (${placeholders(sourceIds.length)}) ORDER BY display_order, rowid`
    : 'SELECT * FROM categories ORDER BY display_order, rowid';
  const rows = (await query(sql, sourceIds)).map((row) => normalizeRow(row, 'categories'));
  return rows.filter((category) => isOn(category.enabled));
}

/**
 * The scan's input of each channel. Xtream accounts give their own live
 * address where the channel has none usable; portal handles go through
 * `resolvePlayUrl` all at once, a failed one stays as it was.
 */
export async function buildProbeInputs(channels, { sourcesById, globalUserAgent, resolvePlayUrl }) {
  const inputs = channels.map((channel) => {
    const source = sourcesById.get(channel.source_id) ?? null;
    let url = channel.direct_url ?? '';
    if (isXtreamAccount(source) && !String(url).startsWith('http')) url = xtreamLiveUrl(source, channel.stream_id);
    return {
      stream_id: channel.stream_id,
      source_id: channel.source_id,
      name: channel.alias || channel.name || channel.stream_id,
      url,
      category_id: channel.category_ids?.[0] !== undefined ? String(channel.category_ids[0]) : null,
      category_name: channel.source_category_display ?? null,
      user_agent: source ? probeUserAgent(source, globalUserAgent) : (String(globalUserAgent ?? '').trim() || DEFAULT_PROBE_USER_AGENT),
    };
  });
  await Promise.all(inputs.map(async (input) => {
    const source = sourcesById.get(input.source_id) ?? null;
    if (!needsPortalResolve(source, input.url)) return;
    try {
      const answer = await resolvePlayUrl(input.source_id, input.url);
      if (answer?.url) input.url = answer.url;
      if (answer?.userAgent) input.user_agent = answer.userAgent;
    } catch {
      // probed at the stored address
    }
  }));
  return inputs;
}
