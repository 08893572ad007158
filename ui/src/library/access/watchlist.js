// The watchlist: programmes and TV-show episodes the user wants a reminder
// for or an automatic switch to.

import { toMillis } from './context.js';

const AUTOSWITCH_WINDOW_MS = 30_000;
const MINUTE_MS = 60_000;
const DEFAULT_EPISODE_MINUTES = 60;

const INSERT_ROW =
  'INSERT INTO watchlist (program_id, channel_id, channel_name, program_title, description, start_time, ' +
  'end_time, source_id, added_at, reminder_enabled, reminder_minutes, autoswitch_enabled, ' +
  'autoswitch_seconds_before, reminder_shown, autoswitch_triggered) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)';

const flag = (value) => (value ? 1 : 0);

export function tvEpisodeProgramId(episode) {
  return `tvmaze_${episode.tvmaze_id}_${episode.episode_id}_${episode.airdate || 'unknown'}`;
}

export function createWatchlist(ctx) {
  const { db, unit } = ctx;

  const quietly = async (fn, fallback) => {
    try {
      return await fn();
    } catch {
      return fallback;
    }
  };

  /** Adds the row unless its programme is there already; the lookup and the insert are one unit. */
  const addRow = (row) =>
    quietly(
      () =>
        unit(async (announce) => {
          const found = await db.query('SELECT id FROM watchlist WHERE program_id = ? LIMIT 1', [row.program_id]);
          if (found.length > 0) return false;
          await db.execute(INSERT_ROW, [
            row.program_id,
            row.channel_id,
            row.channel_name,
            row.program_title,
            row.description,
            row.start_time,
            row.end_time,
            row.source_id,
            ctx.now(),
            flag(row.reminder_enabled),
            row.reminder_minutes,
            flag(row.autoswitch_enabled),
            row.autoswitch_seconds_before,
          ]);
          announce('watchlist', 'add');
          return true;
        }),
      false,
    );

  const rows = () => quietly(() => db.watchlist.toArray(), []);

  return {
    addToWatchlist(program, channel, options) {
      const chosen = options ?? {};
      return addRow({
        program_id: program.id,
        channel_id: channel.stream_id,
        channel_name: channel.name,
        program_title: program.title,
        description: program.description ?? null,
        start_time: toMillis(program.start),
        end_time: toMillis(program.end),
        source_id: channel.source_id,
        reminder_enabled: chosen.reminder_enabled ?? true,
        reminder_minutes: chosen.reminder_minutes ?? 0,
        autoswitch_enabled: chosen.autoswitch_enabled ?? false,
        autoswitch_seconds_before: chosen.autoswitch_seconds_before ?? 0,
      });
    },

    addTvEpisodeToWatchlist(episode, channel, options) {
      const chosen = options ?? {};
      let start = ctx.now();
      if (episode.airstamp) start = toMillis(episode.airstamp);
      else if (episode.airdate) start = toMillis(episode.airdate);
      const minutes = episode.runtime || DEFAULT_EPISODE_MINUTES;
      const name = episode.episode_name || `Episode ${episode.episode}`;
      return addRow({
        program_id: tvEpisodeProgramId(episode),
        channel_id: channel.stream_id,
        channel_name: channel.name,
        program_title: `*NEW* ${episode.show_name} - ${name}`,
        description: episode.season && episode.episode ? `S${episode.season}E${episode.episode}` : '',
        start_time: start,
        end_time: start + minutes * MINUTE_MS,
        source_id: channel.source_id,
        reminder_enabled: chosen.reminder_enabled ?? episode.reminder_enabled ?? true,
        reminder_minutes: chosen.reminder_minutes ?? episode.reminder_minutes ?? 0,
        autoswitch_enabled: chosen.autoswitch_enabled ?? episode.autoswitch_enabled ?? false,
        autoswitch_seconds_before: chosen.autoswitch_seconds_before ?? episode.autoswitch_seconds ?? 0,
      });
    },

    async clearAutoAddedEpisodesForShow(tvmazeId) {
      // A plain prefix test: in LIKE the "_" would match any character, and
      // show 1 would take the rows of show 12 with it.
      const prefix = `tvmaze_${tvmazeId}_`;
      const deleted = await quietly(async () => {
        const result = await db.execute('DELETE FROM watchlist WHERE substr(program_id, 1, ?) = ?', [
          prefix.length,
          prefix,
        ]);
        const count = result?.rowsAffected ?? 0;
        if (count > 0) ctx.notify('watchlist', 'delete');
        return count;
      }, 0);
      await ctx.invoke('clear_show_watchlist_tracking', { tvmazeId }).catch(() => {});
      return deleted;
    },

    updateWatchlistOptions(id, changes) {
      return quietly(() => db.watchlist.update(id, changes), 0);
    },

    async getPendingReminders() {
      const now = ctx.now();
      return (await rows()).filter(
        (row) =>
          row.reminder_enabled &&
          !row.reminder_shown &&
          row.start_time - (row.reminder_minutes ?? 0) * MINUTE_MS <= now &&
          now < row.end_time,
      );
    },

    async getPendingAutoswitches() {
      const now = ctx.now();
      return (await rows()).filter(
        (row) =>
          row.autoswitch_enabled &&
          !row.autoswitch_triggered &&
          now - row.start_time >= 0 &&
          now - row.start_time < AUTOSWITCH_WINDOW_MS,
      );
    },

    markReminderShown(id) {
      return quietly(() => db.watchlist.update(id, { reminder_shown: true }), 0);
    },

    markAutoswitchTriggered(id) {
      return quietly(() => db.watchlist.update(id, { autoswitch_triggered: true }), 0);
    },

    removeFromWatchlist(id) {
      return quietly(() => db.watchlist.delete(id));
    },

    getWatchlist: rows,

    getActiveWatchlist() {
      return quietly(() => db.watchlist.whereRaw('end_time > ?', [ctx.now()]).toArray(), []);
    },

    async isInWatchlist(programId) {
      return quietly(
        async () => (await db.query('SELECT 1 FROM watchlist WHERE program_id = ? LIMIT 1', [programId])).length > 0,
        false,
      );
    },

    getWatchlistCount(sourceIds) {
      return quietly(async () => {
        if (sourceIds === undefined || sourceIds === null) return db.watchlist.count();
        const ids = [...new Set(sourceIds)];
        if (ids.length === 0) return 0;
        const counts = await ctx.selectByIds('SELECT COUNT(*) AS n FROM watchlist WHERE source_id IN (#)', ids);
        return counts.reduce((sum, row) => sum + Number(row.n ?? 0), 0);
      }, 0);
    },

    clearExpiredWatchlist() {
      return quietly(async () => {
        const result = await db.execute('DELETE FROM watchlist WHERE end_time < ?', [ctx.now()]);
        if ((result?.rowsAffected ?? 0) > 0) ctx.notify('watchlist', 'delete');
      });
    },
  };
}
