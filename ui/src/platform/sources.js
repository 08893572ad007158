import { enqueueWrite, readKey, writeKey } from './storeFile.js';
import { vault } from './vault.js';
import {
  hasSourceId, joinSourceSecrets, sourceHasPlainPassword, sourceVaultKey, splitSourceSecrets,
} from './sourceSecrets.js';

const asList = (value) => (Array.isArray(value) ? value : []);
const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

async function readStoredSources() {
  return asList(await readKey('sources'));
}

async function joinSource(source) {
  if (!hasSourceId(source)) return source;
  return joinSourceSecrets(source, await vault.get(sourceVaultKey(source.id)));
}

// Puts the record's passwords into the vault; answers the record the file
// should hold: without passwords, or as given when the vault cannot take them.
async function recordForFile(source) {
  if (!hasSourceId(source)) return source;
  if (!(await vault.available())) return source;
  const { clean, secret } = splitSourceSecrets(source);
  const stored = await vault.put(sourceVaultKey(source.id), secret ? JSON.stringify(secret) : null);
  return stored ? clean : source;
}

// Passwords an older version kept in the file move to the vault; the file is
// re-read inside the write queue so no queued write is undone.
async function movePlainPasswords(ids) {
  const list = await readStoredSources();
  let changed = false;
  const next = [];
  for (const source of list) {
    if (hasSourceId(source) && ids.has(source.id) && sourceHasPlainPassword(source)) {
      const record = await recordForFile(await joinSource(source));
      changed ||= record !== source;
      next.push(record);
    } else {
      next.push(source);
    }
  }
  if (changed) await writeKey('sources', next);
}

export async function getSources() {
  const list = await readStoredSources();
  const plain = list.filter((source) => hasSourceId(source) && sourceHasPlainPassword(source));
  if (plain.length > 0 && (await vault.available())) {
    await enqueueWrite(() => movePlainPasswords(new Set(plain.map((source) => source.id)))).catch(() => {});
  }
  return { success: true, data: await Promise.all(list.map(joinSource)) };
}

export async function getSource(id) {
  const { data } = await getSources();
  return { success: true, data: data.find((source) => source?.id === id) };
}

/**
 * Replaces the source with the same id or appends it. When the vault could not
 * take the passwords they are in the file, and the answer says so with
 * `plainPasswords: true`.
 */
export function saveSource(source) {
  return enqueueWrite(async () => {
    const record = await recordForFile(source);
    const list = [...(await readStoredSources())];
    const index = list.findIndex((entry) => entry?.id === source?.id);
    if (index >= 0) list[index] = record;
    else list.push(record);
    await writeKey('sources', list);
    return sourceHasPlainPassword(record) ? { success: true, plainPasswords: true } : { success: true };
  }).catch((error) => ({ success: false, error: errorText(error) }));
}

/**
 * Replaces the whole list in one write (a restore's list, in its order). A
 * record whose id is listed now and that brings no passwords of its own keeps
 * the ones it has here, so the vault entry survives; the vault entries of the
 * ids no longer listed are removed.
 */
export function replaceSources(list) {
  return enqueueWrite(async () => {
    const current = new Map();
    for (const source of await readStoredSources()) {
      if (hasSourceId(source)) current.set(String(source.id), source);
    }
    const records = [];
    for (const source of asList(list)) {
      const before = hasSourceId(source) ? current.get(String(source.id)) : undefined;
      const kept = before ? splitSourceSecrets(await joinSource(before)).secret : null;
      const joined = kept ? joinSourceSecrets(source, JSON.stringify(kept)) : source;
      records.push(await recordForFile(joined));
    }
    await writeKey('sources', records);
    const listed = new Set(records.filter(hasSourceId).map((source) => String(source.id)));
    if (await vault.available()) {
      for (const [id, source] of current) {
        if (!listed.has(id)) await vault.put(sourceVaultKey(source.id), null);
      }
    }
    return { success: true };
  }).catch((error) => ({ success: false, error: errorText(error) }));
}

export function deleteSource(id) {
  return enqueueWrite(async () => {
    const list = await readStoredSources();
    await writeKey('sources', list.filter((entry) => entry?.id !== id));
    if (await vault.available()) await vault.put(sourceVaultKey(id), null);
    return { success: true };
  }).catch((error) => ({ success: false, error: errorText(error) }));
}
