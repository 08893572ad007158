// Whether a source's live list or catalogue is due for a refresh.

import { syncLog } from './syncLog.js';

const HOUR_MS = 3_600_000;

export function createStaleness(ctx) {
  async function storedSource(sourceId) {
    try {
      const answer = await ctx.storage()?.getSources();
      return (answer?.data ?? []).find((source) => source.id === sourceId) ?? null;
    } catch {
      return null;
    }
  }

  // A source's own interval replaces the default; 0 (either) means never.
  async function hoursFor(sourceId, key, defaultHours) {
    const source = await storedSource(sourceId);
    const own = source?.[key];
    return own !== undefined && own !== null ? Number(own) : Number(defaultHours);
  }

  const olderThan = (stamp, hours) => {
    const at = Date.parse(stamp);
    return Number.isNaN(at) || ctx.now() - at > hours * HOUR_MS;
  };

  async function metaRow(sourceId) {
    const [row] = await ctx.db.query(
      'SELECT last_synced, vod_last_synced, vod_movie_count, vod_series_count FROM sourcesMeta WHERE source_id = $1',
      [sourceId],
    );
    return row ?? null;
  }

  return {
    async isEpgStale(sourceId, defaultHours = 6) {
      const hours = await hoursFor(sourceId, 'custom_refresh_interval', defaultHours);
      if (!(hours > 0)) return false;
      const row = await metaRow(sourceId);
      return !row?.last_synced || olderThan(row.last_synced, hours);
    },

    async isVodStale(sourceId, defaultHours = 24) {
      const hours = await hoursFor(sourceId, 'custom_vod_refresh_interval', defaultHours);
      if (!(hours > 0)) return false;
      const row = await metaRow(sourceId);
      if (!row?.vod_last_synced) return true;
      if (row.vod_movie_count === null || row.vod_series_count === null) {
        syncLog(`Source ${sourceId} VOD counts missing, forcing sync`, 'vod');
        return true;
      }
      return olderThan(row.vod_last_synced, hours);
    },
  };
}
