// Test set-up for the scrobbling service: the services' fake served in process
// as the shell's fetch, settings in memory with the store's Trakt and Simkl
// setter rules, a clock the test moves and pauses that only record.
import { DEVICE, PIN, SIMKL_APP, TRAKT_APP, createScrobbleServices } from '../../../tests/fakes/scrobble_services.mjs';
import { fetchFrom } from '../test/fakeShellFetch.js';
import { EMPTY_CATALOGUE_CHOICES, createScrobbler } from './service.js';

export { DEVICE, PIN, TRAKT_APP, SIMKL_APP };
export const START = Date.UTC(2024, 4, 1, 18);
export const ORIGIN = 'http://127.0.0.1:9';

const TRAKT_DEFAULTS = {
  traktEnabled: false, traktAccessToken: null, traktRefreshToken: null, traktTokenExpiresAt: null, traktScrobbleEnabled: false,
  ...EMPTY_CATALOGUE_CHOICES,
};

export function memorySettings(initial = {}) {
  let state = {
    traktClientId: TRAKT_APP.clientId, traktClientSecret: TRAKT_APP.clientSecret, simklClientId: SIMKL_APP.clientId,
    ...TRAKT_DEFAULTS, simklEnabled: false, simklAccessToken: null, simklScrobbleEnabled: false,
    jellyfinTraktScrobbleEnabled: false, jellyfinSimklScrobbleEnabled: false,
    ...initial,
  };
  return {
    get: () => state,
    set(fields) {
      state = { ...state, ...fields };
    },
    setTrakt(fields) {
      const next = {};
      for (const [key, value] of Object.entries(fields)) next[key] = value ?? structuredClone(TRAKT_DEFAULTS[key]);
      state = { ...state, ...next };
    },
    setSimkl(fields) {
      state = { ...state, ...Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined)) };
    },
  };
}

/**
 * The fake, a scrobbler over it and the recorded pauses. `linked` starts with
 * working Trakt tokens; `store` replaces the settings in memory ({get, set, setTrakt, setSimkl}).
 */
export function scrobbleHarness({ settings = {}, linked = false, simkl = false, fakeOptions, store: given } = {}) {
  const fake = createScrobbleServices(fakeOptions);
  fake.origin = ORIGIN;
  const clock = { now: START };
  const store = given ?? memorySettings(settings);
  if (linked) {
    const tokens = fake.issueTokens();
    store.set({
      traktEnabled: true, traktScrobbleEnabled: true, traktAccessToken: tokens.access_token,
      traktRefreshToken: tokens.refresh_token, traktTokenExpiresAt: START + 90 * 86_400_000,
    });
  }
  if (simkl) store.set({ simklEnabled: true, simklScrobbleEnabled: true, simklAccessToken: fake.simklToken });
  const pauses = [];
  const { fetch } = fetchFrom(fake);
  const endpoint = (name) => ({ trakt: ORIGIN, simkl: `${ORIGIN}/simkl`, posters: `${ORIGIN}/posters` })[name];
  const scrobbler = createScrobbler({
    fetch,
    endpoint,
    settings: store,
    now: () => clock.now,
    sleep: async (ms) => {
      pauses.push(ms);
    },
  });
  return { fake, store, clock, pauses, scrobbler, endpoint };
}

/** The page's settings store in the shape the harness takes. */
export function storeSettings(useSettingsStore) {
  return {
    get: () => useSettingsStore.getState(),
    set: (fields) => useSettingsStore.setState(fields),
    setTrakt: (fields) => useSettingsStore.getState().setTraktSettings(fields),
    setSimkl: (fields) => useSettingsStore.getState().setSimklSettings(fields),
  };
}
