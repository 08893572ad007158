// Damage of the library file, told apart from every other failure. SQLite says
// so in its own words or by its code: the SQL service writes "(code N)" with
// the extended code, whose low byte is the primary one. A native command names
// the damaged file (the native pool adds its path), so damage of another
// database it opens never counts as the library's.
import { create } from 'zustand';
import { invoke, onInvokeFailure } from '../shell/core.js';
import * as log from '../shell/log.js';
import { appDataDir, join } from '../shell/path.js';

export const LIBRARY_FILE = 'kemra.db';
export const LIBRARY_LOAD_NAME = `sqlite:${LIBRARY_FILE}`;

const SQLITE_CORRUPT = 11;
const SQLITE_NOTADB = 26;
const REASONS = {
  [SQLITE_CORRUPT]: 'database disk image is malformed',
  [SQLITE_NOTADB]: 'file is not a database',
};
// SQLite's text standing alone or after a "what failed: " prefix.
const DAMAGE_TEXT = new RegExp(`(?:^|:\\s)(${Object.values(REASONS).join('|')})(?=$|\\s\\(|[:.,;])`);
const CODE = /\(code (\d+)\)/g;
const NAMES_LIBRARY_FILE = new RegExp(`/${LIBRARY_FILE.replace('.', '\\.')}\\)`);

const textOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));

/** SQLite's reason when the text says a database file is damaged, else null. */
export function libraryDamageReason(errorText) {
  const text = textOf(errorText);
  const said = DAMAGE_TEXT.exec(text);
  if (said) return said[1];
  for (const [, code] of text.matchAll(CODE)) {
    const reason = REASONS[Number(code) & 0xff];
    if (reason) return reason;
  }
  return null;
}

export const isLibraryDamage = (errorText) => libraryDamageReason(errorText) !== null;

/**
 * Whether a failed command tells of the library file's damage: a statement of
 * the SQL service on the library, or a native command naming the file.
 */
export function isLibraryCommandFailure(cmd, args, error) {
  if (!isLibraryDamage(error)) return false;
  if (String(cmd).startsWith('plugin:sql|')) return args?.db === LIBRARY_LOAD_NAME;
  return NAMES_LIBRARY_FILE.test(textOf(error));
}

/** The first damage seen, { file, reason }, once the file's path is known; `dismissed` once the user closed its notice. */
export const useLibraryDamageStore = create((set) => ({
  reported: false,
  damage: null,
  dismissed: false,
  dismiss: () => set({ dismissed: true }),
}));

/**
 * Records the error when it tells of the library's damage; only the first one
 * is kept. Answers whether it did. The file itself is left as it is.
 */
export function reportLibraryError(error) {
  const reason = libraryDamageReason(error);
  if (reason === null) return false;
  if (useLibraryDamageStore.getState().reported) return true;
  useLibraryDamageStore.setState({ reported: true });
  Promise.resolve()
    .then(appDataDir)
    .then((folder) => join(String(folder ?? ''), LIBRARY_FILE), () => LIBRARY_FILE)
    .then((file) => {
      useLibraryDamageStore.setState({ damage: { file, reason } });
      log.error(`[DB] The library file ${file} is damaged: ${reason}`).catch(() => {});
    });
  return true;
}

/** Reports every failed command that tells of the library's damage. Answers the function that stops it. */
export function watchLibraryDamage() {
  return onInvokeFailure((cmd, args, error) => {
    if (isLibraryCommandFailure(cmd, args, error)) reportLibraryError(error);
  });
}

/** Asks the native side to read the library file once; its error is reported like any other. */
export async function checkLibraryHealth() {
  const report = await invoke('db_health');
  if (report?.error) reportLibraryError(report.error);
  return report;
}
