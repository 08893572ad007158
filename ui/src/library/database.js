import Database from '../shell/sql.js';
import { LibraryConnection } from './connection.js';

/** Connection settings made before anything else may use a newly opened handle. */
export const OPEN_PRAGMAS = [
  'PRAGMA journal_mode=WAL;',
  'PRAGMA synchronous=NORMAL;',
  'PRAGMA busy_timeout = 5000;',
  'PRAGMA cache_size = -64000;',
  'PRAGMA temp_store = MEMORY;',
];

const CHECKPOINT_MODES = new Set(['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']);

/**
 * One database file of the SQL service, "sqlite:<name>.db". The file is opened
 * on first use; `dbPromise` settles with the handle once the open PRAGMAs ran,
 * and fails when any of them fails.
 */
export class SqliteDatabase {
  #load;
  #opened = null;

  constructor(name, { load = (path) => Database.load(path) } = {}) {
    this.name = name;
    this.#load = load;
  }

  get dbPromise() {
    this.#opened ??= this.#open();
    return this.#opened;
  }

  async #open() {
    const handle = new LibraryConnection(await this.#load(`sqlite:${this.name}.db`));
    for (const pragma of OPEN_PRAGMAS) await handle.execute(pragma);
    return handle;
  }

  async execute(sql, values = []) {
    const handle = await this.dbPromise;
    return handle.execute(sql, values);
  }

  /** The rows as the SQL service gives them (not normalised). */
  async query(sql, values = []) {
    const handle = await this.dbPromise;
    return handle.select(sql, values);
  }

  async checkpoint(mode = 'PASSIVE') {
    const upper = String(mode).toUpperCase();
    if (!CHECKPOINT_MODES.has(upper)) throw new Error(`Invalid checkpoint mode: ${mode}`);
    return this.execute(`PRAGMA wal_checkpoint(${upper})`);
  }

  /**
   * Runs fn as one database transaction: every statement issued meanwhile,
   * through the table objects or this object, commits or rolls back with it.
   * The mode and table list of the call shape are accepted and not needed.
   */
  async transaction(_mode, _tables, fn) {
    const handle = await this.dbPromise;
    return handle.transaction(fn);
  }
}
