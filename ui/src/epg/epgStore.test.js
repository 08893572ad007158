import { beforeEach, describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';
import { createEpgStore } from './epgStore.js';

const NOW = Date.UTC(2024, 4, 1, 18);
const CACHE_SCRIPT = `
CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT);
CREATE TABLE programs (id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, subtitle TEXT, description TEXT, start TEXT, "end" TEXT);
INSERT INTO epg_channels VALUES ('bbc.uk', 'BBC One', 'http://logo/bbc.png'), ('sale', '50% Off TV', NULL);
INSERT INTO programs VALUES
  ('bbc.uk_2024-05-01T20:00:00+02:00', 'bbc.uk', 'News', NULL, 'Desc', '2024-05-01T20:00:00+02:00', '2024-05-01T21:00:00+02:00'),
  ('bbc.uk_2024-05-01T21:00:00+02:00', 'bbc.uk', 'Film', 'Part 1', NULL, '2024-05-01T21:00:00+0200', '2024-05-01T23:30:00Z'),
  ('bbc.uk_broken', 'bbc.uk', 'Broken', NULL, NULL, '20240501', '2024-05-01T23:00:00Z');
`;

let db;
let file;
let store;
let cache;
let opened;

async function insert(table, row) {
  const columns = Object.keys(row);
  await db.execute(`INSERT INTO ${table} (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    columns.map((c) => row[c]));
}
const rowsOf = (sql) => file.run(sql);
const program = (id, stream, start, extra = {}) => insert('programs', {
  id, stream_id: stream, title: id, start, end: start.replace('T18', 'T19'), source_id: 's1', ...extra,
});

beforeEach(async () => {
  ({ db, file } = await openLibrary());
  opened = [];
  cache = await SqlJsFile.create(CACHE_SCRIPT);
  const links = [{ id: 'L1', name: 'World', saveEntireEpg: true, sourceIds: ['s1'] }, { id: 'L2', saveEntireEpg: false }];
  store = createEpgStore({
    db,
    now: () => NOW,
    globalEpgLinks: () => links,
    openSql: async (connection) => {
      opened.push(connection);
      if (connection !== 'sqlite:epg_cache_L1.db') throw new Error(`no file ${connection}`);
      return cache.connect();
    },
  });
  for (const [id, source, epg, name] of [['a', 's1', 'bbc.uk', 'BBC One'], ['b', 's1', null, 'Film 24'], ['c', 's1', 'bbc.uk', 'BBC One HD']]) {
    await insert('channels', { stream_id: id, source_id: source, epg_channel_id: epg, name, category_ids: '[]' });
  }
});

describe('guide channel search', () => {
  it('takes "%" literally and finds the cache file\'s channels', async () => {
    await insert('epg_channels', { id: 'x', display_name: '500 Off', source_id: 's1' });
    const found = await store.searchEpgChannels('50%', 's1', 50, 'epg');
    expect(found.map((row) => [row.display_name, row.source_id])).toEqual([['50% Off TV', 'global_epg_L1']]);
  });

  it('takes a logo from the library first, then from cache files of links that keep one', async () => {
    expect(await store.lookupEpgLogo('bbc.uk')).toBe('http://logo/bbc.png');
    await insert('epg_channels', { id: 'bbc.uk', display_name: 'BBC One', icon_url: 'http://own/bbc.png', source_id: 's1' });
    expect(await store.lookupEpgLogo('bbc.uk')).toBe('http://own/bbc.png');
    expect(await store.lookupEpgLogo('sale')).toBe('');
    expect(opened.every((connection) => connection === 'sqlite:epg_cache_L1.db')).toBe(true);
  });

  it('lists library channels grouped by guide id', async () => {
    const rows = await store.loadEpgCandidates('s1', 'm3u');
    expect(rows.map((row) => [row.id, row.stream_id]).sort()).toEqual([['Film 24', 'b'], ['bbc.uk', 'a']]);
  });
});

describe('override rows', () => {
  it('keeps fields not given and clears fields given without a value', async () => {
    await store.saveChannelOverride({ stream_id: 'a', epg_channel_id: 'x', stream_icon: 'i', epg_source_id: 's9' });
    await store.saveChannelOverride({ stream_id: 'a', epg_source_id: undefined, timeshift_hours: 1.5 });
    expect(await store.getChannelOverride('a')).toMatchObject({
      epg_channel_id: 'x', stream_icon: 'i', epg_source_id: null, timeshift_hours: 1.5,
    });
  });

  it('deletes a logo row that is left with nothing and keeps one that holds more', async () => {
    await insert('epg_channel_overrides', { stream_id: 'a', logo_background: 'dark' });
    await insert('epg_channel_overrides', { stream_id: 'b', logo_background: 'dark', epg_channel_id: 'y' });
    await store.saveLogoOverrides([{ streamId: 'a', logoBackground: 'auto' }, { streamId: 'b', logoBackground: 'auto' },
      { streamId: 'c', logoPadding: 'none' }]);
    expect(rowsOf('SELECT stream_id, logo_background, logo_padding, epg_channel_id FROM epg_channel_overrides ORDER BY stream_id'))
      .toEqual([
        { stream_id: 'b', logo_background: null, logo_padding: null, epg_channel_id: 'y' },
        { stream_id: 'c', logo_background: null, logo_padding: 'none', epg_channel_id: null },
      ]);
  });

  it('keeps a guide mapping written on another connection between the logo save\'s read and write', async () => {
    await insert('epg_channel_overrides', { stream_id: 'a', logo_background: 'dark', timeshift_hours: 2 });
    const other = file.connect();
    let edit = null;
    const racing = createEpgStore({
      db: {
        execute: (sql, values) => db.execute(sql, values),
        transaction: (...args) => db.transaction(...args),
        epgChannelOverrides: db.epgChannelOverrides,
        async query(sql, values) {
          const rows = await db.query(sql, values);
          if (!edit && sql.includes('FROM epg_channel_overrides')) {
            edit = other.execute("UPDATE epg_channel_overrides SET epg_channel_id = 'bbc.uk' WHERE stream_id = 'a'");
            // The edit lands now unless a held write lock makes it wait.
            await Promise.race([edit, new Promise((resolve) => { setTimeout(resolve, 0); })]);
          }
          return rows;
        },
      },
      now: () => NOW,
      globalEpgLinks: () => [],
    });
    await racing.saveLogoOverrides([{ streamId: 'a', logoPadding: 'none' }]);
    await edit;
    expect(rowsOf("SELECT epg_channel_id, logo_background, logo_padding, timeshift_hours FROM epg_channel_overrides WHERE stream_id = 'a'"))
      .toEqual([{ epg_channel_id: 'bbc.uk', logo_background: 'dark', logo_padding: 'none', timeshift_hours: 2 }]);
  });

  it('releases pins by stream, source and feed', async () => {
    for (const id of ['a', 'b', 'c']) await insert('epg_channel_overrides', { stream_id: id, epg_source_id: id === 'c' ? 's2' : 'global_epg_L1' });
    expect(await store.countSourceFeedPins('s1')).toBe(3);
    expect(await store.releaseFeedPin('a')).toBe(true);
    expect(await store.releaseFeedPin('a')).toBe(false);
    expect(await store.releaseFeedPinsOfFeed('global_epg_L1', ['s9'])).toBe(0);
    expect(await store.releaseFeedPinsOfFeed(' global_epg_L1 ', ['s1'])).toBe(1);
    expect(await store.releaseSourceFeedPins('s1')).toBe(1);
    expect(await store.countSourceFeedPins('s1')).toBe(0);
  });
});

describe('programmes of a stream', () => {
  it('applies edits and shifts and adds custom programmes within the window', async () => {
    await program('a_1', 'a', '2024-05-01T18:00:00.000Z');
    await program('a_2', 'a', '2024-05-01T18:30:00.000Z');
    await program('a_old', 'a', '2024-04-20T18:00:00.000Z');
    await insert('epg_channel_overrides', { stream_id: 'a', timeshift_hours: 1 });
    await store.saveProgramOverride({ id: 'a_2', stream_id: 'a', title: 'Edited', is_deleted: 1 });
    await store.saveProgramOverride({ id: 'custom_1', stream_id: 'a', title: 'Mine', start: '2024-05-01T17:00:00.000Z', end: '2024-05-01T17:30:00.000Z', is_custom: 1 });
    const list = await store.loadChannelPrograms('a');
    expect(list.map((p) => [p.id, p.title, p.start, p.has_override, p.is_deleted, p.is_custom])).toEqual([
      ['custom_1', 'Mine', '2024-05-01T17:00:00.000Z', true, false, true],
      ['a_1', 'a_1', '2024-05-01T19:00:00Z', false, false, false],
      ['a_2', 'Edited', '2024-05-01T19:30:00Z', true, true, false],
    ]);
    await store.restoreProgram('a_2');
    await store.deleteProgramOverride('custom_1');
    expect(rowsOf('SELECT id, is_deleted FROM epg_program_overrides')).toEqual([{ id: 'a_2', is_deleted: 0 }]);
  });
});

describe('applying a guide channel', () => {
  it('copies a cache file\'s programmes in UTC, with ids from the converted start, skipping unreadable times', async () => {
    await program('b_old', 'b', '2024-05-01T18:00:00.000Z');
    expect(await store.applyGuideToChannel('b', 'bbc.uk', 'global_epg_L1')).toBe(2);
    expect(rowsOf('SELECT id, title, start, "end", source_id FROM programs WHERE stream_id = \'b\' ORDER BY start')).toEqual([
      { id: 'b_2024-05-01T18:00:00.000Z', title: 'News', start: '2024-05-01T18:00:00.000Z', end: '2024-05-01T19:00:00.000Z', source_id: 's1' },
      { id: 'b_2024-05-01T19:00:00.000Z', title: 'Film', start: '2024-05-01T19:00:00.000Z', end: '2024-05-01T23:30:00.000Z', source_id: 's1' },
    ]);
  });

  it('copies from the library channel that carries the id, or changes nothing when none does', async () => {
    await program('a_1', 'a', '2024-05-01T18:00:00.000Z');
    await program('b_1', 'b', '2024-05-01T18:00:00.000Z');
    expect(await store.applyGuideToChannel('b', 'bbc.uk')).toBe(1);
    expect(rowsOf("SELECT id FROM programs WHERE stream_id = 'b'")).toEqual([{ id: 'b_2024-05-01T18:00:00.000Z' }]);
    expect(await store.applyGuideToChannel('b', 'nobody.carries')).toBe(1);
  });

  it('keeps the old programmes when the copy fails', async () => {
    await program('a_1', 'a', '2024-05-01T18:00:00.000Z');
    await program('b_1', 'b', '2024-05-01T18:00:00.000Z');
    file.exec("CREATE TRIGGER refuse BEFORE INSERT ON programs WHEN NEW.stream_id = 'b' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    await expect(store.applyGuideToChannel('b', 'bbc.uk')).rejects.toMatch('disk full');
    await expect(store.applyGuideToChannel('b', 'bbc.uk', 'global_epg_L1')).rejects.toMatch('disk full');
    expect(rowsOf("SELECT id FROM programs WHERE stream_id = 'b'")).toEqual([{ id: 'b_1' }]);
  });
});

describe('undo and reset', () => {
  it('undoes a match unless the user picked another guide channel since', async () => {
    await insert('epg_channel_overrides', { stream_id: 'b', epg_channel_id: 'other' });
    await program('b_1', 'b', '2024-05-01T18:00:00.000Z');
    expect(await store.unmatchChannel('b', 'bbc.uk', {})).toBe('modified');
    expect(rowsOf("SELECT COUNT(*) AS n FROM programs WHERE stream_id = 'b'")).toEqual([{ n: 1 }]);
    expect(await store.unmatchChannel('b', 'other', { streamIcon: 'old.png' })).toBe('unmatched');
    expect(await store.getChannelOverride('b')).toMatchObject({ epg_channel_id: null, stream_icon: 'old.png' });
    expect(rowsOf("SELECT COUNT(*) AS n FROM programs WHERE stream_id = 'b'")).toEqual([{ n: 0 }]);
    expect(await store.undoMatches([{ streamId: 'b', epgChannelId: 'other' }, { streamId: 'c', epgChannelId: 'x' }]))
      .toEqual({ undoneStreamIds: ['b', 'c'], modifiedStreamIds: [] });
  });

  it.each([
    ['copies its own guide id from another channel', 'c', { epg_channel_id: 'elsewhere' }, ['c_2024-05-01T18:00:00.000Z']],
    ['drops programmes an override had mapped in', 'b', { epg_channel_id: 'bbc.uk' }, []],
    ['drops programmes of a feed pinned elsewhere', 'b', { epg_source_id: 's2' }, []],
    ['keeps programmes when only the logo was changed', 'b', { stream_icon: 'x.png' }, ['b_1']],
  ])('reset %s', async (_, stream, override, expected) => {
    await program('a_1', 'a', '2024-05-01T18:00:00.000Z');
    await program(`${stream}_1`, stream, '2024-05-01T18:00:00.000Z');
    if (stream === 'b') await db.execute("UPDATE channels SET epg_channel_id = 'film.24' WHERE stream_id = 'b'");
    await insert('epg_channel_overrides', { stream_id: stream, ...override });
    await store.saveProgramOverride({ id: `${stream}_1`, stream_id: stream, title: 'Edited' });
    await store.resetChannelEpg(stream);
    expect(rowsOf(`SELECT id FROM programs WHERE stream_id = '${stream}'`).map((row) => row.id)).toEqual(expected);
    expect(rowsOf(`SELECT COUNT(*) AS n FROM epg_channel_overrides WHERE stream_id = '${stream}'`)).toEqual([{ n: 0 }]);
    expect(rowsOf('SELECT COUNT(*) AS n FROM epg_program_overrides')).toEqual([{ n: 0 }]);
  });
});
