// The version-gated steps of the schema step: each runs once, on a file whose
// stored version is below its number, in the order listed (not numeric order).

import { TABLES } from './schema.js';
import {
  ONE_ROW_PER_PLAYLIST_CHANNEL,
  addColumn,
  addColumns,
  createIndexes,
  dropViews,
  dvrRebuild,
  guarded,
  pageRebuild,
  rebuildTable,
} from './schemaOps.js';

export const SCHEMA_VERSION = 29;

// The playlist channel table of the layout between two rebuilds, which tied
// its rows to their channel.
const linkedPlaylistChannels = (as) =>
  `CREATE TABLE IF NOT EXISTS "${as}" (id INTEGER PRIMARY KEY AUTOINCREMENT, ` +
  'playlist_id TEXT NOT NULL, stream_id TEXT NOT NULL, parent_category_id TEXT, ' +
  'display_order INTEGER DEFAULT 0, added_at INTEGER NOT NULL, ' +
  'FOREIGN KEY (stream_id) REFERENCES channels(stream_id) ON DELETE CASCADE)';

/** The version-gated steps, in the order in which they run. */
export const GATED_STEPS = [
  [
    1,
    async (h) => {
      await addColumns(h, [
        ['channels', 'direct_url', 'TEXT'],
        ['channels', 'enabled', 'BOOLEAN'],
        ['channels', 'fav_order', 'INTEGER'],
        ['channels', 'display_order', 'INTEGER'],
        ['categories', 'filter_words', 'TEXT'],
        ['sourcesMeta', 'display_order', 'INTEGER'],
        ['vodSeries', 'title', 'TEXT'],
        ['vodSeries', 'last_modified', 'TEXT'],
        ['vodSeries', 'year', 'TEXT'],
        ['vodSeries', 'stream_type', 'TEXT'],
        ['vodSeries', 'stream_icon', 'TEXT'],
        ['vodSeries', 'direct_url', 'TEXT'],
        ['vodSeries', 'rating_5based', 'INTEGER'],
        ['vodSeries', 'category_id', 'TEXT'],
        ['vodSeries', '_stalker_raw_id', 'TEXT'],
        ['vodMovies', 'genre', 'TEXT'],
        ['vodMovies', 'title', 'TEXT'],
        ['vodMovies', 'release_date', 'TEXT'],
        ['vodMovies', 'direct_url', 'TEXT'],
        ['vodEpisodes', 'direct_url', 'TEXT'],
        ['vodEpisodes', 'plot', 'TEXT'],
        ['vodEpisodes', 'duration', 'INTEGER'],
        ['watchlist', 'reminder_enabled', 'BOOLEAN DEFAULT 1'],
        ['watchlist', 'reminder_minutes', 'INTEGER DEFAULT 0'],
        ['watchlist', 'autoswitch_enabled', 'BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_seconds_before', 'INTEGER DEFAULT 0'],
        ['watchlist', 'reminder_shown', 'BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_triggered', 'BOOLEAN DEFAULT 0'],
        ['dvr_recordings', 'keep_until', 'INTEGER'],
        ['dvr_recordings', 'auto_delete_policy', "TEXT DEFAULT 'space_needed'"],
      ]);
      await guarded(async () => {
        await h.execute(
          'UPDATE vodMovies SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL',
        );
        await h.execute(
          'UPDATE vodEpisodes SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL',
        );
      });
    },
  ],
  [6, (h) => addColumn(h, 'sourcesMeta', 'epg_timeshift_hours', 'REAL DEFAULT 0')],
  [8, (h) => addColumn(h, 'categories', 'alias', 'TEXT')],
  [9, (h) => addColumn(h, 'channels', 'alias', 'TEXT')],
  [10, (h) => addColumn(h, 'channels', 'provider_order', 'INTEGER')],
  [11, (h) => addColumn(h, 'channels', 'is_adult', 'BOOLEAN')],
  [12, (h) => addColumn(h, 'channels', 'xtream_stream_id', 'TEXT')],
  [
    14,
    async (h) => {
      const links = pageRebuild('playlist_category_links', { indexes: [] });
      await rebuildTable(h, links);
      await rebuildTable(h, {
        table: 'playlist_individual_channels',
        create: linkedPlaylistChannels,
        columns: TABLES.playlist_individual_channels.columns.map(([name]) => name),
        where: ONE_ROW_PER_PLAYLIST_CHANNEL,
      });
      await guarded(async () => {
        await createIndexes(h, 'playlist_category_links');
        await createIndexes(h, 'playlist_individual_channels');
      });
    },
  ],
  [
    15,
    (h) =>
      guarded(() =>
        h.execute('ALTER TABLE playlist_individual_channels ADD COLUMN parent_category_id TEXT'),
      ),
  ],
  [
    16,
    (h) => rebuildTable(h, pageRebuild('playlist_individual_channels', { where: ONE_ROW_PER_PLAYLIST_CHANNEL })),
  ],
  [
    17,
    async (h) => {
      // The child table first: with foreign keys enforced, dropping a table
      // that another table still references would fail.
      await rebuildTable(h, dvrRebuild('dvr_recordings'));
      await rebuildTable(h, dvrRebuild('dvr_schedules', { clear: ['stream_url'] }));
      await rebuildTable(h, pageRebuild('custom_group_channels'));
      await rebuildTable(h, pageRebuild('failover_group_members'));
    },
  ],
  [
    2,
    async (h) => {
      await guarded(() => h.execute('DROP VIEW IF EXISTS programs_effective'));
      await guarded(() => h.execute('DROP VIEW IF EXISTS epg_channels_effective'));
    },
  ],
  [
    5,
    (h) =>
      addColumns(h, [
        ['vod_history', 'season_num', 'INTEGER'],
        ['vod_history', 'episode_num', 'INTEGER'],
        ['vod_history', 'episode_title', 'TEXT'],
      ]),
  ],
  [
    18,
    (h) =>
      addColumns(h, [
        ['dvr_recordings', 'progress_seconds', 'INTEGER DEFAULT 0'],
        ['dvr_recordings', 'last_watched_at', 'INTEGER'],
      ]),
  ],
  [
    19,
    (h) =>
      addColumns(h, [
        ['programs', 'subtitle', 'TEXT'],
        ['epg_program_overrides', 'subtitle', 'TEXT'],
      ]),
  ],
  [20, (h) => addColumn(h, 'channels', 'tv_archive_duration', 'INTEGER')],
  [
    21,
    (h) =>
      guarded(() =>
        h.execute(
          "UPDATE channels SET tv_archive = 0, tv_archive_duration = NULL WHERE direct_url LIKE 'stalker\\_ch:%' ESCAPE '\\'",
        ),
      ),
  ],
  [
    22,
    (h) =>
      addColumns(h, [
        ['channels', 'catchup_type', 'TEXT'],
        ['channels', 'catchup_source', 'TEXT'],
        ['channels', 'catchup_days', 'INTEGER'],
      ]),
  ],
  [23, (h) => addColumn(h, 'epg_channel_overrides', 'logo_background', 'TEXT')],
  [24, (h) => addColumn(h, 'epg_channel_overrides', 'logo_padding', 'TEXT')],
  [
    26,
    (h) =>
      addColumns(h, [
        ['channelMetadata', 'video_bitrate_kbps', 'INTEGER'],
        ['channelMetadata', 'audio_bitrate_kbps', 'INTEGER'],
        ['channelMetadata', 'bitrate_kbps', 'INTEGER'],
      ]),
  ],
  [27, (h) => guarded(() => h.execute("DELETE FROM vod_history WHERE source_id = 'trailer'"))],
  [28, (h) => addColumn(h, 'epg_channel_overrides', 'epg_source_id', 'TEXT')],
  [29, (h) => addColumn(h, 'epg_channel_overrides', 'match_by_alias', 'INTEGER')],
];

async function readUserVersion(h) {
  const rows = await h.select('PRAGMA user_version');
  const version = Number(rows?.[0]?.user_version);
  return Number.isFinite(version) ? version : 0;
}

export async function runGatedSteps(h) {
  const version = await readUserVersion(h);
  if (version >= SCHEMA_VERSION) return;
  // The views are made again at the end of every open; without them in the
  // way, a rename during a rebuild cannot trip over a view of an old layout.
  await dropViews(h);
  for (const [step, run] of GATED_STEPS) {
    if (step > version) await run(h);
  }
  // Written only after every step, so an open that fails midway runs them all again.
  await h.execute(`PRAGMA user_version = ${SCHEMA_VERSION}`);
}

