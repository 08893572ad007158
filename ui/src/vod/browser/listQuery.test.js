import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { loadVodList } from './listQuery.js';

function seed(file) {
  file.exec(`
    INSERT INTO vodCategories (category_id, source_id, name, type, enabled) VALUES
      ('a_vod_1', 'a', 'Movies-Action', 'movie', 1),
      ('a_vod_2', 'a', 'Drama', 'movie', 0),
      ('a_vod_1x', 'a', 'Other', 'movie', 1),
      ('b_vod_1', 'b', 'Kids', 'movie', 1),
      ('a_series_5', 'a', 'Series-Crime', 'series', 1),
      ('a_series_6', 'a', 'Off', 'series', 0);
    INSERT INTO vodMovies (stream_id, source_id, name, title, category_ids, added) VALUES
      ('m1', 'a', 'Heat', NULL, '["a_vod_1"]', '2024-01-03'),
      ('m2', 'a', 'Loose', NULL, '[]', '2024-01-02'),
      ('m3', 'a', 'Hidden', NULL, '["a_vod_2"]', '2024-01-01'),
      ('m4', 'b', 'Cartoon', NULL, '["b_vod_1"]', '2024-01-04'),
      ('m5', 'a', 'Broken', NULL, 'not json', '2024-01-05'),
      ('m6', 'a', 'Both', NULL, '["a_vod_2","a_vod_1"]', '2024-01-06'),
      ('m7', 'a', 'Lookalike', NULL, '["aXvod_1"]', '2024-01-07'),
      ('m8', 'a', 'Бригада', NULL, '["a_vod_1"]', '2024-01-08'),
      ('m9', 'a', 'Kino', NULL, '["a_vod_1"]', '2024-01-09');
    INSERT INTO vodSeries (series_id, source_id, name, category_ids, category_id, _stalker_category) VALUES
      ('s1', 'a', 'Portal show', NULL, NULL, 'a_series_5'),
      ('s2', 'a', 'Switched off', NULL, NULL, 'a_series_6'),
      ('s3', 'b', 'Nowhere', '[]', NULL, NULL),
      ('s4', 'a', 'Own category', NULL, 'a_series_5', NULL),
      ('s5', 'a', 'Listed', '["a_series_5"]', NULL, NULL);
  `);
}

async function list(options) {
  const { db, file } = await openLibrary();
  seed(file);
  const rows = await loadVodList(db, { enabledSources: new Set(['a', 'b']), ...options });
  return rows.map((row) => row.stream_id ?? row.series_id);
}

describe('the browse list', () => {
  it.each([
    ['all movies: "[]" and unreadable lists, enabled categories only', { type: 'movie' }, ['m9', 'm8', 'm6', 'm5', 'm4', 'm1', 'm2']],
    ['one category: no "[]" movie, and "_" of the id is no wildcard', { type: 'movie', categoryId: 'a_vod_1' }, ['m9', 'm8', 'm6', 'm1']],
    ['a disabled source', { type: 'movie', enabledSources: new Set(['a']) }, ['m9', 'm8', 'm6', 'm5', 'm1', 'm2']],
    ['the source list not known yet', { type: 'movie', enabledSources: null }, ['m9', 'm8', 'm6', 'm5', 'm4', 'm1', 'm2']],
    ['series by their portal, own or listed category; with none at all', { type: 'series', sort: 'name' }, ['s5', 's3', 's4', 's1']],
    ['one series category', { type: 'series', sort: 'name', categoryId: 'a_series_5' }, ['s5', 's4', 's1']],
  ])('%s', async (_, options, expected) => {
    expect(await list({ sort: 'added', ...options })).toEqual(expected);
  });

  it.each([
    ['Latin finds Cyrillic', 'brigada', ['m8']],
    ['Cyrillic finds Latin', 'кино', ['m9']],
    ['Cyrillic as typed', 'бриг', ['m8']],
    ['every word must match', 'heat zzz', []],
    ['a literal percent sign', '%', []],
  ])('search: %s', async (_, search, expected) => {
    expect(await list({ type: 'movie', search })).toEqual(expected);
  });
});
