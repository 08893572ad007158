// Restoring a backup file. Every database step runs inside one transaction
// first: a step that fails rolls all of them back, and the settings, the page
// stores and the sources, written only once the library has committed, stay
// as they were. Then the settings, page stores and sources follow, in that
// order.

import { quoteIdentifier } from '../library/sqlText.js';
import { normalizeImport } from './normalizeImport.js';
import { CANCELLED, backupText, failed, requireStorage, stepFailure } from './outcome.js';
import { writePageStores } from './pageStores.js';
import { insertRows } from './rows.js';

async function runStep(db, step, touched) {
  // The drops and clears of a step do not depend on one another: they are
  // sent at once and the transaction's connection runs them in order, so the
  // page does not wait a round trip for each. The first failing clear, in
  // order, names the failure.
  // A leftover of an older layout that cannot be dropped is no reason to stop.
  const drops = (step.drop ?? []).map((table) => db.execute(`DROP TABLE IF EXISTS ${quoteIdentifier(table)}`).catch(() => {}));
  const clears = (step.clear ?? []).map(([name, table]) => db.execute(`DELETE FROM ${quoteIdentifier(table)}`).then(
    () => null,
    (error) => new Error(backupText('clearTableFailed', { table: name, detail: error?.message ?? String(error) })),
  ));
  await Promise.all(drops);
  const failure = (await Promise.all(clears)).find((outcome) => outcome !== null);
  if (failure) throw failure;
  for (const [, table] of step.clear ?? []) touched.add(table);
  for (const [table, rows] of step.writes ?? []) {
    if ((await insertRows(db, table, rows)) > 0) touched.add(table);
  }
}

/** Runs the database steps in one transaction; answers the tables they changed. */
async function restoreLibrary({ db, writeQueue }, steps) {
  const touched = new Set();
  // Table writes from elsewhere wait until the restore has ended instead of joining it.
  await writeQueue.run(() => db.transaction('rw', [], async () => {
    for (const step of steps) {
      try {
        await runStep(db, step, touched);
      } catch (error) {
        throw stepFailure(step.key, error);
      }
    }
  }));
  return touched;
}

async function afterCommit(key, fn) {
  try {
    await fn();
  } catch (error) {
    throw stepFailure(key, error);
  }
}

/**
 * Restores a parsed backup file. Answers {success: true} or {success: false,
 * error}; a file that is refused or a database step that fails leaves
 * everything as it was.
 */
export async function importBackup(deps, file) {
  try {
    const storage = requireStorage(deps);
    const plan = normalizeImport(file, { now: deps.now() });
    const touched = await restoreLibrary(deps, plan.steps);
    for (const table of touched) deps.notify(table, 'clear');
    await afterCommit('settings', () => storage.updateSettings(plan.settings));
    await afterCommit('pageStores', () => writePageStores(deps, plan.stores));
    await afterCommit('sources', async () => {
      const answer = await storage.replaceSources(plan.sources);
      if (answer?.success === false) throw answer.error;
    });
    return { success: true };
  } catch (error) {
    return failed(error);
  }
}

function parseBackup(text) {
  if (typeof text !== 'string' || text === '') throw new Error(backupText('failedToReadFile'));
  return JSON.parse(text);
}

/** The parsed backup file at `path`; throws when it cannot be read or parsed. */
export async function readBackupFile(deps, path) {
  return parseBackup(await deps.files.readText(path));
}

/** Asks for a backup file and restores it; a closed dialog answers {success: false, error: "Cancelled"}. */
export async function importBackupFromFile(deps) {
  try {
    const storage = requireStorage(deps);
    const answer = await storage.openJsonFile();
    if (answer?.canceled) return { success: false, error: CANCELLED };
    if (answer?.success === false) return failed(answer.error);
    return importBackup(deps, parseBackup(answer?.data));
  } catch (error) {
    return failed(error);
  }
}
