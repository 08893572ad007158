// The saved proxy profiles: plain list operations the proxy screen uses.

export const trimmedFields = ({ server = '', username = '', password = '' }) => ({
  server: String(server).trim(), username: String(username).trim(), password: String(password),
});

/** The profile chosen when the screen opens: the active id when it names one, else a profile matching the saved fields. */
export function initialProfileId(profiles, activeId, server, username) {
  if (activeId && profiles.some((profile) => profile.id === activeId)) return activeId;
  const match = profiles.find((profile) => profile.server === server && profile.username === username);
  return match?.id ?? null;
}

/** The list with a new profile appended; answers the list and the new id. */
export function addProfile(profiles, name, fields, makeId = () => globalThis.crypto.randomUUID()) {
  const id = makeId();
  return { profiles: [...profiles, { id, name: String(name).trim(), ...trimmedFields(fields) }], id };
}

export function updateProfile(profiles, id, fields) {
  return profiles.map((profile) => (profile.id === id ? { ...profile, ...trimmedFields(fields) } : profile));
}

export function removeProfile(profiles, id) {
  return profiles.filter((profile) => profile.id !== id);
}

/** Whether the fields hold other values than the profile. */
export function differsFromProfile(profile, fields) {
  if (!profile) return false;
  const typed = trimmedFields(fields);
  return typed.server !== profile.server || typed.username !== profile.username || typed.password !== (profile.password ?? '');
}

/** The one write that applies the screen's proxy configuration. */
export function proxyWrite({ enabled, fields, profiles, activeId }) {
  const typed = trimmedFields(fields);
  return {
    socks5ProxyEnabled: Boolean(enabled),
    socks5ProxyServer: typed.server,
    socks5ProxyUsername: typed.username,
    socks5ProxyPassword: typed.password,
    socks5ProxyProfiles: profiles,
    socks5ProxyActiveProfileId: activeId ?? null,
  };
}
