// Test set-up for the access functions: a migrated library on a real SQLite
// file, a fixed clock, a fake bridge that knows only the commands a test
// gives it, and the change notices seen.

import { afterEach } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { dbEvents } from '../events.js';
import { createLibraryAccess } from './index.js';

const releases = [];
afterEach(() => {
  while (releases.length > 0) releases.pop()();
});

/**
 * `commands`: { name: (args) => answer } for the native commands the test
 * has; every other command fails as the shell answers an unknown one.
 */
export async function openAccess({ commands = {}, now = Date.UTC(2024, 4, 1, 18), ...options } = {}) {
  const { db, file } = await openLibrary();
  const clock = { now };
  const calls = [];
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args });
    if (!commands[cmd]) throw `Command ${cmd} not found`;
    return commands[cmd](args);
  };
  let ids = 0;
  const access = createLibraryAccess(db, {
    now: () => clock.now,
    invoke,
    newId: () => `id-${++ids}`,
    ...options,
  });
  const events = [];
  releases.push(dbEvents.subscribe((event) => events.push(`${event.tableName}:${event.type}`)));
  return { db, file, access, clock, calls, events };
}

/** Rows of a statement on the file, for assertions. */
export const rows = (file, sql) => file.run(sql);

/** How many rows a table holds. */
export const countOf = (file, table) => file.run(`SELECT COUNT(*) AS n FROM "${table}"`)[0].n;

/**
 * Starts `second()` at the moment the first statement beginning with
 * `prefix` is read, i.e. while the call that issued it is in the middle of its
 * work. Answers a function giving the second call's promise.
 */
export function startDuring(db, prefix, second) {
  const query = db.query.bind(db);
  let started = null;
  db.query = (sql, values) => {
    if (!started && sql.startsWith(prefix)) started = second();
    return query(sql, values);
  };
  return () => started;
}
