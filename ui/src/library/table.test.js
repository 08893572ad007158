import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { makeChannel, openLibrary } from '../test/libraryHarness.js';
import { dbEvents, withSyncGate } from './events.js';

let events;
let release;

beforeEach(() => {
  events = [];
  release = dbEvents.subscribe((e) => events.push(`${e.tableName}:${e.type}`));
});

afterEach(() => release());

const links = (file) =>
  file.run('SELECT stream_id, category_id FROM channel_categories ORDER BY 1, 2').map(
    (row) => `${row.stream_id}>${row.category_id}`,
  );

describe('table writes', () => {
  it('add, put, update, delete and clear write, answer and announce as documented', async () => {
    const { db, file } = await openLibrary();
    events.length = 0;
    const rowid = await db.watchlist.add({
      program_id: 'p',
      channel_id: 'c',
      channel_name: 'C',
      program_title: 'T',
      start_time: 1,
      end_time: 2,
      source_id: 's',
      added_at: 0,
      reminder_enabled: false,
    });
    expect(rowid).toBe(1);
    expect(await db.watchlist.get(1)).toMatchObject({ reminder_enabled: false, autoswitch_enabled: false });

    await expect(db.prefs.put({ key: 'k', value: 'v' })).resolves.toBe('k');
    await expect(db.prefs.update('k', { value: 'w' })).resolves.toBe(1);
    await expect(db.prefs.update('k', { value: undefined })).resolves.toBe(0);
    await db.channels.update('nothing', { alias: 'x' }, { notifyTable: 'favorites' });
    await expect(db.prefs.countWhere('value = $1', ['w'])).resolves.toBe(1);
    await db.prefs.delete('k');
    await db.watchlist.clear();

    expect(events).toEqual([
      'watchlist:add',
      'prefs:update',
      'prefs:update',
      'favorites:update',
      'prefs:delete',
      'watchlist:clear',
    ]);
    expect(file.run('SELECT COUNT(*) AS n FROM prefs')).toEqual([{ n: 0 }]);
  });

  it('runs queued writes in call order and goes on after one fails', async () => {
    const { db } = await openLibrary();
    const writes = [
      db.prefs.put({ key: 'k', value: '1' }),
      db.prefs.update('k', { value: '2' }),
      db.prefs.add({ key: 'k', value: 'duplicate' }),
      db.prefs.update('k', { value: '3' }),
    ];
    const outcomes = await Promise.allSettled(writes);
    expect(outcomes.map((o) => o.status)).toEqual(['fulfilled', 'fulfilled', 'rejected', 'fulfilled']);
    expect(await db.prefs.get('k')).toEqual({ key: 'k', value: '3' });
  });

  it('refuses table and column names that are not plain identifiers', async () => {
    const { db, file } = await openLibrary();
    await expect(db.prefs.put({ key: 'k', 'value) VALUES (1); DROP TABLE channels; --': 1 })).rejects.toThrow(
      'Invalid SQL identifier',
    );
    await expect(db.prefs.where('key = key OR 1').equals('x').toArray()).rejects.toThrow('Invalid SQL identifier');
    expect(file.run("SELECT name FROM sqlite_master WHERE name = 'channels'")).toHaveLength(1);
  });

  it('keeps the channel-category links in step with every kind of channel write', async () => {
    const { db, file } = await openLibrary();
    await db.channels.add(makeChannel({ stream_id: 'a', category_ids: ['c1', 'c2'] }));
    await db.channels.put(makeChannel({ stream_id: 'b', category_ids: ['c1'] }));
    expect(links(file)).toEqual(['a>c1', 'a>c2', 'b>c1']);

    await db.channels.update('a', { category_ids: ['c3'] });
    await db.channels.put(makeChannel({ stream_id: 'b', category_ids: ['c4'] }));
    expect(links(file)).toEqual(['a>c3', 'b>c4']);

    await db.channels.delete('a');
    expect(links(file)).toEqual(['b>c4']);
    await db.channels.clear();
    expect(links(file)).toEqual([]);
  });

  it('bulkDelete removes every chunk or none of them', async () => {
    const { db, file } = await openLibrary();
    const keys = Array.from({ length: 2500 }, (_, i) => `k${i}`);
    await db.prefs.bulkPut(keys.map((key) => ({ key, value: 'v' })));
    // A delete that fails in the third chunk of ids.
    file.run("CREATE TRIGGER keep_one BEFORE DELETE ON prefs WHEN old.key = 'k2400' BEGIN SELECT RAISE(ABORT, 'kept'); END");
    await expect(db.prefs.bulkDelete(keys)).rejects.toMatch(/kept/);
    expect(file.run('SELECT COUNT(*) AS n FROM prefs')).toEqual([{ n: 2500 }]);

    file.run('DROP TRIGGER keep_one');
    events.length = 0;
    await db.prefs.bulkDelete(keys);
    expect(file.run('SELECT COUNT(*) AS n FROM prefs')).toEqual([{ n: 0 }]);
    expect(events).toEqual(['prefs:delete']);
  });
});

describe('change events during a sync', () => {
  it('reach the views as one update per table when the sync gate closes', async () => {
    const { db } = await openLibrary();
    events.length = 0;
    await withSyncGate(async () => {
      await db.channels.bulkPut([makeChannel({ stream_id: 'a' }), makeChannel({ stream_id: 'b' })]);
      await db.categories.put({ category_id: 'c1', category_name: 'News' });
      await db.channels.delete('b');
      expect(events).toEqual([]);
    });
    expect(events).toEqual(['channels:update', 'categories:update']);
  });
});

describe('queries', () => {
  it.each([
    ['c1', ['plain', 'middle', 'last']],
    ['c_1', ['underscore']],
    ['c%', ['percent']],
    ['C1', ['upper']],
    ['a"b', ['quote']],
    ['nope', []],
  ])('category_ids equals %s finds exactly the channels listing it', async (id, expected) => {
    const { db } = await openLibrary();
    const lists = {
      plain: ['c1'],
      middle: ['x', 'c1', 'y'],
      last: ['c0', 'c1'],
      longer: ['c10'],
      underscore: ['c_1'],
      lookalike: ['cx1'],
      percent: ['c%'],
      upper: ['C1'],
      quote: ['a"b'],
    };
    for (const [streamId, categoryIds] of Object.entries(lists)) {
      await db.channels.put(makeChannel({ stream_id: streamId, category_ids: categoryIds }));
    }
    await db.execute("INSERT INTO channels (stream_id, category_ids) VALUES ('broken', '[\"c1\"')");
    const found = await db.channels.where('category_ids').equals(id).toArray();
    expect(found.map((c) => c.stream_id).sort()).toEqual([...expected].sort());
    await expect(db.channels.where('category_ids').equals(id).count()).resolves.toBe(expected.length);
  });

  it('anyOf handles an empty list and lists longer than one statement may bind', async () => {
    const { db } = await openLibrary();
    const keys = Array.from({ length: 2500 }, (_, i) => `k${i}`);
    await db.prefs.bulkPut(keys.map((key) => ({ key, value: 'v' })));
    await expect(db.prefs.where('key').anyOf([]).toArray()).resolves.toEqual([]);

    const wanted = [...keys.slice(0, 2200), 'missing', 'k1'];
    await expect(db.prefs.where('key').anyOf(wanted).count()).resolves.toBe(2200);
    const page = await db.prefs.where('key').anyOf(wanted).offset(2190).limit(5).toArray();
    expect(page).toHaveLength(5);

    await db.prefs.where('key').anyOf(wanted).delete();
    await expect(db.prefs.count()).resolves.toBe(300);
  });

  it('reads by raw condition, sort, columns, limit and offset', async () => {
    const { db } = await openLibrary();
    await db.playlistIndividualChannels.bulkAdd([
      { playlist_id: 'p', stream_id: 'a', parent_category_id: 'c', added_at: 1 },
      { playlist_id: 'p', stream_id: 'b', parent_category_id: 'c', added_at: 1 },
      { playlist_id: 'p', stream_id: 'c', parent_category_id: 'd', added_at: 1 },
    ]);
    await expect(
      db.playlistIndividualChannels.whereRaw('playlist_id = ? AND parent_category_id = ?', ['p', 'c']).count(),
    ).resolves.toBe(2);

    await db.categories.bulkPut([
      { category_id: '1', category_name: 'Sport' },
      { category_id: '2', category_name: 'Kids' },
      { category_id: '3', category_name: 'News' },
    ]);
    const names = async (query) => (await query.toArray()).map((c) => c.category_name);
    await expect(names(db.categories.orderBy('category_name'))).resolves.toEqual(['Kids', 'News', 'Sport']);
    await expect(names(db.categories.orderBy('category_name').offset(1))).resolves.toEqual(['News', 'Sport']);
    await expect(db.categories.select(['category_id']).limit(1).toArray()).resolves.toEqual([{ category_id: '1' }]);
    await expect(db.categories.where('category_id').equals('3').first()).resolves.toMatchObject({
      category_name: 'News',
    });
  });

  it('collections filter, sort, reverse and page in memory, and delete what they hold', async () => {
    const { db } = await openLibrary();
    await db.categories.bulkPut(
      ['d', 'a', 'c', 'b'].map((name, i) => ({ category_id: `${i}`, category_name: name, enabled: i !== 3 })),
    );
    const enabled = () => db.categories.filter((c) => c.enabled);
    await expect(enabled().sortBy('category_name')).resolves.toMatchObject([
      { category_name: 'a' },
      { category_name: 'c' },
      { category_name: 'd' },
    ]);
    const collection = enabled().reverse().offset(1).limit(1);
    collection._sorter = (x, y) => x.category_name.localeCompare(y.category_name);
    await expect(collection.toArray()).resolves.toMatchObject([{ category_name: 'c' }]);

    await db.categories.where('category_name').equals('a').filter(() => true).delete();
    await expect(db.categories.count()).resolves.toBe(3);
  });
});
