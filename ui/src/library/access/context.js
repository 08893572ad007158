// What every group of access functions shares: the database, one serial
// transaction runner, the clock, the bridge and the helpers for statements
// over many ids.

import { invoke as shellInvoke } from '../../shell/index.js';
import { dbEvents } from '../events.js';
import { Mutex } from '../mutex.js';
import { IDS_PER_STATEMENT, chunk, placeholders } from '../sqlText.js';
import { caseUpdateStatements } from './caseUpdate.js';

/** The local media library until its own module provides one: no entries. */
export const EMPTY_LOCAL_LIBRARY = {
  readLocalLibrary: () => [],
  groupLocal: () => [],
  localEntryToStoredEpisode: (entry) => entry,
};

function defaultStorage() {
  return typeof window !== 'undefined' ? window.localStorage : null;
}

function defaultEvents() {
  return typeof window !== 'undefined' ? window : null;
}

/**
 * Builds the shared context. Options (all optional): `now` (ms clock),
 * `invoke`, `storage` (local storage), `events` (window event target),
 * `localLibrary`, `newId` (random UUIDs).
 */
export function createContext(db, options = {}) {
  const serial = new Mutex();
  const context = {
    db,
    now: options.now ?? (() => Date.now()),
    invoke: options.invoke ?? shellInvoke,
    storage: options.storage ?? defaultStorage(),
    events: options.events ?? defaultEvents(),
    localLibrary: options.localLibrary ?? EMPTY_LOCAL_LIBRARY,
    newId: options.newId ?? (() => globalThis.crypto.randomUUID()),

    /**
     * Runs fn(announce) as one transaction, one unit at a time: a lookup and
     * the write that depends on it see no other unit's writes in between.
     * Change notices given to `announce` go out only after the commit, so a
     * failed unit leaves the library as it was and tells no one.
     * fn must issue its statements through `db.execute` / `db.query` only:
     * a queued table write inside it would wait behind the unit itself.
     */
    unit(fn) {
      return serial.run(async () => {
        const notices = [];
        const announce = (tableName, type) => notices.push([tableName, type]);
        const result = await db.transaction('rw', [], () => fn(announce));
        for (const [tableName, type] of notices) dbEvents.notify(tableName, type);
        return result;
      });
    },

    notify: (tableName, type) => dbEvents.notify(tableName, type),

    /** The rows of `sql` ("... IN (#)") for every chunk of ids, in order. */
    async selectByIds(sql, ids, before = []) {
      const reads = chunk(ids, IDS_PER_STATEMENT - before.length).map((piece) =>
        db.query(sql.replace('#', placeholders(piece.length)), [...before, ...piece]),
      );
      return (await settleAll(reads)).flat();
    },

    /** Runs one batch update (see caseUpdate.js); answers the changed-row count. */
    async runBatch(shape, items, extra = {}) {
      const statements = caseUpdateStatements({ ...shape, ...extra, items });
      const results = await settleAll(statements.map(({ sql, values }) => db.execute(sql, values)));
      return results.reduce((sum, result, i) => sum + (result?.rowsAffected ?? statements[i].items), 0);
    },
  };
  return context;
}

/**
 * Awaits statements issued together. They run in the order issued, on one
 * connection, so a caller need not wait for each answer before sending the
 * next; every one has ended before a failure is passed on, so nothing still
 * runs when the caller's transaction rolls back.
 */
async function settleAll(pending) {
  const outcomes = await Promise.allSettled(pending);
  const failed = outcomes.find((outcome) => outcome.status === 'rejected');
  if (failed) throw failed.reason;
  return outcomes.map((outcome) => outcome.value);
}

/** An instant given as a Date, a number of ms or a date text, in ms. */
export function toMillis(value) {
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'number') return value;
  return new Date(value).getTime();
}
