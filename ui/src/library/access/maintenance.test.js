import { describe, expect, it } from 'vitest';
import { dumpFile } from '../../test/libraryHarness.js';
import { countOf, openAccess, rows } from './testing.js';

const BACKUP = 'clear_cache_user_customizations_backup';

// Two sources with live data and one recording row that belongs to no schedule.
const LIVE = `
  INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('s1', '1'), ('s2', '1');
  INSERT INTO channels (stream_id, source_id, category_ids, name) VALUES
    ('s1_1', 's1', '["c1"]', 'One'), ('s1_2', 's1', '["c1"]', 'Two'), ('s2_1', 's2', '["d1"]', 'Other');
  INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES
    ('s1_1', 's1', 'c1'), ('s1_2', 's1', 'c1'), ('s2_1', 's2', 'd1');
  INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'News'), ('d1', 's2', 'Film');
  INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
    ('p1', 's1_1', 'News', '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z', 's1'),
    ('p2', 's2_1', 'Film', '2024-05-01T18:00:00Z', '2024-05-01T20:00:00Z', 's2');
  INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, created_at)
    VALUES (1, 's1', 's1_1', 'One', 'News', 100, 200, 1), (2, 's2', 's2_1', 'Other', 'Film', 100, 200, 1);
  INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, status, created_at) VALUES
    (1, 1, '/rec/1.ts', '1.ts', 'One', 'News', 'completed', 1),
    (2, NULL, '/rec/2.ts', '2.ts', 'One', 'Old', 'completed', 1),
    (3, 2, '/rec/3.ts', '3.ts', 'Other', 'Film', 'completed', 1);
`;

const ids = (file, sql) => rows(file, sql).map((row) => Object.values(row)[0]);

describe('removing a source', () => {
  it('deletes its live rows and recordings of its schedules, keeps a recording without schedule', async () => {
    const { access, file, events } = await openAccess();
    file.exec(LIVE);
    await access.clearSourceData('s1');

    expect(ids(file, 'SELECT id FROM dvr_recordings ORDER BY id')).toEqual([2, 3]);
    expect(ids(file, 'SELECT id FROM dvr_schedules')).toEqual([2]);
    for (const table of ['channels', 'channel_categories', 'categories', 'sourcesMeta', 'programs']) {
      expect(ids(file, `SELECT source_id FROM ${table}`), table).toEqual(['s2']);
    }
    expect(events).toEqual([
      'dvr_recordings:delete',
      'dvr_schedules:delete',
      'channels:delete',
      'categories:delete',
      'sourcesMeta:delete',
      'programs:delete',
    ]);
  });

  it('leaves every row and tells no one when its fifth statement fails', async () => {
    const { access, file, events } = await openAccess();
    file.exec(LIVE);
    file.exec(`CREATE TRIGGER keep_categories BEFORE DELETE ON categories
      BEGIN SELECT RAISE(ABORT, 'categories are locked'); END;`);
    const before = dumpFile(file);

    await expect(access.clearSourceData('s1')).rejects.toMatch(/categories are locked/);
    expect(dumpFile(file)).toEqual(before);
    expect(events).toEqual([]);
  });

  it('clears the on-demand data of a source with 40,000 series in one go', async () => {
    const { access, file, events } = await openAccess();
    file.exec(`
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
        INSERT INTO vodSeries (series_id, source_id, name) SELECT 'big_' || i, 'big', 'Series ' || i FROM n;
      INSERT INTO vodEpisodes (id, series_id, season_num, episode_num) VALUES
        ('e1', 'big_1', 1, 1), ('e2', 'big_1', 1, 2), ('e3', 'big_40000', 1, 1);
      INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('big_m', 'big', 'M'), ('keep_m', 'keep', 'K');
      INSERT INTO vodSeries (series_id, source_id, name) VALUES ('keep_s', 'keep', 'Kept');
      INSERT INTO vodEpisodes (id, series_id, season_num, episode_num) VALUES ('keep_e', 'keep_s', 1, 1);
      INSERT INTO vodCategories (category_id, source_id, name, type) VALUES ('big_c', 'big', 'C', 'movie'),
        ('keep_c', 'keep', 'K', 'series');
    `);
    expect(countOf(file, 'vodSeries')).toBe(40_001);

    await access.clearVodData('big');
    expect(ids(file, 'SELECT series_id FROM vodSeries')).toEqual(['keep_s']);
    expect(ids(file, 'SELECT id FROM vodEpisodes')).toEqual(['keep_e']);
    expect(ids(file, 'SELECT stream_id FROM vodMovies')).toEqual(['keep_m']);
    expect(ids(file, 'SELECT category_id FROM vodCategories')).toEqual(['keep_c']);
    expect(events).toEqual(['vodMovies:delete', 'vodSeries:delete', 'vodEpisodes:delete', 'vodCategories:delete']);
  }, 60_000);
});

// A library with the user's changes on it, and what a re-sync writes back.
const CUSTOMISED = `
  INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, is_favorite, alias, fav_order) VALUES
    ('s1_1', 's1', '["c1"]', 'One', 0, 0, NULL, NULL),
    ('s1_2', 's1', '["c1"]', 'Two', 1, 1, 'My Two', 3),
    ('s1_3', 's1', '["c1"]', 'Three', 1, 0, NULL, NULL);
  INSERT INTO categories (category_id, source_id, category_name, alias, filter_words) VALUES
    ('c1', 's1', 'News', 'My News', '["weather"]'),
    ('c2', 's1', 'Sport', NULL, NULL),
    ('c3', 's1', 'Gone', 'Later', NULL);
  INSERT INTO vodCategories (category_id, source_id, name, type, enabled) VALUES ('v1', 's1', 'Films', 'movie', 0);
  INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES ('p1', 's1_1', 'News', 'a', 'b', 's1');
  INSERT INTO epg_channels (id, display_name, source_id) VALUES ('one.tv', 'One', 's1');
  INSERT INTO sourcesMeta (source_id) VALUES ('s1');
  INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, created_at)
    VALUES (1, 's1', 's1_1', 'One', 'News', 100, 200, 1);
  INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, status, created_at)
    VALUES (1, 1, '/rec/1.ts', '1.ts', 'One', 'News', 'completed', 1);
`;

const RESYNC = `
  INSERT INTO channels (stream_id, source_id, category_ids, name, enabled) VALUES
    ('s1_1', 's1', '["c1"]', 'One', 1), ('s1_2', 's1', '["c1"]', 'Two', 1), ('s1_3', 's1', '["c1"]', 'Three', 1);
  INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'News'), ('c2', 's1', 'Sport');
  INSERT INTO vodCategories (category_id, source_id, name, type) VALUES ('v1', 's1', 'Films', 'movie');
`;

const backupOf = (file) => {
  const [row] = rows(file, `SELECT value FROM prefs WHERE key = '${BACKUP}'`);
  return row ? JSON.parse(row.value) : null;
};

describe('clearing the cache and restoring the customisations', () => {
  it('clears the cache but not the recordings, then re-applies what comes back and keeps the rest', async () => {
    const { access, file, events } = await openAccess();
    file.exec(CUSTOMISED);

    await access.clearAllCachedData();
    for (const table of ['channels', 'channel_categories', 'categories', 'vodCategories', 'programs', 'epg_channels', 'sourcesMeta']) {
      expect(countOf(file, table), table).toBe(0);
    }
    expect(countOf(file, 'dvr_schedules')).toBe(1);
    expect(countOf(file, 'dvr_recordings')).toBe(1);
    expect(events).toContain('channels:clear');
    expect(events).not.toContain('dvr_recordings:clear');
    expect(backupOf(file).channels.map((c) => c.stream_id).sort()).toEqual(['s1_1', 's1_2']);

    file.exec(RESYNC);
    await access.restoreUserCustomizations();
    expect(rows(file, 'SELECT stream_id, enabled, is_favorite, alias, fav_order FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 's1_1', enabled: 0, is_favorite: 0, alias: null, fav_order: null },
      { stream_id: 's1_2', enabled: 1, is_favorite: 1, alias: 'My Two', fav_order: 3 },
      { stream_id: 's1_3', enabled: 1, is_favorite: null, alias: null, fav_order: null },
    ]);
    expect(rows(file, "SELECT alias, filter_words FROM categories WHERE category_id = 'c1'")).toEqual([
      { alias: 'My News', filter_words: '["weather"]' },
    ]);
    expect(rows(file, 'SELECT enabled FROM vodCategories')).toEqual([{ enabled: 0 }]);
    // The category that is not back yet waits in the backup for a later sync.
    expect(backupOf(file)).toEqual({
      categories: [expect.objectContaining({ category_id: 'c3', alias: 'Later' })],
      channels: [],
      vodCategories: [],
    });

    file.exec("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c3', 's1', 'Gone')");
    await access.restoreUserCustomizations();
    expect(rows(file, "SELECT alias FROM categories WHERE category_id = 'c3'")).toEqual([{ alias: 'Later' }]);
    expect(backupOf(file)).toBeNull();
  });

  it('clears nothing when the backup cannot be written', async () => {
    const { access, file, events } = await openAccess();
    file.exec(CUSTOMISED);
    file.exec(`CREATE TRIGGER no_backup BEFORE INSERT ON prefs
      BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;`);

    await expect(access.clearAllCachedData()).rejects.toMatch(/disk is full/);
    expect(countOf(file, 'channels')).toBe(3);
    expect(countOf(file, 'programs')).toBe(1);
    expect(events).toEqual([]);
  });

  it('keeps entries of an earlier backup when the cache is cleared again before the re-sync', async () => {
    const { access, file } = await openAccess();
    file.exec(CUSTOMISED);
    await access.clearAllCachedData();
    await access.clearAllCachedData();

    file.exec(RESYNC);
    await access.restoreUserCustomizations();
    expect(rows(file, "SELECT enabled FROM channels WHERE stream_id = 's1_1'")).toEqual([{ enabled: 0 }]);
    expect(rows(file, "SELECT alias FROM categories WHERE category_id = 'c1'")).toEqual([{ alias: 'My News' }]);
  });

  it('writes restored channels with one statement, not one per row or chunk', async () => {
    const { access, file } = await openAccess();
    const entries = Array.from({ length: 200 }, (_, i) => ({
      stream_id: `ch${i}`,
      enabled: false,
      is_favorite: i % 2 === 0,
      alias: i % 2 === 0 ? `A${i}` : null,
      fav_order: i % 3 === 0 ? i : null,
      display_order: i,
    }));
    file.exec(
      'INSERT INTO channels (stream_id, source_id, name, alias) VALUES ' +
        entries.map((e) => `('${e.stream_id}', 's1', 'n', 'since the sync')`).join(','),
    );
    file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', [BACKUP, JSON.stringify({ channels: entries })]);
    file.statements.length = 0;

    await access.restoreUserCustomizations();
    expect(file.statements.filter((sql) => sql.startsWith('UPDATE channels'))).toHaveLength(1);
    expect(rows(file, "SELECT * FROM channels WHERE stream_id IN ('ch150', 'ch151') ORDER BY stream_id")).toEqual([
      expect.objectContaining({ enabled: 0, is_favorite: 1, alias: 'A150', fav_order: 150, display_order: 150 }),
      expect.objectContaining({ enabled: 0, is_favorite: 0, alias: 'since the sync', fav_order: null, display_order: 151 }),
    ]);
    expect(backupOf(file)).toBeNull();
  });

  it('fails, changing nothing, on a backup that is not JSON', async () => {
    const { access, file } = await openAccess();
    file.exec(RESYNC);
    file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', [BACKUP, '{"channels": [']);

    await access.restoreUserCustomizations();
    expect(rows(file, 'SELECT stream_id FROM channels WHERE enabled = 0')).toEqual([]);
    expect(rows(file, `SELECT value FROM prefs WHERE key = '${BACKUP}'`)).toEqual([{ value: '{"channels": [' }]);
  });
});
