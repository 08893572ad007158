// A real SQLite (sql.js) behind the page's SQL service interface, for tests.
// One `SqlJsFile` is one database file; each `SqlJsDatabase` on it stands for
// one connection of the shell's service. A transaction holds the file's write
// lock until it ends: statements on other connections wait for it, as they
// would wait on a real file's lock.

import initSqlJs from 'sql.js';

let sqlModule = null;

async function sqlJs() {
  sqlModule ??= await initSqlJs();
  return sqlModule;
}

// Values cross the bridge as JSON, so a test sees what the native side sees:
// undefined becomes null and a Date its ISO text; then the service binds
// booleans as 0/1 and arrays and objects as JSON text.
function bindable(values) {
  const sent = JSON.parse(JSON.stringify(values ?? []));
  return sent.map((value) => {
    if (typeof value === 'boolean') return value ? 1 : 0;
    if (value !== null && typeof value === 'object') return JSON.stringify(value);
    return value;
  });
}

const NUMBERED = /\$(\d+)/g;

// SQLite numbers "$N" parameters by first appearance; when they appear as
// $1, $2, ... in order, binding by position is the same and much faster.
function inOrder(sql) {
  let expected = 1;
  for (const [, n] of sql.matchAll(NUMBERED)) {
    const number = Number(n);
    if (number === expected) expected += 1;
    else if (number >= expected) return false;
  }
  return true;
}

function bindTo(statement, sql, values) {
  const params = bindable(values);
  const numbered = /\$\d/.test(sql);
  if (numbered && /\?/.test(sql.replace(/'[^']*'/g, ''))) {
    throw new Error('test database: cannot mix $N and ? placeholders');
  }
  if (numbered && !inOrder(sql)) {
    const named = {};
    params.forEach((value, index) => {
      named[`$${index + 1}`] = value;
    });
    statement.bind(named);
  } else if (params.length > 0) {
    statement.bind(params);
  }
}

class WriteLock {
  #held = null;

  async acquire() {
    while (this.#held) await this.#held.promise;
    let release;
    const promise = new Promise((resolve) => {
      release = resolve;
    });
    this.#held = { promise };
    return () => {
      this.#held = null;
      release();
    };
  }

  async whenFree() {
    while (this.#held) await this.#held.promise;
  }
}

export class SqlJsFile {
  constructor(sqlDb) {
    this.sqlDb = sqlDb;
    this.lock = new WriteLock();
    this.statements = [];
  }

  /** A new empty file, or one filled by the given SQL script. */
  static async create(script = null) {
    const SQL = await sqlJs();
    const file = new SqlJsFile(new SQL.Database());
    if (script) file.sqlDb.exec(script);
    return file;
  }

  /** Runs a script of several statements, as a test's set-up. */
  exec(script) {
    this.sqlDb.exec(script);
  }

  run(sql, values) {
    this.statements.push(sql);
    const statement = this.sqlDb.prepare(sql);
    try {
      bindTo(statement, sql, values);
      const rows = [];
      while (statement.step()) rows.push(statement.getAsObject());
      return rows;
    } finally {
      statement.free();
    }
  }

  execute(sql, values) {
    this.run(sql, values);
    const rowsAffected = this.sqlDb.getRowsModified();
    const [{ id }] = this.run('SELECT last_insert_rowid() AS id');
    this.statements.pop();
    return { rowsAffected, lastInsertId: id };
  }

  /** A connection on this file with the SQL service's interface. */
  connect() {
    return new SqlJsDatabase(this);
  }
}

// Errors reach the page as plain text, as the bridge delivers them.
async function answer(fn) {
  await Promise.resolve();
  try {
    return fn();
  } catch (error) {
    throw String(error?.message ?? error);
  }
}

class SqlJsTransaction {
  #file;
  #release;

  constructor(file, release) {
    this.#file = file;
    this.#release = release;
  }

  #live() {
    if (!this.#release) throw new Error('transaction is closed');
  }

  execute(sql, values = []) {
    return answer(() => {
      this.#live();
      return this.#file.execute(sql, values);
    });
  }

  select(sql, values = []) {
    return answer(() => {
      this.#live();
      return this.#file.run(sql, values);
    });
  }

  #end(sql) {
    return answer(() => {
      this.#live();
      try {
        this.#file.run(sql);
      } finally {
        this.#release();
        this.#release = null;
      }
      return null;
    });
  }

  commit() {
    return this.#end('COMMIT');
  }

  rollback() {
    return this.#end('ROLLBACK');
  }
}

export class SqlJsDatabase {
  constructor(file) {
    this.file = file;
  }

  async execute(sql, values = []) {
    await this.file.lock.whenFree();
    return answer(() => this.file.execute(sql, values));
  }

  async select(sql, values = []) {
    await this.file.lock.whenFree();
    return answer(() => this.file.run(sql, values));
  }

  async beginTransaction() {
    const release = await this.file.lock.acquire();
    try {
      await answer(() => this.file.run('BEGIN IMMEDIATE'));
    } catch (error) {
      release();
      throw error;
    }
    return new SqlJsTransaction(this.file, release);
  }

  async close() {}
}

/** The names of a table's columns, in table order. */
export function tableColumns(file, table) {
  return file.run(`SELECT name, type FROM pragma_table_info('${table}')`).map((c) => c.name);
}
