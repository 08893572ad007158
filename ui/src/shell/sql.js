import { invoke } from './core.js';

// The page half of the shell's SQL service: one handle per database file, with
// statements sent to the native side and transactions pinned to one connection.

/** One open transaction on one connection of the service. */
class Transaction {
  #db;
  #id;

  constructor(db, id) {
    this.#db = db;
    this.#id = id;
  }

  execute(query, bindValues = []) {
    return invoke('plugin:sql|execute', {
      db: this.#db,
      query,
      values: bindValues,
      transactionId: this.#id,
    });
  }

  select(query, bindValues = []) {
    return invoke('plugin:sql|select', {
      db: this.#db,
      query,
      values: bindValues,
      transactionId: this.#id,
    });
  }

  commit() {
    return invoke('plugin:sql|commit', { db: this.#db, transactionId: this.#id });
  }

  rollback() {
    return invoke('plugin:sql|rollback', { db: this.#db, transactionId: this.#id });
  }
}

export default class Database {
  constructor(path) {
    this.path = path;
  }

  /** Opens (and creates) a database; "sqlite:kemra.db" is a file in the data folder. */
  static async load(path) {
    const db = await invoke('plugin:sql|load', { db: path });
    return new Database(typeof db === 'string' ? db : path);
  }

  /** Runs one statement; answers `{ rowsAffected, lastInsertId }`. */
  execute(query, bindValues = []) {
    return invoke('plugin:sql|execute', { db: this.path, query, values: bindValues });
  }

  /** Runs one query; answers its rows as objects keyed by column name. */
  select(query, bindValues = []) {
    return invoke('plugin:sql|select', { db: this.path, query, values: bindValues });
  }

  async beginTransaction() {
    const transactionId = await invoke('plugin:sql|begin', { db: this.path });
    return new Transaction(this.path, transactionId);
  }

  close() {
    return invoke('plugin:sql|close', { db: this.path });
  }
}
