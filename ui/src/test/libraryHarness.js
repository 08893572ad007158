// Opens the library database on a real SQLite (sql.js) file for page tests,
// with a stand-in for the native `bulk_insert` writer on the same file.

import { setInvokeImplementation } from '../shell/core.js';
import { LibraryDatabase } from '../library/libraryDb.js';
import { SqlJsFile } from './sqljsDatabase.js';

const IDENTIFIER = /^[A-Za-z0-9_]+$/;

function quoted(name) {
  if (!IDENTIFIER.test(name)) throw new Error(`Invalid SQL identifier: ${name}`);
  return `"${name}"`;
}

/**
 * The native generic bulk writer as the page meets it: one immediate
 * transaction on its own connection; "replace" upserts by the key column,
 * anything else inserts and skips rows that break a constraint.
 */
export async function fakeNativeBulkInsert(file, { table, primaryKey, columns, rows, operation }) {
  if (columns.length === 0) throw 'Bulk insert failed: bulk_insert: no columns provided';
  rows.forEach((row, i) => {
    if (row.length !== columns.length) {
      throw `Bulk insert failed: bulk_insert: row ${i} has ${row.length} values, expected ${columns.length}`;
    }
  });
  const names = columns.map(quoted);
  const key = quoted(primaryKey);
  const updates = columns.filter((c) => c !== primaryKey).map((c) => `${quoted(c)} = excluded.${quoted(c)}`);
  const upsert = operation.toLowerCase() === 'replace' && updates.length > 0;
  const group = `(${columns.map(() => '?').join(', ')})`;
  const tx = await file.connect().beginTransaction();
  let inserted = 0;
  try {
    for (const row of rows) {
      const sql = upsert
        ? `INSERT INTO ${quoted(table)} (${names.join(', ')}) VALUES ${group} ON CONFLICT(${key}) DO UPDATE SET ${updates.join(', ')}`
        : `INSERT OR IGNORE INTO ${quoted(table)} (${names.join(', ')}) VALUES ${group}`;
      inserted += (await tx.execute(sql, row)).rowsAffected;
    }
    await tx.commit();
  } catch (error) {
    await tx.rollback();
    throw `Bulk insert failed: ${error}`;
  }
  return { inserted, updated: rows.length - inserted, deleted: 0, duration_ms: 0 };
}

/**
 * A fake `invoke` that answers `bulk_insert` (unless `bulkInsert` is given,
 * e.g. a function that throws) and records every call.
 */
export function installNative(file, { bulkInsert } = {}) {
  const calls = [];
  setInvokeImplementation(async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd !== 'bulk_insert') throw `Command ${cmd} not found`;
    if (bulkInsert) return bulkInsert(args.request);
    return fakeNativeBulkInsert(file, args.request);
  });
  return calls;
}

/** A migrated library on a new file (or one made by `script`). */
export async function openLibrary({ script = null, file = null } = {}) {
  const target = file ?? (await SqlJsFile.create(script));
  const db = new LibraryDatabase('kemra', { load: async () => target.connect() });
  await db.dbPromise;
  await db.linkBackfill;
  return { db, file: target };
}

/** Every schema object's SQL and every table's rows: a file's whole content. */
export function dumpFile(file) {
  const schema = file.run(
    "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
  );
  const rows = {};
  for (const { name } of schema.filter((entry) => entry.type === 'table')) {
    rows[name] = file.run(`SELECT * FROM "${name}" ORDER BY rowid`);
  }
  const [{ user_version: version }] = file.run('PRAGMA user_version');
  return { version, schema, rows };
}

export function makeChannel(overrides = {}) {
  return {
    stream_id: 's1_1',
    source_id: 's1',
    category_ids: ['c1'],
    name: 'Channel One',
    is_favorite: false,
    enabled: true,
    live: 1,
    ...overrides,
  };
}
