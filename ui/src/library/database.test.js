import { describe, expect, it } from 'vitest';
import { installNative, makeChannel, openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';
import { OPEN_PRAGMAS, SqliteDatabase } from './database.js';
import { LibraryDatabase } from './libraryDb.js';

const rowsOf = (file, sql) => file.run(sql);

describe('opening a database', () => {
  it('loads "sqlite:<name>.db" and runs the open settings in order before answering the handle', async () => {
    const file = await SqlJsFile.create();
    const loaded = [];
    const database = new SqliteDatabase('kemra', {
      load: async (path) => {
        loaded.push(path);
        return file.connect();
      },
    });
    await database.dbPromise;
    expect(loaded).toEqual(['sqlite:kemra.db']);
    expect(file.statements).toEqual(OPEN_PRAGMAS);
  });

  it('fails the open, and every later call, when an open setting fails', async () => {
    const file = await SqlJsFile.create();
    const connection = file.connect();
    const failing = {
      ...connection,
      execute: (sql, values) =>
        sql.includes('busy_timeout') ? Promise.reject('disk I/O error') : connection.execute(sql, values),
      select: (sql, values) => connection.select(sql, values),
    };
    const db = new LibraryDatabase('kemra', { load: async () => failing });
    await expect(db.dbPromise).rejects.toBe('disk I/O error');
    await expect(db.channels.toArray()).rejects.toBe('disk I/O error');
    await expect(db.query('SELECT 1')).rejects.toBe('disk I/O error');
  });

  it('accepts only the known checkpoint modes', async () => {
    const { db } = await openLibrary();
    await expect(db.checkpoint('TRUNCATE')).resolves.toBeTruthy();
    await expect(db.checkpoint('PASSIVE); DROP TABLE channels; --')).rejects.toThrow(/checkpoint mode/);
  });
});

describe('transaction', () => {
  it('writes nothing at all when a statement inside fails', async () => {
    const { db, file } = await openLibrary();
    const work = db.transaction('rw', [db.channels, db.prefs], async () => {
      await db.channels.put(makeChannel());
      await db.prefs.put({ key: 'k', value: 'v' });
      await db.execute('INSERT INTO no_such_table VALUES (1)');
    });
    await expect(work).rejects.toMatch(/no such table/);
    expect(rowsOf(file, 'SELECT * FROM channels')).toEqual([]);
    expect(rowsOf(file, 'SELECT * FROM prefs')).toEqual([]);
    expect(rowsOf(file, 'SELECT * FROM channel_categories')).toEqual([]);
  });

  it('commits everything and answers the result when fn succeeds; nested calls join it', async () => {
    const { db, file } = await openLibrary();
    const result = await db.transaction('rw', [], async () => {
      await db.prefs.put({ key: 'a', value: '1' });
      await db.transaction('rw', [], () => db.prefs.put({ key: 'b', value: '2' }));
      return 'done';
    });
    expect(result).toBe('done');
    expect(rowsOf(file, 'SELECT key FROM prefs ORDER BY key')).toEqual([{ key: 'a' }, { key: 'b' }]);
  });

  it('rolls back the whole unit when a nested part failed, even if the caller caught it', async () => {
    const { db, file } = await openLibrary();
    const work = db.transaction('rw', [], async () => {
      await db.prefs.put({ key: 'a', value: '1' });
      await db.transaction('rw', [], () => db.execute('INSERT INTO prefs (key) VALUES (NULL, 1)')).catch(() => {});
    });
    await expect(work).rejects.toBeTruthy();
    expect(rowsOf(file, 'SELECT * FROM prefs')).toEqual([]);
  });

  it('lets transactions started together commit or roll back on their own', async () => {
    const { db, file } = await openLibrary();
    const outcomes = await Promise.allSettled([
      db.transaction('rw', [], async () => {
        await db.prefs.put({ key: 'a', value: '1' });
        throw new Error('first fails');
      }),
      db.transaction('rw', [], () => db.prefs.put({ key: 'b', value: '2' })),
    ]);
    expect(outcomes.map((o) => o.status)).toEqual(['rejected', 'fulfilled']);
    expect(rowsOf(file, 'SELECT key FROM prefs')).toEqual([{ key: 'b' }]);
  });

  it('keeps a bulk write inside it on the pinned connection, so it rolls back too', async () => {
    const { db, file } = await openLibrary();
    const calls = installNative(file);
    const rows = Array.from({ length: 150 }, (_, i) => ({ key: `k${i}`, value: 'v' }));
    const work = db.transaction('rw', [db.prefs], async () => {
      await db.prefs.bulkAdd(rows);
      throw new Error('changed my mind');
    });
    await expect(work).rejects.toThrow('changed my mind');
    expect(calls).toEqual([]);
    expect(rowsOf(file, 'SELECT COUNT(*) AS n FROM prefs')).toEqual([{ n: 0 }]);
  });
});
