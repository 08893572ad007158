import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installNative, makeChannel, openLibrary } from '../test/libraryHarness.js';
import { dbEvents } from './events.js';

const prefRows = (n, from = 0) => Array.from({ length: n }, (_, i) => ({ key: `k${from + i}`, value: 'v' }));
const count = (file, table) => file.run(`SELECT COUNT(*) AS n FROM "${table}"`)[0].n;
const nativeSlices = (calls) =>
  calls.filter((c) => c.cmd === 'bulk_insert').map((c) => c.args.request.rows.length);

let events;
let release;

beforeEach(() => {
  events = [];
  release = dbEvents.subscribe((e) => events.push(`${e.tableName}:${e.type}`));
});

afterEach(() => release());

describe('bulk writes', () => {
  it.each([
    [99, []],
    [150, [150]],
    [4100, [2000, 2000, 100]],
  ])('%i rows go native in slices %j and are all written, with one event', async (n, slices) => {
    const { db, file } = await openLibrary();
    const calls = installNative(file);
    events.length = 0;
    await db.prefs.bulkAdd(prefRows(n));
    expect(nativeSlices(calls)).toEqual(slices);
    expect(count(file, 'prefs')).toBe(n);
    expect(events).toEqual(['prefs:add']);
  });

  it('sends the native writer the table, key, union of columns and stored values', async () => {
    const { db, file } = await openLibrary();
    const calls = installNative(file);
    const channels = Array.from({ length: 100 }, (_, i) =>
      makeChannel({ stream_id: `c${i}`, category_ids: ['news'], is_favorite: i === 0 }),
    );
    channels[99].alias = 'Last';
    await db.channels.bulkPut(channels);

    const { request } = calls[0].args;
    expect(request).toMatchObject({ table: 'channels', primaryKey: 'stream_id', operation: 'replace' });
    expect(request.columns.at(-1)).toBe('alias');
    expect(request.rows[0]).toEqual(['c0', 's1', '["news"]', 'Channel One', 1, 1, 1, null]);
    expect(request.rows[99].at(-1)).toBe('Last');
    // Links of rows the native side wrote are kept by the page.
    expect(file.run('SELECT COUNT(*) AS n FROM channel_categories')[0].n).toBe(100);
  });

  it.each([
    ['fails', () => Promise.reject('Bulk insert failed: database is locked')],
    ['does not exist', undefined],
  ])('writes the slice itself when bulk_insert %s, without telling the caller', async (_, bulkInsert) => {
    const { db, file } = await openLibrary();
    if (bulkInsert) installNative(file, { bulkInsert });
    await db.prefs.bulkPut(prefRows(2100));
    expect(count(file, 'prefs')).toBe(2100);
  });

  it('skips a stored key on the native way but fails on it on the plugin way', async () => {
    const { db, file } = await openLibrary();
    installNative(file);
    await db.prefs.put({ key: 'k5', value: 'stored' });

    await db.prefs.bulkAdd(prefRows(100));
    expect(count(file, 'prefs')).toBe(100);
    expect((await db.prefs.get('k5')).value).toBe('stored');

    await expect(db.prefs.bulkAdd(prefRows(10, 95))).rejects.toMatch(/UNIQUE constraint/);
    expect(count(file, 'prefs')).toBe(100);
  });

  it('upserts on the plugin way every column any row carries, keeping columns no row names', async () => {
    const { db } = await openLibrary();
    await db.categories.put({ category_id: 'a', category_name: 'Old A', alias: 'Mine' });
    await db.categories.bulkPut([
      { category_id: 'a', category_name: 'New A' },
      { category_id: 'b', category_name: 'B', channel_count: 7 },
    ]);
    expect(await db.categories.get('a')).toMatchObject({ category_name: 'New A', alias: 'Mine', channel_count: null });
    expect(await db.categories.get('b')).toMatchObject({ channel_count: 7 });
  });

  it('splits a plugin slice into statements within the host-parameter limit', async () => {
    const { db, file } = await openLibrary();
    const wide = Array.from({ length: 2000 }, (_, i) => {
      const row = { id: `e${i}` };
      for (const column of ['series_id', 'title', 'container_extension', 'info', 'custom_sid', 'added']) {
        row[column] = `${column}${i}`;
      }
      for (let extra = 0; extra < 13; extra += 1) row[`x${extra}`] = extra;
      return row;
    });
    file.exec(Array.from({ length: 13 }, (_, i) => `ALTER TABLE vodEpisodes ADD COLUMN x${i} INTEGER;`).join('\n'));
    const before = file.statements.length;
    await db.vodEpisodes.bulkAdd(wide);
    const inserts = file.statements.slice(before).filter((sql) => sql.startsWith('INSERT INTO "vodEpisodes"'));
    expect(inserts).toHaveLength(2); // 20 columns: 1,638 rows per statement
    expect(count(file, 'vodEpisodes')).toBe(2000);
  });

  it('keeps slices written before a failing one, announces them and passes the failure on', async () => {
    const { db, file } = await openLibrary();
    installNative(file, { bulkInsert: () => Promise.reject('Bulk insert failed: no pool') });
    await db.prefs.put({ key: 'k2050', value: 'stored' });
    events.length = 0;
    await expect(db.prefs.bulkAdd(prefRows(2100))).rejects.toMatch(/UNIQUE constraint/);
    expect(count(file, 'prefs')).toBe(2001);
    expect(events).toEqual(['prefs:add']);
  });
});
