import { beforeEach, describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { searchChannels, searchPrograms } from './librarySearch.js';
import { buildLikeCondition, matchesSearch, searchTermVariants } from './search.js';
import { resolveSearchScope } from './searchScope.js';

describe('folding and transliteration', () => {
  it.each([
    ['Первый канал', 'pervyi', true],
    ['Первый канал', 'pervyy', false],
    ['Rossiya 1', 'россия', true],
    ['Россия 1', 'rossiya', true],
    ['Café Noir', 'cafe', true],
    ['Café Noir', 'noir cafe', true],
    ['Café Noir', 'cafe blanc', false],
    ['', 'x', false],
    ['Anything', '  ', true],
  ])('%s against %s is %s', (text, query, expected) => {
    expect(matchesSearch(text, query)).toBe(expected);
  });

  it('lists the spellings of a word in order, each once', () => {
    expect(searchTermVariants('tv')).toEqual(['tv', 'TV', 'Tv', 'тв', 'Тв', 'ТВ']);
    expect(searchTermVariants('Ёлка')).toEqual(['Ёлка', 'ёлка', 'ЁЛКА', 'елка', 'Елка', 'ЕЛКА', 'elka', 'Elka', 'ELKA']);
    expect(searchTermVariants('  ')).toEqual([]);
  });

  it('builds one OR group per word, joined by AND, with unescaped wildcards', () => {
    expect(buildLikeCondition('c.name', '  ')).toEqual({ sql: '', params: [] });
    const { sql, params } = buildLikeCondition('c.name', 'tv 5%');
    expect(sql).toBe(`(${Array(6).fill('c.name LIKE ?').join(' OR ')}) AND (c.name LIKE ?)`);
    expect(params).toEqual(['%tv%', '%TV%', '%Tv%', '%тв%', '%Тв%', '%ТВ%', '%5%%']);
  });
});

describe('library search', () => {
let db;
const enabled = new Set(['s1', 's2']);
const NOW = Date.UTC(2024, 4, 1, 18);
const iso = (hours) => new Date(NOW + hours * 3_600_000).toISOString();

async function insert(table, row) {
  const columns = Object.keys(row);
  await db.execute(`INSERT INTO ${table} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    columns.map((c) => row[c]));
}

beforeEach(async () => {
  ({ db } = await openLibrary());
  await insert('categories', { category_id: 'news', source_id: 's1', category_name: 'News', enabled: 1 });
  await insert('categories', { category_id: 'off', source_id: 's1', category_name: 'Off', enabled: 0 });
  await insert('categories', { category_id: 'sport', source_id: 's2', category_name: 'Sport', enabled: 1 });
  const channels = [
    ['a', 's1', '["news"]', 'Первый канал'],
    ['b', 's1', '["off"]', 'Первый HD'],
    ['c', 's1', 'not json', 'Pervyy broken'],
    ['d', 's2', '["sport"]', 'Pervyy Sport'],
    ['e', 's3', '["news"]', 'Pervyy elsewhere'],
    ['f', 's2', '["sport"]', 'Kids only'],
  ];
  for (const [id, source, categories, name] of channels) {
    await insert('channels', { stream_id: id, source_id: source, category_ids: categories, name, enabled: 1 });
  }
  await insert('custom_playlists', { playlist_id: 'pl', name: 'Mine', display_order: 0, created_at: 0 });
  await insert('playlist_category_links', { id: 12, playlist_id: 'pl', source_id: 'custom', category_id: 'custom:fav', custom_name: 'Fav', added_at: 0 });
  await insert('playlist_individual_channels', { playlist_id: 'pl', stream_id: 'f', parent_category_id: 'link:12', display_order: 0, added_at: 0 });
});

const ids = (rows) => rows.map((row) => row.stream_id).sort();
const channelSearch = (text, extra = {}) => searchChannels({ text, enabledSourceIds: enabled, query: db.query.bind(db), ...extra });

describe('resolveSearchScope', () => {
  it('takes only the individual channels of a link to a custom category', async () => {
    expect(await resolveSearchScope(['link:12', 'link:x'], [], db.query.bind(db))).toEqual({
      isCategoryFiltered: true, nativeCategoryIds: [], explicitStreamIds: ['f'], extraRealSourceIds: [],
    });
  });

  it('brings the category and source of a native link in', async () => {
    await insert('playlist_category_links', { id: 13, playlist_id: 'pl', source_id: 's2', category_id: 'sport', added_at: 0 });
    const scope = await resolveSearchScope(undefined, ['playlist:pl'], db.query.bind(db));
    expect(scope).toMatchObject({ isCategoryFiltered: true, nativeCategoryIds: ['sport'], extraRealSourceIds: ['s2'] });
    expect(scope.explicitStreamIds).toEqual(['f']);
  });
});

describe('channel search', () => {
  it('finds both spellings in enabled categories, past a broken category list', async () => {
    expect(ids(await channelSearch('первый'))).toEqual(['a', 'd']);
  });

  it('gives nothing for one character or without enabled sources', async () => {
    expect(await channelSearch('p')).toEqual([]);
    expect(await channelSearch('первый', { enabledSourceIds: new Set() })).toEqual([]);
  });

  it('narrows to a chosen category or link and sorts by name when asked', async () => {
    expect(ids(await channelSearch('первый', { categoryIds: ['sport'] }))).toEqual(['d']);
    expect(ids(await channelSearch('kids', { categoryIds: ['link:12'] }))).toEqual(['f']);
    const sorted = await channelSearch('первый', { sortOrder: 'alphabetical', sourceIds: ['s1', 's2'] });
    expect(sorted.map((row) => row.name)).toEqual(['Pervyy broken', 'Pervyy Sport', 'Первый HD', 'Первый канал']);
  });

  it('brings the logo overrides with the rows in one statement', async () => {
    await insert('epg_channel_overrides', { stream_id: 'a', stream_icon: 'http://127.0.0.1:9/a.png', logo_background: '#101010' });
    const statements = [];
    const query = (sql, params) => { statements.push(sql); return db.query(sql, params); };
    const rows = await channelSearch('первый', { query });
    expect(rows.map((row) => [row.stream_id, row.stream_icon ?? null, row.logo_background ?? null]).sort()).toEqual([
      ['a', 'http://127.0.0.1:9/a.png', '#101010'], ['d', null, null],
    ]);
    expect(Object.keys(rows[0]).filter((key) => key.startsWith('override'))).toEqual([]);
    expect(statements.filter((sql) => sql.includes('epg_channel_overrides'))).toHaveLength(1);
  });

  it('matches source names and tells where a channel lives', async () => {
    const sourceNames = new Map([['s1', 'Home'], ['s2', 'Sportsbox']]);
    const rows = await channelSearch('sportsbox', { includeSourceNames: true, sourceNames });
    expect(rows.map((row) => [row.stream_id, row.source_category_display])).toEqual([
      ['d', 'Sportsbox → Sport'], ['f', 'Sportsbox → Sport'],
    ]);
  });
});

describe('programme search', () => {
  beforeEach(async () => {
    const programs = [
      ['a_1', 'a', 'Novosti', null, -2, -1],
      ['a_2', 'a', 'Новости дня', null, -1, 0],
      ['a_3', 'a', 'Новости вечера', null, 0, 1],
      ['a_4', 'a', 'Film', 'Новости кино', 1, 2],
      ['c_1', 'c', 'Novosti broken', null, 0, 1],
      ['d_1', 'd', 'Sport novosti', null, 0, 2],
    ];
    for (const [id, stream, title, subtitle, from, to] of programs) {
      await insert('programs', { id, stream_id: stream, title, subtitle, start: iso(from), end: iso(to), source_id: stream === 'd' ? 's2' : 's1' });
    }
  });

  const programSearch = (text, extra = {}) => searchPrograms({
    text, enabledSourceIds: enabled, now: NOW, query: db.query.bind(db), ...extra,
  });

  it('leaves out ended programmes and finds titles and subtitles in either alphabet', async () => {
    expect((await programSearch('novosti')).map((p) => p.id).sort()).toEqual(['a_3', 'a_4', 'd_1']);
  });

  it('orders by channel name, then start, and stops at the limit', async () => {
    const rows = await programSearch('novosti', { sortOrder: 'alphabetical', limit: 2 });
    expect(rows.map((p) => [p.channel_name, p.id])).toEqual([['Pervyy Sport', 'd_1'], ['Первый канал', 'a_3']]);
  });

  it('gives nothing for one character', async () => {
    expect(await programSearch('n')).toEqual([]);
  });
});
});
