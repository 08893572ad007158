// Every call the page makes to the Nuvio service, over the client's request
// (method, path, body?, token?). P is a profile index (1 to 4).

const first = (answer) => (Array.isArray(answer) ? answer[0] : undefined);
const list = (answer) => (Array.isArray(answer) ? answer : []);

/** The progress cursor in any of the forms the service answers it; else 0. */
export function readCursor(answer) {
  let value = answer;
  if (Array.isArray(value)) value = value[0];
  if (value && typeof value === 'object') value = value.cursor;
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

export function createNuvioApi(request) {
  const rpc = (name, body, token) => request('POST', `rest/v1/rpc/${name}`, body, token);
  const profileRows = (table, token, profile) => request(
    'GET', `rest/v1/${table}?profile_id=eq.${encodeURIComponent(profile)}&order=sort_order.asc`, undefined, token,
  ).then(list);

  return {
    signIn: (email, password) => request('POST', 'auth/v1/token?grant_type=password', { email, password }),
    signUp: (email, password) => request('POST', 'auth/v1/signup', { email, password }),
    signOut: (token) => request('POST', 'auth/v1/logout', undefined, token),

    pullProfiles: (token) => rpc('sync_pull_profiles', {}, token).then(list),
    pushProfiles: (token, profiles) => rpc('sync_push_profiles', { p_profiles: profiles }, token),
    deleteProfile: (token, profile) => rpc('sync_delete_profile_data', { p_profile_id: profile }, token),
    async verifyPin(token, profile, pin) {
      const answer = await rpc('verify_profile_pin', { p_profile_id: profile, p_pin: pin }, token);
      if (!Array.isArray(answer)) return answer;
      return answer[0] ?? { unlocked: false, retry_after_seconds: 0, message: null };
    },

    pullCollections: (token, profile) => rpc('sync_pull_collections', { p_profile_id: profile }, token)
      .then((answer) => list(first(answer)?.collections_json)),

    pullAddons: (token, profile) => profileRows('addons', token, profile),
    pushAddons: (token, profile, addons) => rpc('sync_push_addons', { p_profile_id: profile, p_addons: addons }, token),
    pullPlugins: (token, profile) => profileRows('plugins', token, profile),
    pushPlugins: (token, profile, plugins) => rpc('sync_push_plugins', { p_profile_id: profile, p_plugins: plugins }, token),

    pullLibrary: (token, profile, limit = 500, offset = 0) => rpc(
      'sync_pull_library', { p_profile_id: profile, p_limit: limit, p_offset: offset }, token,
    ).then(list),
    pushLibrary: (token, profile, items) => rpc('sync_push_library', { p_profile_id: profile, p_items: items }, token),

    progressCursor: (token, profile) => rpc(
      'sync_get_watch_progress_delta_cursor', { p_profile_id: profile }, token,
    ).then(readCursor),
    progressDelta: (token, profile, since, limit = 900) => rpc(
      'sync_pull_watch_progress_delta', { p_profile_id: profile, p_since_event_id: since, p_limit: limit }, token,
    ).then(list),
    pullProgress: (token, profile, limit = 500) => rpc(
      'sync_pull_watch_progress', { p_profile_id: profile, p_limit: limit }, token,
    ).then(list),
    pushProgress: (token, profile, entries) => rpc(
      'sync_push_watch_progress', { p_profile_id: profile, p_entries: entries }, token,
    ),

    pullSettings: (token, profile) => rpc(
      'sync_pull_profile_settings_blob', { p_profile_id: profile, p_platform: 'desktop' }, token,
    ).then((answer) => first(answer)?.settings_json ?? null),
    pushSettings: (token, profile, settings) => rpc(
      'sync_push_profile_settings_blob', { p_profile_id: profile, p_platform: 'desktop', p_settings_json: settings }, token,
    ),
    pullHomeLayout: (token, profile) => rpc(
      'sync_pull_home_catalog_settings', { p_profile_id: profile, p_platform: 'home_catalog_shared' }, token,
    ).then((answer) => first(answer)?.settings_json ?? null),
    pushHomeLayout: (token, profile, layout) => rpc(
      'sync_push_home_catalog_settings',
      { p_profile_id: profile, p_platform: 'home_catalog_shared', p_settings_json: layout },
      token,
    ),
  };
}
