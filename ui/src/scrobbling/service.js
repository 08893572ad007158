// The scrobbling service: links the Trakt account (device code, refreshable
// token) and the Simkl account (PIN, long-lived token) and tells both what the
// user watches. Scrobbles are best effort: nothing here throws at the player.
//
// The Trakt client secret ships inside the program, so it is no secret from
// anyone who has the program: Trakt is treated as a public client, and the
// refresh token, not the secret, is what guards the account.

import { builtInKey } from '../settings/builtInKeys.js';

export const USER_AGENT = 'kemra/1.0';
export const REFRESH_AHEAD_MS = 172_800_000;
export const SLOW_DOWN_STEP_S = 5;
const SIMKL_APP = { 'app-name': 'kemra', 'app-version': '1.0' };
const SIMKL_ATTEMPTS = 3;
const OOB_REDIRECT = 'urn:ietf:wg:oauth:2.0:oob';
const CONFIG_HINT = 'This build was made without the Trakt application credentials.';

// Every catalogue choice of both home pages, as an unlinked account leaves them.
export const EMPTY_CATALOGUE_CHOICES = Object.freeze({
  traktCatalogsEnabled: {},
  traktCatalogOrder: [],
  traktCatalogsBeforeAddon: false,
  traktEnabledLists: [],
  traktNuvioCatalogsEnabled: {},
  traktNuvioCatalogOrder: [],
  traktNuvioCatalogsBeforeAddon: false,
  traktNuvioEnabledLists: [],
});
const emptyChoices = () => JSON.parse(JSON.stringify(EMPTY_CATALOGUE_CHOICES));

const clampPercent = (value) => Math.min(100, Math.max(0, Number(value) || 0));
const withQuery = (url, query) => {
  const params = new URLSearchParams(Object.entries(query).filter(([, value]) => value !== undefined && value !== null && value !== ''));
  const text = params.toString();
  return text ? `${url}?${text}` : url;
};

/** The ids of a media that the services accept: an IMDb id beginning "tt", a TMDB id above 0. */
export function mediaIds(media) {
  const ids = {};
  if (typeof media?.imdbId === 'string' && media.imdbId.startsWith('tt')) ids.imdb = media.imdbId;
  const tmdb = Number(media?.tmdbId);
  if (Number.isInteger(tmdb) && tmdb > 0) ids.tmdb = tmdb;
  return ids;
}

function traktBody(media, percent) {
  const ids = mediaIds(media);
  const withIds = (object) => (Object.keys(ids).length > 0 ? { ...object, ids } : object);
  const body = { progress: clampPercent(percent) };
  if (media.type === 'series') {
    body.show = withIds({ title: media.title });
    body.episode = { season: Number(media.season) || 1, number: Number(media.episode) || 1 };
  } else {
    const year = Number.parseInt(media.year, 10);
    body.movie = withIds({ title: media.title, ...(Number.isFinite(year) ? { year } : {}) });
  }
  return body;
}

function simklBody(media, percent) {
  const ids = mediaIds(media);
  const year = Number.parseInt(media.year, 10);
  const item = { title: media.title, ...(Number.isFinite(year) ? { year } : {}), ids };
  const body = { progress: Math.round(clampPercent(percent) * 100) / 100 };
  if (media.type === 'series') {
    body.show = item;
    body.episode = { season: Number(media.season) || 1, number: Number(media.episode) || 1 };
  } else {
    body.movie = item;
  }
  return body;
}

/**
 * `fetch(url, {method, headers, body})` -> Response-like; `endpoint(name)` the
 * base URL of "trakt" or "simkl"; `settings` {get() -> the settings,
 * setTrakt(fields), setSimkl(fields)}; `now()` in ms; `sleep(ms)`.
 */
export function createScrobbler({ fetch, endpoint, settings, now = Date.now, sleep = (ms) => new Promise((done) => setTimeout(done, ms)) }) {
  let refreshing = null;
  const session = { media: null, active: false, counter: 0 };

  async function request(url, { method = 'GET', headers = {}, body } = {}) {
    const init = { method, headers: { 'User-Agent': USER_AGENT, ...headers } };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers['Content-Type'] = 'application/json';
    }
    let response;
    try {
      response = await fetch(url, init);
    } catch (error) {
      throw new Error(error?.message || `HTTP request failed to ${url}`);
    }
    if (!response) throw new Error(`HTTP request failed to ${url}`);
    return response;
  }
  const readJson = async (response) => {
    try {
      return JSON.parse(await response.text());
    } catch {
      return null;
    }
  };

  // ---- Trakt account ----
  function traktApp() {
    const s = settings.get();
    return { clientId: builtInKey(s, 'traktClientId'), clientSecret: builtInKey(s, 'traktClientSecret') };
  }
  function requireTraktApp() {
    const app = traktApp();
    if (!app.clientId) throw new Error(`Trakt client_id is not configured. ${CONFIG_HINT}`);
    if (!app.clientSecret) throw new Error(`Trakt client_secret is not configured. ${CONFIG_HINT}`);
    return app;
  }
  const traktUrl = (path) => `${endpoint('trakt')}${path}`;
  const traktHeaders = (clientId, token) => ({
    'trakt-api-version': '2',
    'trakt-api-key': clientId,
    ...(token ? { Authorization: `Bearer ${token}` } : {}),
  });

  function isTraktConfigured() {
    const app = traktApp();
    return Boolean(app.clientId && app.clientSecret);
  }

  async function generateTraktDeviceCode() {
    const { clientId } = requireTraktApp();
    const response = await request(traktUrl('/oauth/device/code'), {
      method: 'POST', headers: traktHeaders(clientId), body: { client_id: clientId },
    });
    if (!response.ok) throw new Error('Failed to generate Trakt device code');
    return readJson(response);
  }

  /**
   * One poll of the device token: {success: true} once linked; {success:
   * false} while pending, with `slowDown` when the service asked for a longer
   * interval (429); {success: false, error} when the flow is over.
   */
  async function pollTraktToken(deviceCode) {
    let app;
    try {
      app = requireTraktApp();
    } catch (error) {
      return { success: false, error: error.message };
    }
    let response;
    try {
      response = await request(traktUrl('/oauth/device/token'), {
        method: 'POST',
        headers: traktHeaders(app.clientId),
        body: { code: deviceCode, client_id: app.clientId, client_secret: app.clientSecret },
      });
    } catch (error) {
      return { success: false, error: error.message };
    }
    if (response.status === 400) return { success: false };
    if (response.status === 429) return { success: false, slowDown: true };
    if (response.status === 404 || response.status === 410) return { success: false, error: 'Device code expired' };
    if (!response.ok) return { success: false, error: 'Authorization failed' };
    const answer = await readJson(response);
    if (!answer?.access_token) return { success: false, error: 'Authorization failed' };
    settings.setTrakt({
      traktEnabled: true,
      traktAccessToken: answer.access_token,
      traktRefreshToken: answer.refresh_token ?? null,
      traktTokenExpiresAt: now() + Number(answer.expires_in ?? 0) * 1000,
      traktScrobbleEnabled: true,
      ...emptyChoices(),
    });
    return { success: true };
  }

  function logoutTrakt() {
    settings.setTrakt({
      traktEnabled: false,
      traktAccessToken: null,
      traktRefreshToken: null,
      traktTokenExpiresAt: null,
      traktScrobbleEnabled: false,
      ...emptyChoices(),
    });
  }

  async function runRefresh(force) {
    const s = settings.get();
    if (!s.traktRefreshToken) return false;
    const expiresAt = Number(s.traktTokenExpiresAt);
    if (!force && s.traktAccessToken && Number.isFinite(expiresAt) && expiresAt - now() > REFRESH_AHEAD_MS) return true;
    const app = traktApp();
    if (!app.clientId || !app.clientSecret) return false;
    let response;
    try {
      response = await request(traktUrl('/oauth/token'), {
        method: 'POST',
        headers: traktHeaders(app.clientId),
        body: {
          grant_type: 'refresh_token',
          refresh_token: s.traktRefreshToken,
          client_id: app.clientId,
          client_secret: app.clientSecret,
          redirect_uri: OOB_REDIRECT,
        },
      });
    } catch {
      return false;
    }
    if ([400, 401, 403].includes(response.status)) {
      logoutTrakt();
      return false;
    }
    if (!response.ok) return false;
    const answer = await readJson(response);
    if (!answer?.access_token) return false;
    settings.setTrakt({
      traktAccessToken: answer.access_token,
      traktRefreshToken: answer.refresh_token ?? s.traktRefreshToken,
      traktTokenExpiresAt: now() + Number(answer.expires_in ?? 0) * 1000,
    });
    return true;
  }

  /** Refreshes the access token when it is near its end (or when forced); one refresh at a time. */
  function refreshTraktToken(force = false) {
    if (refreshing) return refreshing;
    refreshing = runRefresh(force).finally(() => {
      refreshing = null;
    });
    return refreshing;
  }

  /** An authorised Trakt call -> the last response, or null while Trakt is not linked. */
  async function makeTraktAuthorizedRequest(url, options = {}) {
    const s = settings.get();
    if (!s.traktEnabled || !s.traktAccessToken) return null;
    const { clientId } = traktApp();
    const send = (token) => request(url, { ...options, headers: { ...options.headers, ...traktHeaders(clientId, token) } });
    const first = await send(s.traktAccessToken);
    if (first.status !== 401) return first;
    if (!(await refreshTraktToken(true))) return first;
    return send(settings.get().traktAccessToken);
  }

  // ---- Simkl account ----
  const simklUrl = (path) => `${endpoint('simkl')}${path}`;
  const simklQuery = () => ({ client_id: builtInKey(settings.get(), 'simklClientId'), ...SIMKL_APP });

  async function generateSimklPinCode() {
    const response = await request(withQuery(simklUrl('/oauth/pin'), simklQuery()));
    if (!response.ok) throw new Error(`Failed to request Simkl PIN code (${response.status})`);
    const answer = await readJson(response);
    if (!answer?.user_code) throw new Error('Simkl PIN response missing user_code');
    return answer;
  }

  async function pollSimklPin(userCode) {
    let response;
    try {
      response = await request(withQuery(simklUrl(`/oauth/pin/${encodeURIComponent(userCode)}`), simklQuery()));
    } catch {
      return { success: false, error: 'Simkl PIN poll request failed' };
    }
    if (!response.ok) return { success: false, error: `Simkl PIN poll failed (${response.status})` };
    const answer = await readJson(response);
    if (answer?.device_code) return { success: false, error: 'The code has expired. Please try again.' };
    if (answer?.result === 'OK' && answer.access_token) {
      settings.setSimkl({ simklEnabled: true, simklAccessToken: answer.access_token, simklScrobbleEnabled: true });
      return { success: true, accessToken: answer.access_token };
    }
    return { success: false };
  }

  function logoutSimkl() {
    settings.setSimkl({ simklEnabled: false, simklAccessToken: null, simklScrobbleEnabled: false });
  }

  // ---- Scrobbles ----
  async function traktScrobble(action, media, percent) {
    const s = settings.get();
    if (!s.traktEnabled || !s.traktScrobbleEnabled || !s.traktAccessToken) return;
    if (media.sourceId === 'jellyfin' && !s.jellyfinTraktScrobbleEnabled) return;
    try {
      await makeTraktAuthorizedRequest(traktUrl(`/scrobble/${action}`), { method: 'POST', body: traktBody(media, percent) });
    } catch {
      // Best effort.
    }
  }

  async function simklScrobble(action, media, percent) {
    const s = settings.get();
    if (!s.simklEnabled || !s.simklScrobbleEnabled || !s.simklAccessToken) return;
    if (media.sourceId === 'jellyfin' && !s.jellyfinSimklScrobbleEnabled) return;
    const title = String(media.title ?? '').trim();
    if (Object.keys(mediaIds(media)).length === 0 && (!title || title === 'Unknown Video')) return;
    const url = withQuery(simklUrl(`/scrobble/${action}`), simklQuery());
    const body = simklBody(media, percent);
    let limited = 0;
    for (let attempt = 1; attempt <= SIMKL_ATTEMPTS; attempt += 1) {
      let response;
      try {
        response = await request(url, { method: 'POST', headers: { Authorization: `Bearer ${s.simklAccessToken}` }, body });
      } catch {
        return;
      }
      if (response.status === 401) {
        settings.setSimkl({ simklEnabled: false, simklAccessToken: null });
        return;
      }
      const rateLimited = response.status === 429
        || (response.status === 400 && /rate_limit/i.test(await response.text().catch(() => '')));
      if (!rateLimited || attempt === SIMKL_ATTEMPTS) return;
      limited += 1;
      await sleep(2 ** limited * 1000);
    }
  }

  const both = (action, media, percent) => Promise.all([
    traktScrobble(action, media, percent),
    simklScrobble(action, media, percent),
  ]).then(() => undefined);

  function startScrobble(media) {
    if (!media) return Promise.resolve();
    session.counter += 1;
    session.media = { ...media };
    session.active = true;
    return both('start', session.media, media.progressPercent);
  }

  function updateActiveMediaIds(imdbId, tmdbId) {
    if (!session.media) return;
    if (imdbId) session.media.imdbId = imdbId;
    if (tmdbId !== undefined && tmdbId !== null && tmdbId !== '') {
      const digits = typeof tmdbId === 'string' ? tmdbId.replace(/\D/g, '') : tmdbId;
      if (digits !== '') session.media.tmdbId = Number(digits);
    }
  }

  function updateScrobble(percent) {
    if (!session.active || !session.media) return Promise.resolve();
    session.media.progressPercent = percent;
    return traktScrobble('start', session.media, percent);
  }

  function pauseScrobble() {
    if (!session.active || !session.media) return Promise.resolve();
    return both('pause', session.media, session.media.progressPercent);
  }

  async function stopScrobble(percent) {
    if (!session.active || !session.media) return;
    const media = session.media;
    const mine = session.counter;
    media.progressPercent = percent;
    session.active = false;
    await both('stop', media, percent);
    if (session.counter === mine) session.media = null;
  }

  /** Marks a title watched on both services, leaving the playing session alone. */
  function markAsWatched(media) {
    if (!media) return Promise.resolve();
    return both('stop', media, 100);
  }

  return {
    isTraktConfigured,
    generateTraktDeviceCode,
    pollTraktToken,
    refreshTraktToken,
    makeTraktAuthorizedRequest,
    logoutTrakt,
    generateSimklPinCode,
    pollSimklPin,
    logoutSimkl,
    startScrobble,
    updateActiveMediaIds,
    updateScrobble,
    pauseScrobble,
    stopScrobble,
    markAsWatched,
    activeMedia: () => (session.media ? { ...session.media } : null),
    traktUrl,
  };
}
