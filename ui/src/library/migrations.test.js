import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { dumpFile, openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile, tableColumns } from '../test/sqljsDatabase.js';
import { DVR_TABLES } from './dvrTables.js';
import { LIBRARY_TABLES } from './libraryDb.js';

const fixture = (name) =>
  readFileSync(join(import.meta.dirname, '../../../tests/fixtures/library', name), 'utf8');

const foreignKeys = (file, table) => file.run(`SELECT * FROM pragma_foreign_key_list('${table}')`);

const CHANNEL_COLUMNS = [
  'stream_id', 'source_id', 'category_ids', 'name', 'channel_num', 'is_favorite', 'enabled', 'num',
  'provider_order', 'stream_type', 'stream_icon', 'epg_channel_id', 'added', 'custom_sid', 'tv_archive',
  'tv_archive_duration', 'direct_source', 'direct_url', 'xmltv_id', 'series_no', 'live', 'is_adult',
  'alias', 'xtream_stream_id', 'catchup_type', 'catchup_source', 'catchup_days', 'fav_order',
  'display_order',
];

// Columns that open adds after the CREATE, which therefore come last.
const LAST_COLUMNS = {
  categories: ['alias', 'folder_id'],
  vodCategories: ['enabled', 'display_order'],
  team_channel_links: ['updated_at', 'priority'],
  playlist_category_links: ['added_at', 'folder_id'],
  local_entries: ['metadataLocked', 'reviewSkipped', 'unavailable'],
};

function expectCurrentLayout(file) {
  const [{ user_version: version }] = file.run('PRAGMA user_version');
  expect(version).toBe(29);
  for (const [, table] of LIBRARY_TABLES) expect(tableColumns(file, table).length).toBeGreaterThan(0);
  for (const [table, columns] of Object.entries(DVR_TABLES)) {
    expect(tableColumns(file, table)).toEqual(expect.arrayContaining(columns.columns.map(([n]) => n)));
    expect(foreignKeys(file, table)).toEqual([]);
  }
  const views = file.run("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name");
  expect(views.map((v) => v.name)).toEqual(['channels_effective', 'programs_effective']);
  const leftovers = file.run(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND (substr(name, 1, 4) = 'old_' " +
      "OR substr(name, 1, 5) = '_old_' OR substr(name, 1, 9) = '_rebuild_')",
  );
  expect(leftovers).toEqual([]);
}

describe('schema step on a new file', () => {
  it('reaches version 29 with every table, the columns in order and the DVR tables in their one layout', async () => {
    const { file } = await openLibrary();
    expectCurrentLayout(file);
    expect(tableColumns(file, 'channels')).toEqual(CHANNEL_COLUMNS);
    for (const [table, last] of Object.entries(LAST_COLUMNS)) {
      expect(tableColumns(file, table).slice(-last.length)).toEqual(last);
    }
    for (const [table, { columns }] of Object.entries(DVR_TABLES)) {
      expect(tableColumns(file, table)).toEqual(columns.map(([name]) => name));
    }
  });

  it('changes nothing when the file is opened again', async () => {
    const { file } = await openLibrary();
    file.run("INSERT INTO channels (stream_id, source_id, category_ids) VALUES ('a', 's', '[\"c\"]')");
    const before = dumpFile(await (await openLibrary({ file })).file);
    const after = dumpFile((await openLibrary({ file })).file);
    expect(after).toEqual(before);
  });

  it('meets the constraints and defaults the tables declare', async () => {
    const { file } = await openLibrary();
    const refused = [
      "INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at) VALUES ('m', 'clip', 's', 't', 1)",
      "INSERT INTO failover_group_members (group_id, stream_id) VALUES ('g2', 'a')",
      "INSERT INTO playlist_individual_channels (playlist_id, stream_id, added_at) VALUES ('p1', 'a', 2)",
    ];
    file.run("INSERT INTO failover_group_members (group_id, stream_id) VALUES ('g1', 'a')");
    file.run("INSERT INTO playlist_individual_channels (playlist_id, stream_id, added_at) VALUES ('p1', 'a', 1)");
    file.run("INSERT INTO playlist_individual_channels (playlist_id, stream_id, added_at) VALUES ('p2', 'a', 1)");
    for (const sql of refused) expect(() => file.run(sql)).toThrow(/constraint/i);

    file.run("INSERT INTO vodCategories (category_id) VALUES ('v1')");
    file.run("INSERT INTO team_channel_links (id) VALUES ('l:t:s')");
    expect(file.run('SELECT enabled FROM vodCategories')).toEqual([{ enabled: 1 }]);
    expect(file.run('SELECT priority FROM team_channel_links')).toEqual([{ priority: 0 }]);
  });
});

describe('schema step on older files', () => {
  it('brings an unversioned early file to the current layout and keeps its data', async () => {
    const { file } = await openLibrary({ script: fixture('v0.sql') });
    expectCurrentLayout(file);
    expect(tableColumns(file, 'channels')).toEqual(expect.arrayContaining(CHANNEL_COLUMNS));
    expect(file.run("SELECT name FROM sqlite_master WHERE name = 'epg_channels_effective'")).toEqual([]);

    expect(file.run('SELECT stream_id, name, is_favorite FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 's1_10', name: 'News One', is_favorite: 1 },
      { stream_id: 's1_11', name: 'Sport One', is_favorite: 0 },
      { stream_id: 's2_20', name: 'Broken List', is_favorite: 0 },
    ]);
    expect(file.run('SELECT direct_url FROM vodMovies')).toEqual([{ direct_url: 'http://provider.invalid/m1.mkv' }]);
    expect(file.run('SELECT direct_url FROM vodEpisodes')).toEqual([{ direct_url: 'http://provider.invalid/e1.mkv' }]);
    expect(file.run('SELECT source_id FROM vod_history')).toEqual([{ source_id: 's1' }]);
    expect(file.run('SELECT epg_timeshift_hours FROM sourcesMeta')).toEqual([{ epg_timeshift_hours: 0 }]);

    // Duplicates, and members of missing groups or channels, are gone.
    expect(file.run('SELECT id FROM custom_group_channels ORDER BY id')).toEqual([{ id: 1 }, { id: 5 }]);
    expect(file.run('SELECT stream_id FROM failover_group_members')).toEqual([{ stream_id: 's1_10' }]);
    expect(file.run('SELECT id, stream_id FROM playlist_individual_channels')).toEqual([
      { id: 1, stream_id: 's1_10' },
    ]);
    expect(foreignKeys(file, 'playlist_individual_channels')).toEqual([]);
    expect(file.run('SELECT category_id FROM playlist_category_links')).toEqual([{ category_id: 's1_2' }]);

    expect(file.run('SELECT id, channel_id, stream_url FROM dvr_schedules')).toEqual([
      { id: 1, channel_id: 's1_10', stream_url: null },
    ]);
    expect(file.run('SELECT schedule_id, file_path, auto_delete_policy FROM dvr_recordings')).toEqual([
      { schedule_id: 1, file_path: '/recordings/news.ts', auto_delete_policy: 'space_needed' },
    ]);

    // The links of the source without any are filled from the channel lists;
    // the channel whose list is not JSON gets none and stops nothing.
    expect(file.run('SELECT stream_id, category_id FROM channel_categories ORDER BY 1, 2')).toEqual([
      { stream_id: 's1_10', category_id: 's1_1' },
      { stream_id: 's1_10', category_id: 's1_2' },
      { stream_id: 's1_11', category_id: 's1_2' },
    ]);
    expect(file.run("SELECT start FROM programs_effective WHERE id = 'p1'")).toEqual([
      { start: '2024-05-01T07:00:00Z' },
    ]);

    const before = dumpFile(file);
    await openLibrary({ file });
    expect(dumpFile(file)).toEqual(before);
  });

  it('brings a version-16 file with native DVR tables to the current layout', async () => {
    const { file } = await openLibrary({ script: fixture('v16.sql') });
    expectCurrentLayout(file);

    expect(file.run('SELECT id, program_title, stream_url FROM dvr_schedules')).toEqual([
      { id: 7, program_title: 'Evening News', stream_url: null },
    ]);
    expect(
      file.run(
        'SELECT schedule_id, size_bytes, progress_seconds, stop_reason, thumbnail_path, duration_sec FROM dvr_recordings',
      ),
    ).toEqual([
      {
        schedule_id: 7,
        size_bytes: 1048576,
        progress_seconds: 120,
        stop_reason: 'completed',
        thumbnail_path: '/recordings/evening.jpg',
        duration_sec: null,
      },
    ]);
    expect(file.run('SELECT stream_id, parent_category_id FROM playlist_individual_channels')).toEqual([
      { stream_id: 's1_10', parent_category_id: 's1_1' },
    ]);
    expect(foreignKeys(file, 'playlist_individual_channels')).toEqual([]);
    expect(file.run('SELECT stream_id, tv_archive FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 's1_10', tv_archive: 1 },
      { stream_id: 'st_5', tv_archive: 0 },
    ]);
    expect(file.run('SELECT COUNT(*) AS n FROM vod_history')).toEqual([{ n: 0 }]);
    expect(tableColumns(file, 'channelMetadata').slice(-3)).toEqual([
      'video_bitrate_kbps',
      'audio_bitrate_kbps',
      'bitrate_kbps',
    ]);
    // The source that already had a link is left alone; the other is filled.
    expect(file.run('SELECT stream_id, category_id FROM channel_categories ORDER BY 1')).toEqual([
      { stream_id: 's1_10', category_id: 's1_1' },
      { stream_id: 'st_5', category_id: 'st_1' },
    ]);

    const before = dumpFile(file);
    await openLibrary({ file });
    expect(dumpFile(file)).toEqual(before);
  });

  it('leaves a table as it was when its rebuild cannot copy the rows', async () => {
    // Two members of one channel: the rebuilt layout allows only one.
    const script = `${fixture('v16.sql')}
      DROP TABLE failover_group_members;
      CREATE TABLE failover_group_members (id INTEGER PRIMARY KEY AUTOINCREMENT, group_id TEXT NOT NULL,
        stream_id TEXT NOT NULL, priority INTEGER NOT NULL DEFAULT 0);
      INSERT INTO failover_groups VALUES ('f1', 'A', 1), ('f2', 'B', 1);
      INSERT INTO failover_group_members (group_id, stream_id) VALUES ('f1', 's1_10'), ('f2', 's1_10');`;
    const { file } = await openLibrary({ script });
    expect(file.run('SELECT group_id FROM failover_group_members ORDER BY id')).toEqual([
      { group_id: 'f1' },
      { group_id: 'f2' },
    ]);
    expect(file.run("SELECT name FROM sqlite_master WHERE substr(name, 1, 9) = '_rebuild_'")).toEqual([]);
    // The other rebuilds of the same step still happened.
    expect(foreignKeys(file, 'dvr_schedules')).toEqual([]);
  });

  it('rebuilds DVR tables that a native start created with foreign keys, at any version', async () => {
    const file = await SqlJsFile.create(`
      CREATE TABLE dvr_schedules (id INTEGER PRIMARY KEY AUTOINCREMENT, source_id TEXT NOT NULL,
        channel_id TEXT NOT NULL, channel_name TEXT NOT NULL, program_title TEXT NOT NULL,
        scheduled_start INTEGER NOT NULL, scheduled_end INTEGER NOT NULL, created_at INTEGER NOT NULL,
        stream_url TEXT,
        FOREIGN KEY (source_id) REFERENCES sourcesMeta(source_id),
        FOREIGN KEY (channel_id) REFERENCES channels(stream_id));
      INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start,
        scheduled_end, created_at, stream_url) VALUES ('s', 'c', 'C', 'P', 10, 20, 5, 'http://x.invalid/1');
      PRAGMA user_version = 29;`);
    await openLibrary({ file });
    expect(foreignKeys(file, 'dvr_schedules')).toEqual([]);
    expect(tableColumns(file, 'dvr_schedules')).toEqual(DVR_TABLES.dvr_schedules.columns.map(([n]) => n));
    expect(file.run('SELECT status, start_padding_sec, stream_url FROM dvr_schedules')).toEqual([
      { status: 'scheduled', start_padding_sec: 60, stream_url: 'http://x.invalid/1' },
    ]);
  });

  it('drops a leftover of an old rebuild only once none of its rows is missing from its table', async () => {
    const { file } = await openLibrary();
    file.exec(`
      INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, created_at)
        VALUES (1, '/r/a.ts', 'a.ts', 'C', 'A', 1);
      CREATE TABLE _old_dvr_recordings_v17 AS SELECT id, file_path, filename, channel_name, program_title,
        created_at, duration_sec FROM dvr_recordings;
      INSERT INTO _old_dvr_recordings_v17 VALUES (2, '/r/b.ts', 'b.ts', 'C', 'B', 2, 60);
      INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, added_at)
        VALUES (1, 'p', 's', 'new', 1);
      CREATE TABLE old_playlist_category_links (id INTEGER, playlist_id TEXT, source_id TEXT,
        category_id TEXT, added_at INTEGER);
      INSERT INTO old_playlist_category_links VALUES (1, 'p', 's', 'old', 1);`);
    await openLibrary({ file });
    expect(file.run('SELECT id, file_path, duration_sec FROM dvr_recordings ORDER BY id')).toEqual([
      { id: 1, file_path: '/r/a.ts', duration_sec: null },
      { id: 2, file_path: '/r/b.ts', duration_sec: 60 },
    ]);
    expect(file.run("SELECT name FROM sqlite_master WHERE name = '_old_dvr_recordings_v17'")).toEqual([]);
    // Its id is taken by another row: kept for later rather than lost.
    expect(file.run('SELECT category_id FROM old_playlist_category_links')).toEqual([{ category_id: 'old' }]);
  });
});

describe('guide views', () => {
  async function guide(setup) {
    const { file } = await openLibrary();
    file.exec(setup);
    return file;
  }

  it.each([
    ['no shift leaves odd text as it is', 0, null, '20240501180000 +0000', '20240501180000 +0000'],
    ['1.5 h and -0.5 h move exactly an hour', 1.5, -0.5, '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z'],
    ['0.01 h moves nothing but re-renders', 0.01, null, '2024-05-01 18:00:00', '2024-05-01T18:00:00Z'],
    ['-0.75 h moves 45 minutes back', -0.75, 0, '2024-05-01T18:00:00Z', '2024-05-01T17:15:00Z'],
  ])('programs_effective: %s', async (_, sourceShift, channelShift, stored, shown) => {
    const file = await guide(`
      INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s', ${sourceShift});
      INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES ('c', ${channelShift ?? 'NULL'});
      INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES ('p', 'c', 'T', '${stored}', '${stored}', 's');`);
    expect(file.run('SELECT start, "end", raw_start, source_id, is_custom FROM programs_effective')).toEqual([
      { start: shown, end: shown, raw_start: stored, source_id: 's', is_custom: 0 },
    ]);
  });

  it('programs_effective applies edits unshifted, hides deleted ones and lists custom programmes', async () => {
    const file = await guide(`
      INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s', 2);
      INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
        ('edited', 'c', 'Old', '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z', 's'),
        ('hidden', 'c', 'Gone', '2024-05-01T19:00:00Z', '2024-05-01T20:00:00Z', 's');
      INSERT INTO epg_program_overrides (id, stream_id, title, start, is_deleted, is_custom) VALUES
        ('edited', 'c', 'New', '2024-05-01T18:30:00Z', 0, 0),
        ('hidden', 'c', NULL, NULL, 1, 0),
        ('mine', 'c', 'Mine', '2024-05-02T10:00:00Z', 0, 1);`);
    expect(
      file.run('SELECT id, title, start, "end", raw_start, source_id, is_custom FROM programs_effective ORDER BY id'),
    ).toEqual([
      {
        id: 'edited',
        title: 'New',
        start: '2024-05-01T18:30:00Z',
        end: '2024-05-01T21:00:00Z',
        raw_start: '2024-05-01T18:00:00Z',
        source_id: 's',
        is_custom: 0,
      },
      { id: 'mine', title: 'Mine', start: '2024-05-02T10:00:00Z', end: null, raw_start: null, source_id: '', is_custom: 1 },
    ]);
  });

  it('channels_effective takes the override logo and guide id only where they are set', async () => {
    const file = await guide(`
      INSERT INTO channels (stream_id, stream_icon, epg_channel_id) VALUES ('a', 'a.png', 'a.tv'), ('b', 'b.png', 'b.tv');
      INSERT INTO epg_channel_overrides (stream_id, stream_icon, epg_channel_id, logo_background) VALUES
        ('a', NULL, 'other.tv', '#000'), ('b', 'mine.png', NULL, NULL);`);
    expect(
      file.run('SELECT stream_id, stream_icon, epg_channel_id, logo_background FROM channels_effective ORDER BY 1'),
    ).toEqual([
      { stream_id: 'a', stream_icon: 'a.png', epg_channel_id: 'other.tv', logo_background: '#000' },
      { stream_id: 'b', stream_icon: 'mine.png', epg_channel_id: 'b.tv', logo_background: null },
    ]);
  });
});
