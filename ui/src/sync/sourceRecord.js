// Changes a sync makes to a stored source record: only the changed fields,
// put on the record as stored right now, never on the sync's working copy
// (which carries a resolved user agent and working fields of its own).

import { rawMessage } from './syncLog.js';

/** Saves `changes` onto the freshly read record of `sourceId`; answers whether it was saved. */
export async function saveSourceFields(ctx, sourceId, changes, log) {
  const storage = ctx.storage();
  try {
    if (!storage?.saveSource) throw new Error('Storage API not available');
    const answer = await storage.getSources();
    const stored = (answer?.data ?? []).find((record) => record.id === sourceId);
    if (!stored) throw new Error('Source not found');
    const saved = await storage.saveSource({ ...stored, ...changes });
    if (saved?.error) throw new Error(saved.error);
    return true;
  } catch (error) {
    log?.(rawMessage(error));
    return false;
  }
}

const SECRET_KEYS = /(?:^|[?&;])(username|password|token|play_token|mac)=([^&#;]*)/gi;

/** The credentials a URL carries: its user info and its secret query values. */
function credentialsOf(url, secrets) {
  const text = String(url ?? '');
  const found = new Set();
  const userInfo = text.match(/^[a-z][a-z0-9+.-]*:\/\/([^/?#]*)@/i);
  if (userInfo) found.add(`userinfo:${userInfo[1]}`);
  for (const match of text.matchAll(SECRET_KEYS)) found.add(`${match[1].toLowerCase()}:${match[2]}`);
  for (const secret of secrets) {
    if (typeof secret === 'string' && secret.length >= 2 && (text.includes(secret) || text.includes(encodeURIComponent(secret)))) {
      found.add(`value:${secret}`);
    }
  }
  return found;
}

/**
 * Whether `next` may replace `previous` in the stored record: it must carry
 * no credentials that `previous` did not already hold, so that a guide URL
 * built from the account's password never lands in the plain record.
 */
export function mayStoreUrl(next, previous, secrets) {
  const had = credentialsOf(previous, secrets);
  for (const credential of credentialsOf(next, secrets)) if (!had.has(credential)) return false;
  return true;
}
