// Which parts of the settings object are credentials, and the vault entry each
// one lives in. The file and the local-storage mirror never hold them.

export const SECRET_SETTING_KEYS = [
  'socks5ProxyPassword', 'traktAccessToken', 'traktRefreshToken', 'simklAccessToken', 'tmdbApiKey', 'posterDbApiKey',
];
export const SECRET_SUBTITLE_FIELDS = ['openSubtitlesPassword', 'openSubtitlesToken', 'subsourceApiKey'];
const PROFILES = 'socks5ProxyProfiles';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function profileVaultId(profile, index) {
  return typeof profile?.id === 'string' && profile.id !== '' ? profile.id : `index-${index}`;
}

export const settingsVaultKey = {
  setting: (key) => key,
  subtitle: (field) => `subtitleSettings.${field}`,
  proxyProfile: (profile, index) => `${PROFILES}.${profileVaultId(profile, index)}.password`,
};

// A credential value as the vault should hold it: text, or null for "none".
function secretValue(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * Splits a settings object (whole or partial) into the object without its
 * credentials and a map of vault key to value (null: the credential was
 * cleared). With `onlyPresent`, empty credentials are not reported, which is
 * what a migration wants: an empty leftover must not wipe a vault entry.
 */
export function splitSettingsSecrets(object, { onlyPresent = false } = {}) {
  const clean = { ...object };
  const secrets = new Map();
  const found = (key, value) => {
    const text = secretValue(value);
    if (text !== null || !onlyPresent) secrets.set(key, text);
  };

  for (const key of SECRET_SETTING_KEYS) {
    if (!Object.hasOwn(clean, key)) continue;
    found(settingsVaultKey.setting(key), clean[key]);
    delete clean[key];
  }
  if (isObject(clean.subtitleSettings)) {
    const subtitles = { ...clean.subtitleSettings };
    for (const field of SECRET_SUBTITLE_FIELDS) {
      if (!Object.hasOwn(subtitles, field)) continue;
      found(settingsVaultKey.subtitle(field), subtitles[field]);
      delete subtitles[field];
    }
    clean.subtitleSettings = subtitles;
  }
  if (Array.isArray(clean[PROFILES])) {
    clean[PROFILES] = clean[PROFILES].map((profile, index) => {
      if (!isObject(profile) || !Object.hasOwn(profile, 'password')) return profile;
      const { password, ...rest } = profile;
      found(settingsVaultKey.proxyProfile(profile, index), password);
      return rest;
    });
  }
  return { clean, secrets };
}

/** The settings object as a backup file may hold it: without any credential. */
export function stripSettingsCredentials(object) {
  return splitSettingsSecrets(object ?? {}).clean;
}

/** The vault keys of the proxy profiles listed in a settings object. */
export function proxyProfileVaultKeys(object) {
  const profiles = Array.isArray(object?.[PROFILES]) ? object[PROFILES] : [];
  return profiles.filter(isObject).map((profile, index) => settingsVaultKey.proxyProfile(profile, index));
}

/**
 * Puts the vault's credentials back into a settings object read from the file.
 * A non-empty value still in the object (the vault could not take it) wins.
 */
export async function joinSettingsSecrets(object, vault) {
  const joined = { ...object };
  for (const key of SECRET_SETTING_KEYS) {
    if (secretValue(joined[key]) !== null) continue;
    const value = await vault.get(settingsVaultKey.setting(key));
    if (value !== null) joined[key] = value;
  }
  const subtitles = isObject(joined.subtitleSettings) ? { ...joined.subtitleSettings } : {};
  let subtitlesFound = false;
  for (const field of SECRET_SUBTITLE_FIELDS) {
    if (secretValue(subtitles[field]) !== null) continue;
    const value = await vault.get(settingsVaultKey.subtitle(field));
    if (value !== null) {
      subtitles[field] = value;
      subtitlesFound = true;
    }
  }
  if (subtitlesFound || isObject(joined.subtitleSettings)) joined.subtitleSettings = subtitles;
  if (Array.isArray(joined[PROFILES])) {
    joined[PROFILES] = await Promise.all(joined[PROFILES].map(async (profile, index) => {
      if (!isObject(profile) || secretValue(profile.password) !== null) return profile;
      const value = await vault.get(settingsVaultKey.proxyProfile(profile, index));
      return value !== null ? { ...profile, password: value } : profile;
    }));
  }
  return joined;
}

/** Removes from `object` the credentials whose vault key `shouldRemove` accepts. */
export function removeSettingsSecrets(object, shouldRemove) {
  const result = { ...object };
  for (const key of SECRET_SETTING_KEYS) {
    if (Object.hasOwn(result, key) && shouldRemove(settingsVaultKey.setting(key))) delete result[key];
  }
  if (isObject(result.subtitleSettings)) {
    const subtitles = { ...result.subtitleSettings };
    for (const field of SECRET_SUBTITLE_FIELDS) {
      if (Object.hasOwn(subtitles, field) && shouldRemove(settingsVaultKey.subtitle(field))) delete subtitles[field];
    }
    result.subtitleSettings = subtitles;
  }
  if (Array.isArray(result[PROFILES])) {
    result[PROFILES] = result[PROFILES].map((profile, index) => {
      if (!isObject(profile) || !Object.hasOwn(profile, 'password')) return profile;
      if (!shouldRemove(settingsVaultKey.proxyProfile(profile, index))) return profile;
      const { password: _removed, ...rest } = profile;
      return rest;
    });
  }
  return result;
}
