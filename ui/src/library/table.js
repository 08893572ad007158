import { writeSlices } from './bulk.js';
import {
  clearAllChannelCategories,
  clearChannelCategoryMap,
  maintainChannelCategoryMap,
} from './categoryMap.js';
import { SqliteCollection } from './collection.js';
import { normalizeRow, toStoreRow } from './conversions.js';
import { dbDebugLog } from './debugLog.js';
import { dbEvents } from './events.js';
import { Mutex } from './mutex.js';
import { SqliteQuery } from './query.js';
import { IDS_PER_STATEMENT, chunk, placeholders, quoteIdentifier } from './sqlText.js';

/**
 * The table write queue: the writes of all table objects run one at a time in
 * call order. A queued write must not queue another and wait for it.
 */
export const tableWriteQueue = new Mutex();

/** One table of the library, keyed by one column. */
export class SqliteTable {
  /** `dbPromise`: the handle's promise, or a function answering it. */
  constructor(tableName, primaryKey, dbPromise) {
    this.tableName = tableName;
    this.primaryKey = primaryKey;
    this.quotedName = quoteIdentifier(tableName);
    this.quotedKey = quoteIdentifier(primaryKey);
    this.dbPromise = dbPromise;
    this.db = null;
  }

  async getDb() {
    if (this.db) return this.db;
    const pending = typeof this.dbPromise === 'function' ? this.dbPromise() : this.dbPromise;
    this.db = await pending;
    return this.db;
  }

  updateDbPromise(promise) {
    this.dbPromise = promise;
    this.db = null;
    Promise.resolve(promise).then(
      (handle) => {
        if (this.dbPromise === promise) this.db = handle;
      },
      () => {},
    );
  }

  normalize(row) {
    return normalizeRow(row, this.tableName);
  }

  /** Runs fn(handle) as one item of the table write queue. */
  queued(fn) {
    return tableWriteQueue.run(async () => fn(await this.getDb()));
  }

  /** Drops links of channels that no longer exist. */
  async sweepChannelCategories(handle) {
    if (this.tableName !== 'channels') return;
    try {
      await handle.execute(
        'DELETE FROM channel_categories WHERE stream_id NOT IN (SELECT stream_id FROM channels)',
      );
    } catch (error) {
      dbDebugLog(() => `channel category sweep failed: ${error?.message ?? error}`);
    }
  }

  async toArray() {
    const handle = await this.getDb();
    const rows = await handle.select(`SELECT * FROM ${this.quotedName}`);
    return rows.map((row) => this.normalize(row));
  }

  async get(key) {
    const handle = await this.getDb();
    const rows = await handle.select(`SELECT * FROM ${this.quotedName} WHERE ${this.quotedKey} = $1`, [key]);
    return rows.length > 0 ? this.normalize(rows[0]) : undefined;
  }

  async count() {
    return this.countWhere(null);
  }

  async countWhere(clause, values = []) {
    const handle = await this.getDb();
    const where = clause ? ` WHERE ${clause}` : '';
    const rows = await handle.select(`SELECT COUNT(*) as count FROM ${this.quotedName}${where}`, values);
    return Number(rows?.[0]?.count ?? 0);
  }

  #insertSql(verb, stored) {
    const columns = Object.keys(stored);
    if (columns.length === 0) return `${verb} INTO ${this.quotedName} DEFAULT VALUES`;
    return (
      `${verb} INTO ${this.quotedName} (${columns.map(quoteIdentifier).join(',')}) ` +
      `VALUES (${placeholders(columns.length)})`
    );
  }

  /** Inserts one row; answers its rowid. */
  add(row) {
    return this.queued(async (handle) => {
      const stored = toStoreRow(row, this.tableName);
      const result = await handle.execute(this.#insertSql('INSERT', stored), Object.values(stored));
      await maintainChannelCategoryMap(handle, this.tableName, [row[this.primaryKey]]);
      dbEvents.notify(this.tableName, 'add');
      return result?.lastInsertId;
    });
  }

  /** Inserts or replaces one whole row; answers its key. */
  put(row) {
    return this.queued(async (handle) => {
      const stored = toStoreRow(row, this.tableName);
      await handle.execute(this.#insertSql('INSERT OR REPLACE', stored), Object.values(stored));
      // A replaced channel may carry another category list than before.
      await maintainChannelCategoryMap(handle, this.tableName, [row[this.primaryKey]]);
      dbEvents.notify(this.tableName, 'update');
      return row[this.primaryKey];
    });
  }

  /** Sets the given columns (undefined ones left out); answers the changed-row count. */
  update(key, changes, options = {}) {
    const columns = Object.keys(changes ?? {}).filter((column) => changes[column] !== undefined);
    if (columns.length === 0) return Promise.resolve(0);
    return this.queued(async (handle) => {
      const subset = Object.fromEntries(columns.map((column) => [column, changes[column]]));
      const stored = toStoreRow(subset, this.tableName);
      const sets = columns.map((column, i) => `${quoteIdentifier(column)} = $${i + 1}`).join(', ');
      const result = await handle.execute(
        `UPDATE ${this.quotedName} SET ${sets} WHERE ${this.quotedKey} = $${columns.length + 1}`,
        [...columns.map((column) => stored[column]), key],
      );
      if (columns.includes('category_ids')) {
        await maintainChannelCategoryMap(handle, this.tableName, [key]);
      }
      dbEvents.notify(options.notifyTable ?? this.tableName, 'update');
      return result?.rowsAffected ?? 0;
    });
  }

  delete(key) {
    return this.queued(async (handle) => {
      await handle.execute(`DELETE FROM ${this.quotedName} WHERE ${this.quotedKey} = $1`, [key]);
      await clearChannelCategoryMap(handle, this.tableName, [key]);
      dbEvents.notify(this.tableName, 'delete');
    });
  }

  clear() {
    return this.queued(async (handle) => {
      await handle.execute(`DELETE FROM ${this.quotedName}`);
      await clearAllChannelCategories(handle, this.tableName);
      dbEvents.notify(this.tableName, 'clear');
    });
  }

  /** Deletes rows by key, all chunks and their links in one transaction. */
  bulkDelete(keys) {
    if (!keys || keys.length === 0) return Promise.resolve();
    return this.queued(async (handle) => {
      await handle.withTransaction(async (tx) => {
        for (const piece of chunk(keys, IDS_PER_STATEMENT)) {
          await tx.execute(
            `DELETE FROM ${this.quotedName} WHERE ${this.quotedKey} IN (${placeholders(piece.length)})`,
            piece,
          );
        }
        await clearChannelCategoryMap(tx, this.tableName, keys);
      });
      dbEvents.notify(this.tableName, 'delete');
    });
  }

  bulkAdd(rows) {
    return this.#bulk(rows, 'add');
  }

  bulkPut(rows) {
    return this.#bulk(rows, 'put');
  }

  #bulk(rows, mode) {
    if (!rows || rows.length === 0) return Promise.resolve();
    return this.queued(async (handle) => {
      const written = [];
      try {
        await writeSlices(this, handle, rows, mode, written);
      } finally {
        // Slices already written stay written; the views and links must
        // follow them even when a later slice failed.
        if (written.length > 0) {
          await maintainChannelCategoryMap(handle, this.tableName, written);
          dbEvents.notify(this.tableName, mode === 'put' ? 'update' : 'add');
        }
      }
    });
  }

  where(field) {
    return new SqliteQuery(this, field);
  }

  whereRaw(clause, values = []) {
    const query = new SqliteQuery(this);
    query.isRaw = true;
    query.rawClause = clause;
    query.rawParams = values;
    return query;
  }

  #all() {
    const query = new SqliteQuery(this);
    query.isAll = true;
    return query;
  }

  select(columns) {
    return this.#all().select(columns);
  }

  orderBy(field) {
    const query = this.#all();
    query.orderField = field;
    return query;
  }

  limit(n) {
    return this.#all().limit(n);
  }

  toCollection() {
    return this.#all();
  }

  filter(fn) {
    return new SqliteCollection(this, async () => (await this.toArray()).filter((row) => fn(row)));
  }
}
