import { GLOBAL_FEED_PREFIX } from './epgContext.js';
import { epgNameSimilarity, rankCandidates } from './matching.js';
import { buildEscapedLikeCondition } from './search.js';

const M3U_GROUPING = 'GROUP BY COALESCE(epg_channel_id, name), source_id';

/** The guide channels a channel can be matched to: guide channels ("epg") or the library's channels ("m3u"). */
export function createCandidateLists(ctx) {
  async function cachedRows(sourceId, sql, params, into) {
    for (const link of ctx.cachedLinks(sourceId)) {
      try {
        const file = await ctx.openCache(link.id);
        const rows = await file.select(sql, params);
        for (const row of rows) into.push({ ...row, source_id: `${GLOBAL_FEED_PREFIX}${link.id}` });
      } catch {
        // an absent or unreadable cache file offers nothing
      }
    }
  }

  async function loadEpgCandidates(sourceId = undefined, set = 'm3u') {
    if (set === 'epg') {
      const rows = sourceId
        ? await ctx.query('SELECT id, display_name, icon_url, source_id FROM epg_channels WHERE source_id = $1', [sourceId])
        : await ctx.query('SELECT id, display_name, icon_url, source_id FROM epg_channels');
      await cachedRows(sourceId, 'SELECT id, display_name, icon_url FROM epg_channels', [], rows);
      return rows;
    }
    const columns = `SELECT COALESCE(epg_channel_id, name) AS id, name AS display_name, stream_icon AS icon_url,
      source_id, MIN(stream_id) AS stream_id FROM channels`;
    return sourceId
      ? ctx.query(`${columns} WHERE source_id = $1 ${M3U_GROUPING}`, [sourceId])
      : ctx.query(`${columns} ${M3U_GROUPING}`);
  }

  async function searchEpgChannels(query, sourceId = undefined, limit = 50, set = 'm3u') {
    const epg = set === 'epg';
    const condition = buildEscapedLikeCondition(epg ? ['display_name', 'id'] : ['name', 'epg_channel_id'], query);
    if (!condition.sql) return [];
    const bySource = sourceId ? ' AND source_id = ?' : '';
    const params = sourceId ? [...condition.params, sourceId] : condition.params;
    let rows;
    if (epg) {
      rows = await ctx.query(`SELECT id, display_name, icon_url, source_id FROM epg_channels
        WHERE ${condition.sql}${bySource} ORDER BY display_name COLLATE NOCASE LIMIT 300`, params);
      await cachedRows(sourceId, `SELECT id, display_name, icon_url FROM epg_channels WHERE ${condition.sql} LIMIT 100`,
        condition.params, rows);
    } else {
      rows = await ctx.query(`SELECT COALESCE(epg_channel_id, name) AS id, name AS display_name,
        stream_icon AS icon_url, source_id FROM channels WHERE ${condition.sql}${bySource}
        ${M3U_GROUPING} ORDER BY name COLLATE NOCASE LIMIT 300`, params);
    }
    return rows
      .map((row) => ({ ...row, score: epgNameSimilarity(query, row.display_name) }))
      .sort((a, b) => b.score - a.score || String(a.display_name ?? '').localeCompare(String(b.display_name ?? '')))
      .slice(0, limit);
  }

  async function suggestEpgChannels(name, sourceId = undefined, limit = 10, set = 'm3u') {
    return rankCandidates(name, await loadEpgCandidates(sourceId, set), limit);
  }

  /** The icon of a guide channel: from the library's guide channels, else from the cache files; empty when none. */
  async function lookupEpgLogo(epgChannelId) {
    const id = String(epgChannelId ?? '').trim();
    if (!id) return '';
    try {
      const [row] = await ctx.query('SELECT icon_url FROM epg_channels WHERE id = $1', [id]);
      if (row?.icon_url) return row.icon_url;
    } catch {
      // fall through to the cache files
    }
    for (const link of ctx.cachedLinks()) {
      try {
        const file = await ctx.openCache(link.id);
        const [row] = await file.select('SELECT icon_url FROM epg_channels WHERE id = $1 LIMIT 1', [id]);
        if (row?.icon_url) return row.icon_url;
      } catch {
        // an unreadable cache file is skipped
      }
    }
    return '';
  }

  return { loadEpgCandidates, searchEpgChannels, suggestEpgChannels, lookupEpgLogo };
}
