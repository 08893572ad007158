// Feed pins: a stream's `epg_source_id` names the one guide feed allowed to
// fill it. These release them one stream, one source or one feed at a time.

import { dbEvents } from '../library/events.js';
import { chunk } from '../library/sqlText.js';
import { createEpgContext } from './epgContext.js';
import { createOverrideStore } from './overrideStore.js';

const PIN_SET = "epg_source_id IS NOT NULL AND TRIM(epg_source_id) != ''";
const STREAMS_PER_STATEMENT = 400;
const numbered = (count, first = 1) => Array.from({ length: count }, (_, i) => `$${first + i}`).join(', ');

/**
 * Clears the pins naming one feed (only on streams of `sourceIds` when given)
 * and answers how many. Throws on a failed statement, so that a caller's
 * transaction rolls back, and sends no notice: see notifyPinsReleased.
 */
export async function clearFeedPins(database, feedRef, sourceIds = undefined) {
  const feed = String(feedRef ?? '').trim();
  if (!feed) return 0;
  const sources = [...new Set((sourceIds ?? []).map((id) => String(id ?? '').trim()).filter(Boolean))];
  let condition = 'epg_source_id = $1';
  if (sources.length) {
    condition += ` AND stream_id IN (SELECT stream_id FROM channels WHERE source_id IN (${numbered(sources.length, 2)}))`;
  }
  const params = [feed, ...sources];
  const [row] = await database.query(`SELECT COUNT(*) AS count FROM epg_channel_overrides WHERE ${condition}`, params);
  const count = Number(row?.count ?? 0);
  if (count > 0) await database.execute(`UPDATE epg_channel_overrides SET epg_source_id = NULL WHERE ${condition}`, params);
  return count;
}

/** Tells the guide and the channel lists that pins changed. */
export function notifyPinsReleased() {
  dbEvents.notify('epg_channel_overrides', 'update');
  dbEvents.notify('channels', 'update');
}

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
    try {
      const count = await clearFeedPins(ctx, feedRef, sourceIds);
      if (count > 0) announce();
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
