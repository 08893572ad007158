// The handle every table object and page module uses: the SQL service's
// database with transactions on top.
//
// Two kinds of transaction exist. `transaction(fn)` keeps the old call shape in
// which fn just issues statements through the table objects: while it runs,
// every statement on this handle goes to its pinned connection, as on a single
// SQLite connection. `withTransaction(fn)` is the layer's own: fn gets the
// transaction and issues its statements on it; statements from elsewhere keep
// going to the service's other connections. Inside an open `transaction(fn)`
// both kinds join it, so the whole unit commits or rolls back together.

export class LibraryConnection {
  #database;
  #shared = null;

  constructor(database) {
    this.#database = database;
  }

  /** True while a `transaction(fn)` holds the pinned connection. */
  get inTransaction() {
    return this.#shared !== null;
  }

  #target() {
    return this.#shared?.tx ?? this.#database;
  }

  execute(sql, values = []) {
    return this.#target().execute(sql, values);
  }

  select(sql, values = []) {
    return this.#target().select(sql, values);
  }

  close() {
    return this.#database.close();
  }

  /** Runs fn atomically; every statement on this handle meanwhile belongs to it. */
  async transaction(fn) {
    if (this.#shared) return this.#join(() => fn());
    const tx = await this.#database.beginTransaction();
    if (this.#shared) {
      // Another call's transaction became the open one while this one began.
      await tx.rollback().catch(() => {});
      return this.#join(() => fn());
    }
    const shared = { tx, running: 0, failure: null, idle: null };
    this.#shared = shared;
    let result;
    let failure = null;
    try {
      result = await fn();
    } catch (error) {
      failure = error;
    }
    // Work that joined from elsewhere must finish before the commit decides.
    while (shared.running > 0) {
      await new Promise((resolve) => {
        shared.idle = resolve;
      });
    }
    this.#shared = null;
    failure ??= shared.failure;
    if (failure === null) {
      try {
        await tx.commit();
        return result;
      } catch (error) {
        failure = error;
      }
    }
    await tx.rollback().catch(() => {});
    throw failure;
  }

  /** Runs fn(tx) in one transaction of its own, or inside the open `transaction(fn)`. */
  async withTransaction(fn) {
    if (this.#shared) return this.#join(() => fn(this.#shared.tx));
    const tx = await this.#database.beginTransaction();
    let result;
    try {
      result = await fn(tx);
    } catch (error) {
      await tx.rollback().catch(() => {});
      throw error;
    }
    try {
      await tx.commit();
    } catch (error) {
      await tx.rollback().catch(() => {});
      throw error;
    }
    return result;
  }

  async #join(fn) {
    const shared = this.#shared;
    shared.running += 1;
    try {
      return await fn();
    } catch (error) {
      // A failed part fails the whole unit, even if the caller catches it.
      shared.failure ??= error;
      throw error;
    } finally {
      shared.running -= 1;
      if (shared.running === 0) shared.idle?.();
    }
  }
}
