// Source passwords (the account's, each backup account's and the catch-up
// account's) live in one vault entry per source, keyed by the source's id.

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value) => (typeof value === 'string' && value !== '' ? value : null);

export const sourceVaultKey = (id) => `source.${id}`;

export function hasSourceId(source) {
  return isObject(source) && (typeof source.id === 'string' || typeof source.id === 'number') && source.id !== '';
}

/** The record without passwords, and its passwords (null when it has none). */
export function splitSourceSecrets(source) {
  const clean = { ...source };
  const secret = {};
  if (Object.hasOwn(clean, 'password')) {
    if (text(clean.password)) secret.password = clean.password;
    delete clean.password;
  }
  if (Array.isArray(clean.backup_credentials)) {
    const backups = [];
    clean.backup_credentials = clean.backup_credentials.map((credential, index) => {
      if (!isObject(credential)) return credential;
      const { password, ...rest } = credential;
      if (text(password)) backups[index] = password;
      return rest;
    });
    if (backups.length > 0) secret.backupPasswords = Array.from(backups, (value) => value ?? null);
  }
  if (isObject(clean.xtream_catchup)) {
    const { password, ...rest } = clean.xtream_catchup;
    if (text(password)) secret.catchupPassword = password;
    clean.xtream_catchup = rest;
  }
  return { clean, secret: Object.keys(secret).length > 0 ? secret : null };
}

export function sourceHasPlainPassword(source) {
  return isObject(source) && splitSourceSecrets(source).secret !== null;
}

function parseSecret(value) {
  try {
    const parsed = JSON.parse(value);
    return isObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** The record with its vault passwords filled in where the record has none. */
export function joinSourceSecrets(source, vaultText) {
  const secret = vaultText ? parseSecret(vaultText) : null;
  if (!secret || !isObject(source)) return source;
  const joined = { ...source };
  if (!text(joined.password) && text(secret.password)) joined.password = secret.password;
  if (Array.isArray(joined.backup_credentials) && Array.isArray(secret.backupPasswords)) {
    joined.backup_credentials = joined.backup_credentials.map((credential, index) => {
      const password = text(secret.backupPasswords[index]);
      if (!isObject(credential) || text(credential.password) || !password) return credential;
      return { ...credential, password };
    });
  }
  if (isObject(joined.xtream_catchup) && !text(joined.xtream_catchup.password) && text(secret.catchupPassword)) {
    joined.xtream_catchup = { ...joined.xtream_catchup, password: secret.catchupPassword };
  }
  return joined;
}
