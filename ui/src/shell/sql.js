import { invoke } from './core.js';

// A value as the SQL service binds it: undefined is NULL, booleans are 0 and 1,
// dates their ISO text, lists and objects their JSON text.
function bindValue(value) {
  if (value === undefined || value === null) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'bigint') return Number.isSafeInteger(Number(value)) ? Number(value) : value.toString();
  if (value instanceof Date) return value.toISOString();
  if (typeof value === 'object') return JSON.stringify(value);
  return value;
}

const bindAll = (values) => (values ?? []).map(bindValue);

function run(operation, db, query, bindValues, transactionId) {
  const args = { db, query, values: bindAll(bindValues) };
  if (transactionId !== undefined) args.transactionId = transactionId;
  return invoke(`plugin:sql|${operation}`, args);
}

/**
 * A statement sequence pinned to one connection of its own: what it executes
 * is seen by no one else until `commit()`; `rollback()` undoes all of it.
 */
export class Transaction {
  #db;
  #id;

  constructor(db, id) {
    this.#db = db;
    this.#id = id;
  }

  get id() {
    return this.#id;
  }

  execute(query, bindValues = []) {
    return run('execute', this.#db, query, bindValues, this.#id);
  }

  select(query, bindValues = []) {
    return run('select', this.#db, query, bindValues, this.#id);
  }

  commit() {
    return invoke('plugin:sql|commit', { db: this.#db, transactionId: this.#id });
  }

  rollback() {
    return invoke('plugin:sql|rollback', { db: this.#db, transactionId: this.#id });
  }
}

/**
 * A SQLite database in the application's data folder ("sqlite:kemra.db").
 * Its statements run in the order they are issued. Placeholders are "$1".."$N"
 * (by number, wherever they stand) or "?" (by position); values are always
 * bound, never put into the text.
 */
export default class Database {
  constructor(path) {
    this.path = path;
  }

  static async load(path) {
    const db = await invoke('plugin:sql|load', { db: path });
    return new Database(db ?? path);
  }

  /** { rowsAffected, lastInsertId } */
  execute(query, bindValues = []) {
    return run('execute', this.path, query, bindValues);
  }

  /** The rows as objects keyed by column name. */
  select(query, bindValues = []) {
    return run('select', this.path, query, bindValues);
  }

  async beginTransaction() {
    const id = await invoke('plugin:sql|begin', { db: this.path });
    return new Transaction(this.path, id);
  }

  /** Closes the database; an open transaction of it is rolled back. */
  close() {
    return invoke('plugin:sql|close', { db: this.path });
  }
}
