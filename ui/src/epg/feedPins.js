// Feed pins: a stream's `epg_source_id` names the one guide feed allowed to
// fill it. These release them one stream, one source or one feed at a time.

import { chunk } from '../library/sqlText.js';
import { createEpgContext } from './epgContext.js';
import { createOverrideStore } from './overrideStore.js';

const PIN_SET = "epg_source_id IS NOT NULL AND TRIM(epg_source_id) != ''";
const STREAMS_PER_STATEMENT = 400;
const numbered = (count, first = 1) => Array.from({ length: count }, (_, i) => `$${first + i}`).join(', ');

export function createFeedPins(ctx, { getChannelOverride, saveChannelOverride }) {
  const announce = () => {
    ctx.notify('epg_channel_overrides', 'update');
    ctx.notify('channels', 'update');
  };
  const countOf = async (sql, params) => Number((await ctx.query(sql, params))[0]?.count ?? 0);

  /** Clears one stream's pin; true when it had one. */
  async function releaseFeedPin(streamId) {
    const stored = await getChannelOverride(streamId);
    if (!stored || String(stored.epg_source_id ?? '').trim() === '') return false;
    await saveChannelOverride({ ...stored, epg_source_id: undefined });
    return true;
  }

  /** How many of the source's streams are pinned (0 on error). */
  async function countSourceFeedPins(sourceId) {
    try {
      return await countOf([
        'SELECT COUNT(*) AS count FROM epg_channel_overrides eco',
        'JOIN channels c ON c.stream_id = eco.stream_id',
        'WHERE c.source_id = $1',
        "AND eco.epg_source_id IS NOT NULL AND TRIM(eco.epg_source_id) != ''",
      ].join('\n'), [sourceId]);
    } catch {
      return 0;
    }
  }

  /** Clears the pins of all the source's streams; answers how many there were. */
  async function releaseSourceFeedPins(sourceId) {
    const count = await countSourceFeedPins(sourceId);
    if (count === 0) return 0;
    await ctx.execute([
      'UPDATE epg_channel_overrides SET epg_source_id = NULL',
      'WHERE epg_source_id IS NOT NULL',
      'AND stream_id IN (SELECT stream_id FROM channels WHERE source_id = $1)',
    ].join('\n'), [sourceId]);
    announce();
    return count;
  }

  /** Clears the pins naming one feed, optionally only for streams of the given sources (0 on error). */
  async function releaseFeedPinsOfFeed(feedRef, sourceIds = undefined) {
    const feed = String(feedRef ?? '').trim();
    if (!feed) return 0;
    try {
      const sources = [...new Set((sourceIds ?? []).map((id) => String(id ?? '').trim()).filter(Boolean))];
      let condition = 'epg_source_id = $1';
      if (sources.length) {
        condition += ` AND stream_id IN (SELECT stream_id FROM channels WHERE source_id IN (${numbered(sources.length, 2)}))`;
      }
      const params = [feed, ...sources];
      const count = await countOf(`SELECT COUNT(*) AS count FROM epg_channel_overrides WHERE ${condition}`, params);
      if (count === 0) return 0;
      await ctx.execute(`UPDATE epg_channel_overrides SET epg_source_id = NULL WHERE ${condition}`, params);
      announce();
      return count;
    } catch {
      return 0;
    }
  }

  /** Clears the pins of the given streams, 400 at a time; answers how many (so far, on an error). */
  async function releaseFeedPins(streamIds) {
    const ids = [...new Set((streamIds ?? []).map((id) => String(id ?? '').trim()).filter(Boolean))];
    let total = 0;
    try {
      for (const piece of chunk(ids, STREAMS_PER_STATEMENT)) {
        const inList = `stream_id IN (${numbered(piece.length)}) AND ${PIN_SET}`;
        const count = await countOf(`SELECT COUNT(*) AS count FROM epg_channel_overrides WHERE ${inList}`, piece);
        if (count === 0) continue;
        await ctx.execute(`UPDATE epg_channel_overrides SET epg_source_id = NULL WHERE ${inList}`, piece);
        total += count;
      }
    } catch {
      // the streams released so far stay released and are counted
    }
    if (total > 0) announce();
    return total;
  }

  return { releaseFeedPin, countSourceFeedPins, releaseSourceFeedPins, releaseFeedPinsOfFeed, releaseFeedPins };
}

let pagePins = null;

/** Clears the page library's pins naming one feed (see createFeedPins). */
export function releaseFeedPinsOfFeed(feedRef, sourceIds = undefined) {
  if (!pagePins) {
    const ctx = createEpgContext();
    pagePins = createFeedPins(ctx, createOverrideStore(ctx));
  }
  return pagePins.releaseFeedPinsOfFeed(feedRef, sourceIds);
}
