import { enqueueWrite, readKey, writeKey } from './storeFile.js';
import { mergeIntoMirror, readMirror, writeMirror } from './mirror.js';
import { vault } from './vault.js';
import {
  joinSettingsSecrets, proxyProfileVaultKeys, removeSettingsSecrets, splitSettingsSecrets,
} from './settingsSecrets.js';

export const SETTINGS_DEBOUNCE_MS = 300;

const asObject = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});

async function readStoredSettings() {
  return asObject(await readKey('settings'));
}

// Moves credentials an older version left in the file into the vault and takes
// them out of the file. Runs in the write queue and re-reads the file there, so
// it never undoes a write queued before it. A credential the vault refused stays
// in the file: losing it would be worse than keeping it where it already is.
async function moveFileSecretsToVault(secrets) {
  const refused = new Set();
  for (const [key, value] of secrets) {
    if (!(await vault.put(key, value))) refused.add(key);
  }
  const current = await readStoredSettings();
  const cleaned = removeSettingsSecrets(current, (key) => !refused.has(key));
  if (JSON.stringify(cleaned) !== JSON.stringify(current)) await writeKey('settings', cleaned);
}

let mirrorChecked = false;

// The mirror of an older version may hold credentials too. They go to the vault
// when it holds none yet, and out of the mirror.
async function moveMirrorSecretsToVault() {
  if (mirrorChecked) return;
  mirrorChecked = true;
  const { secrets } = splitSettingsSecrets(readMirror(), { onlyPresent: true });
  if (secrets.size === 0) return;
  for (const [key, value] of secrets) {
    if ((await vault.get(key)) === null) await vault.put(key, value);
  }
  writeMirror(splitSettingsSecrets(readMirror()).clean);
}

/** { success: true, data: the settings object with its credentials }; rejects when the file cannot be opened. */
export async function getSettings() {
  let stored = await readStoredSettings();
  const { clean, secrets } = splitSettingsSecrets(stored, { onlyPresent: true });
  const vaultUsable = await vault.available();
  if (vaultUsable) {
    await moveMirrorSecretsToVault();
    if (secrets.size > 0) {
      // A failed rewrite leaves the file as it was; the values are in the vault's cache.
      await enqueueWrite(() => moveFileSecretsToVault(secrets)).catch(() => {});
      stored = clean;
    }
  }
  return { success: true, data: await joinSettingsSecrets(stored, vault) };
}

// Keys waiting for the debounce timer.
let pending = {};
let timer = null;

async function storeSecrets(secrets) {
  if (secrets.size === 0) return;
  const usable = await vault.available();
  for (const [key, value] of secrets) {
    if (usable) await vault.put(key, value);
    else vault.remember(key, value);
  }
}

/**
 * Writes a partial settings object: into the mirror at once, then, behind every
 * earlier store write, into the file. Credentials go to the vault instead.
 */
export function updateSettings(partial = {}) {
  // A direct write of a key supersedes a debounced write of it still waiting.
  for (const key of Object.keys(partial)) delete pending[key];
  const { clean, secrets } = splitSettingsSecrets(partial);
  mergeIntoMirror(clean);
  return enqueueWrite(async () => {
    await storeSecrets(secrets);
    const current = await readStoredSettings();
    if (Object.hasOwn(clean, 'socks5ProxyProfiles') && (await vault.available())) {
      const kept = new Set(proxyProfileVaultKeys(clean));
      for (const key of proxyProfileVaultKeys(current)) {
        if (!kept.has(key)) await vault.put(key, null);
      }
    }
    // A credential written now also replaces a plain leftover of it in the file.
    const next = { ...removeSettingsSecrets(current, (key) => secrets.has(key)), ...clean };
    await writeKey('settings', next);
    return { success: true };
  });
}

/** Collects `partial` for one write 300 ms after the last call. */
export function debouncedUpdateSettings(partial = {}) {
  Object.assign(pending, partial);
  if (timer) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    const batch = pending;
    pending = {};
    updateSettings(batch).catch(() => {});
  }, SETTINGS_DEBOUNCE_MS);
}

/** Writes what the debounce holds at once; resolves when it is written. */
export async function flushDebouncedSettings() {
  if (timer) {
    clearTimeout(timer);
    timer = null;
  }
  const batch = pending;
  pending = {};
  if (Object.keys(batch).length > 0) await updateSettings(batch);
}

/** The stored settings with the not yet written debounced keys laid over them. */
export async function readCurrentSettings() {
  const { data } = await getSettings();
  return { ...data, ...pending };
}

/** One key of the stored settings object as the file holds it; rejects when the file cannot be read. */
export async function readStoredSetting(key) {
  return (await readStoredSettings())[key];
}
