import { SqliteCollection, ascendingBy } from './collection.js';
import { dbEvents } from './events.js';
import { IDS_PER_STATEMENT, chunk, placeholders, quoteIdentifier, rowCount } from './sqlText.js';

// Ids that every JSON writer spells the same way between double quotes, so a
// plain text search can rule rows out before the exact JSON test runs.
const PLAIN_ID = /^[\x20\x21\x23-\x2e\x30-\x5b\x5d-\x7e]*$/;

/**
 * Membership of a text id in a JSON list column: exact, case-sensitive and
 * without LIKE wildcards, so "a_b" matches neither "axb" nor "A_B". A list that
 * is not JSON matches nothing.
 */
function jsonListContains(column, id) {
  const exact =
    `CASE WHEN json_valid(${column}) THEN EXISTS (SELECT 1 FROM json_each(${column}) ` +
    "WHERE type = 'text' AND value = $1) ELSE 0 END";
  if (PLAIN_ID.test(id)) {
    return { sql: ` WHERE instr(${column}, $2) > 0 AND ${exact}`, params: [id, `"${id}"`] };
  }
  return { sql: ` WHERE ${exact}`, params: [id] };
}

/** A query on one table: built by the table object, read by toArray, count and delete. */
export class SqliteQuery {
  constructor(table, field = null) {
    this.table = table;
    this.field = field;
    this.op = '=';
    this.value = null;
    this.isAll = false;
    this.orderField = null;
    this._limit = null;
    this._offset = null;
    this.selectedColumns = null;
    this.isRaw = false;
    this.rawClause = null;
    this.rawParams = [];
  }

  equals(value) {
    this.op = '=';
    this.value = value;
    this.isAll = false;
    return this;
  }

  anyOf(list) {
    this.op = 'IN';
    this.value = list;
    this.isAll = false;
    return this;
  }

  select(columns) {
    this.selectedColumns = columns;
    return this;
  }

  limit(n) {
    this._limit = n;
    return this;
  }

  offset(n) {
    this._offset = n;
    return this;
  }

  toCollection() {
    return this;
  }

  /**
   * The condition as one or more WHERE texts with their values. A list longer
   * than one statement may bind is split; each piece is one statement.
   */
  conditions() {
    if (this.isRaw) return [{ sql: ` WHERE ${this.rawClause}`, params: this.rawParams ?? [] }];
    if (this.isAll) return [{ sql: '', params: [] }];
    const column = quoteIdentifier(this.field);
    if (this.field === 'category_ids' && this.op === '=' && typeof this.value === 'string') {
      return [jsonListContains(column, this.value)];
    }
    if (this.op === 'IN' && this.value !== null && typeof this.value === 'object') {
      const ids = [...new Set(this.value)];
      if (ids.length === 0) return [{ sql: ` WHERE ${column} IN ()`, params: [] }];
      return chunk(ids, IDS_PER_STATEMENT).map((piece) => ({
        sql: ` WHERE ${column} IN (${placeholders(piece.length)})`,
        params: piece,
      }));
    }
    return [{ sql: ` WHERE ${column} = $1`, params: [this.value] }];
  }

  #window() {
    let sql = '';
    if (this._limit !== null && this._limit !== undefined) {
      sql += ` LIMIT ${rowCount(this._limit, 'limit')}`;
    }
    if (this._offset !== null && this._offset !== undefined) {
      // SQLite takes an OFFSET only after a LIMIT; -1 is "no limit".
      if (!sql) sql = ' LIMIT -1';
      sql += ` OFFSET ${rowCount(this._offset, 'offset')}`;
    }
    return sql;
  }

  async toArray() {
    const handle = await this.table.getDb();
    const columns = this.selectedColumns ? this.selectedColumns.map(quoteIdentifier).join(',') : '*';
    const head = `SELECT ${columns} FROM ${this.table.quotedName}`;
    const conditions = this.conditions();
    let rows;
    if (conditions.length === 1) {
      const order = this.orderField ? ` ORDER BY ${quoteIdentifier(this.orderField)}` : '';
      const [{ sql, params }] = conditions;
      rows = await handle.select(head + sql + order + this.#window(), params);
    } else {
      rows = [];
      for (const { sql, params } of conditions) rows.push(...(await handle.select(head + sql, params)));
      const from = this._offset ? rowCount(this._offset, 'offset') : 0;
      const to = this._limit === null || this._limit === undefined ? undefined : from + rowCount(this._limit, 'limit');
      rows = rows.slice(from, to);
    }
    return rows.map((row) => this.table.normalize(row));
  }

  async first() {
    this._limit = 1;
    return (await this.toArray())[0];
  }

  async count() {
    const handle = await this.table.getDb();
    let total = 0;
    for (const { sql, params } of this.conditions()) {
      const rows = await handle.select(`SELECT COUNT(*) as count FROM ${this.table.quotedName}${sql}`, params);
      total += Number(rows?.[0]?.count ?? 0);
    }
    return total;
  }

  delete() {
    return this.table.queued(async (handle) => {
      const conditions = this.conditions();
      const removeAll = async (executor) => {
        for (const { sql, params } of conditions) {
          await executor.execute(`DELETE FROM ${this.table.quotedName}${sql}`, params);
        }
      };
      // A long id list takes several statements: all of them or none.
      if (conditions.length === 1) await removeAll(handle);
      else await handle.withTransaction(removeAll);
      await this.table.sweepChannelCategories(handle);
      dbEvents.notify(this.table.tableName, 'delete');
    });
  }

  filter(fn) {
    return new SqliteCollection(this.table, async () => (await this.toArray()).filter((row) => fn(row)));
  }

  async sortBy(field) {
    return (await this.toArray()).sort(ascendingBy(field));
  }
}
