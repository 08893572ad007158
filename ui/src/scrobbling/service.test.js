import { describe, expect, it } from 'vitest';
import { DEVICE, PIN, START, scrobbleHarness } from './testing.js';

const MOVIE = { title: 'Heat', year: '1995', imdbId: 'tt0113277', tmdbId: 949, type: 'movie', sourceId: 'stremio', progressPercent: 12 };
const EPISODE = { title: 'The Wire', imdbId: 'tt0306414', type: 'series', season: 1, episode: 3, sourceId: 'stremio' };

describe('Trakt device flow', () => {
  it.each([
    ['400 keeps polling', 400, { success: false }],
    ['429 keeps polling and asks to slow down', 429, { success: false, slowDown: true }],
    ['404 ends the flow', 404, { success: false, error: 'Device code expired' }],
    ['410 ends the flow', 410, { success: false, error: 'Device code expired' }],
    ['another failure ends the flow', 503, { success: false, error: 'Authorization failed' }],
  ])('%s', async (_name, status, expected) => {
    const { fake, scrobbler, store } = scrobbleHarness();
    fake.cue('/oauth/device/token', { status });
    expect(await scrobbler.pollTraktToken(DEVICE.deviceCode)).toEqual(expected);
    expect(store.get().traktEnabled).toBe(false);
  });

  it('links the account once the code is approved, with empty catalogue choices', async () => {
    const { fake, scrobbler, store, clock } = scrobbleHarness({ settings: { traktCatalogOrder: ['history'], traktNuvioEnabledLists: [{ id: 'x' }] } });
    const code = await scrobbler.generateTraktDeviceCode();
    expect(code).toMatchObject({ device_code: DEVICE.deviceCode, user_code: DEVICE.userCode, interval: 5 });
    expect(await scrobbler.pollTraktToken(code.device_code)).toEqual({ success: false });
    fake.approveDevice();
    expect(await scrobbler.pollTraktToken(code.device_code)).toEqual({ success: true });
    expect(store.get()).toMatchObject({
      traktEnabled: true, traktScrobbleEnabled: true, traktAccessToken: fake.tokens.access, traktRefreshToken: fake.tokens.refresh,
      traktTokenExpiresAt: clock.now + 7_776_000_000, traktCatalogOrder: [], traktNuvioEnabledLists: [],
    });
    const sent = fake.calls('trakt', '/oauth/device/code')[0];
    expect(sent.headers).toMatchObject({ 'trakt-api-version': '2', 'trakt-api-key': store.get().traktClientId, 'user-agent': 'kemra/1.0' });
  });

  it.each([
    ['traktClientId', 'Trakt client_id is not configured.'],
    ['traktClientSecret', 'Trakt client_secret is not configured.'],
  ])('without %s the flow fails before any request', async (key, message) => {
    const { fake, scrobbler } = scrobbleHarness({ settings: { [key]: '' } });
    expect(scrobbler.isTraktConfigured()).toBe(false);
    await expect(scrobbler.generateTraktDeviceCode()).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });
});

describe('Trakt token refresh', () => {
  it('is skipped while the token has more than two days left, and made when forced', async () => {
    const { fake, scrobbler, store } = scrobbleHarness({ linked: true });
    store.set({ traktTokenExpiresAt: START + 3 * 86_400_000 });
    expect(await scrobbler.refreshTraktToken()).toBe(true);
    expect(fake.calls('trakt', '/oauth/token')).toHaveLength(0);
    expect(await scrobbler.refreshTraktToken(true)).toBe(true);
    expect(fake.calls('trakt', '/oauth/token')).toHaveLength(1);
    expect(store.get().traktAccessToken).toBe(fake.tokens.access);
    expect(fake.calls('trakt', '/oauth/token')[0].body).toMatchObject({ grant_type: 'refresh_token', redirect_uri: 'urn:ietf:wg:oauth:2.0:oob' });
  });

  it('runs once for concurrent callers, who share its result', async () => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true });
    const results = await Promise.all([scrobbler.refreshTraktToken(true), scrobbler.refreshTraktToken(true), scrobbler.refreshTraktToken()]);
    expect(results).toEqual([true, true, true]);
    expect(fake.calls('trakt', '/oauth/token')).toHaveLength(1);
  });

  it('answered 401 unlinks Trakt and resets its catalogue choices', async () => {
    const { fake, scrobbler, store } = scrobbleHarness({
      linked: true, settings: { traktCatalogsEnabled: { history: true }, traktNuvioCatalogOrder: ['watchlist'], traktCatalogsBeforeAddon: true },
    });
    fake.cue('/oauth/token', { status: 401 });
    expect(await scrobbler.refreshTraktToken(true)).toBe(false);
    expect(store.get()).toMatchObject({
      traktEnabled: false, traktAccessToken: null, traktRefreshToken: null, traktTokenExpiresAt: null, traktScrobbleEnabled: false,
      traktCatalogsEnabled: {}, traktNuvioCatalogOrder: [], traktCatalogsBeforeAddon: false,
    });
  });

  it('a server failure keeps the account', async () => {
    const { fake, scrobbler, store } = scrobbleHarness({ linked: true });
    fake.cue('/oauth/token', { status: 503 });
    expect(await scrobbler.refreshTraktToken(true)).toBe(false);
    expect(store.get().traktEnabled).toBe(true);
  });
});

describe('Trakt scrobbles', () => {
  it('a 401 refreshes the token and repeats the scrobble once with the new token', async () => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true });
    fake.cue('/scrobble/start', { status: 401 });
    await scrobbler.startScrobble(MOVIE);
    const sent = fake.calls('trakt', '/scrobble/start');
    expect(sent).toHaveLength(2);
    expect(fake.calls('trakt', '/oauth/token')).toHaveLength(1);
    expect(sent[1].headers.authorization).toBe(`Bearer ${fake.tokens.access}`);
    expect(sent[0].headers.authorization).not.toBe(sent[1].headers.authorization);
    expect(sent[1].body).toEqual({ progress: 12, movie: { title: 'Heat', year: 1995, ids: { imdb: 'tt0113277', tmdb: 949 } } });
  });

  it.each([
    ['an episode without numbers as 1/1', { title: 'Show', type: 'series', sourceId: 'local' }, true,
      { progress: 0, show: { title: 'Show' }, episode: { season: 1, number: 1 } }],
    ['progress clamped to 100', { ...MOVIE, imdbId: 'nm1', tmdbId: '0', progressPercent: 140 }, true,
      { progress: 100, movie: { title: 'Heat', year: 1995 } }],
    ['Jellyfin media not at all while its flag is off', { ...MOVIE, sourceId: 'jellyfin' }, false, null],
  ])('sends %s', async (_name, media, sent, body) => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true });
    await scrobbler.startScrobble(media);
    const calls = fake.calls('trakt', '/scrobble/start');
    expect(calls).toHaveLength(sent ? 1 : 0);
    if (sent) expect(calls[0].body).toEqual(body);
  });

  it('sends Jellyfin media once its flag is on', async () => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true, settings: { jellyfinTraktScrobbleEnabled: true } });
    await scrobbler.startScrobble({ ...MOVIE, sourceId: 'jellyfin' });
    expect(fake.calls('trakt', '/scrobble/start')).toHaveLength(1);
  });

  it('follows the session: updates to Trakt only, pause and stop to both, nothing once stopped', async () => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true, simkl: true });
    await scrobbler.startScrobble({ ...EPISODE, imdbId: undefined });
    scrobbler.updateActiveMediaIds('tt0306414', 'tmdb:1438');
    await scrobbler.updateScrobble(40);
    await scrobbler.pauseScrobble();
    await scrobbler.stopScrobble(91);
    await scrobbler.updateScrobble(95);
    await scrobbler.pauseScrobble();
    const trakt = fake.calls('trakt').map((call) => [call.path, call.body.progress]);
    const simkl = fake.calls('simkl').map((call) => [call.path, call.body.progress]);
    expect(trakt).toEqual([['/scrobble/start', 0], ['/scrobble/start', 40], ['/scrobble/pause', 40], ['/scrobble/stop', 91]]);
    expect(simkl).toEqual([['/scrobble/start', 0], ['/scrobble/pause', 40], ['/scrobble/stop', 91]]);
    expect(fake.calls('trakt', '/scrobble/stop')[0].body.show.ids).toEqual({ imdb: 'tt0306414', tmdb: 1438 });
    expect(scrobbler.activeMedia()).toBeNull();
  });

  it('a late stop leaves the newer session\'s media alone', async () => {
    const { scrobbler } = scrobbleHarness({ linked: true });
    await scrobbler.startScrobble(MOVIE);
    const stopping = scrobbler.stopScrobble(50);
    await scrobbler.startScrobble(EPISODE);
    await stopping;
    expect(scrobbler.activeMedia()).toMatchObject({ title: 'The Wire' });
  });

  it('markAsWatched sends a 100 % stop to both without touching the session', async () => {
    const { fake, scrobbler } = scrobbleHarness({ linked: true, simkl: true });
    await scrobbler.startScrobble(EPISODE);
    await scrobbler.markAsWatched(MOVIE);
    expect(fake.calls('trakt', '/scrobble/stop')[0].body.progress).toBe(100);
    expect(fake.calls('simkl', '/scrobble/stop')[0].body.progress).toBe(100);
    expect(scrobbler.activeMedia()).toMatchObject({ title: 'The Wire' });
  });
});

describe('Simkl', () => {
  it('links through the PIN once approved', async () => {
    const { fake, scrobbler, store } = scrobbleHarness();
    const pin = await scrobbler.generateSimklPinCode();
    expect(pin.user_code).toBe(PIN.userCode);
    expect(fake.calls('simkl', '/oauth/pin')[0].query).toMatchObject({ 'app-name': 'kemra', 'app-version': '1.0' });
    expect(await scrobbler.pollSimklPin(pin.user_code)).toEqual({ success: false });
    fake.approvePin();
    expect(await scrobbler.pollSimklPin(pin.user_code)).toEqual({ success: true, accessToken: fake.simklToken });
    expect(store.get()).toMatchObject({ simklEnabled: true, simklAccessToken: fake.simklToken, simklScrobbleEnabled: true });
  });

  it.each([
    ['a failure status', { status: 500 }, 'Simkl PIN poll failed (500)'],
    ['an answer with a device code', { status: 200, body: { device_code: 'again' } }, 'The code has expired. Please try again.'],
  ])('a poll answered with %s ends in an error', async (_name, answer, error) => {
    const { fake, scrobbler } = scrobbleHarness();
    fake.cue(`/simkl/oauth/pin/${PIN.userCode}`, answer);
    expect(await scrobbler.pollSimklPin(PIN.userCode)).toEqual({ success: false, error });
  });

  it.each([
    ['429 twice', [{ status: 429 }, { status: 429 }]],
    ['400 RATE_LIMIT twice', [{ status: 400, body: { error: 'rate_limit' } }, { status: 400, body: { error: 'RATE_LIMIT exceeded' } }]],
  ])('a scrobble answered %s and then 201 is sent three times, 2 s and 4 s apart', async (_name, answers) => {
    const { fake, scrobbler, pauses } = scrobbleHarness({ simkl: true });
    fake.cue('/simkl/scrobble/start', ...answers);
    await scrobbler.startScrobble(MOVIE);
    expect(fake.calls('simkl', '/scrobble/start')).toHaveLength(3);
    expect(pauses).toEqual([2000, 4000]);
  });

  it('gives up after three rate-limited attempts', async () => {
    const { fake, scrobbler, pauses } = scrobbleHarness({ simkl: true });
    fake.cue('/simkl/scrobble/start', { status: 429 }, { status: 429 }, { status: 429 }, { status: 429 });
    await scrobbler.startScrobble(MOVIE);
    expect(fake.calls('simkl', '/scrobble/start')).toHaveLength(3);
    expect(pauses).toEqual([2000, 4000]);
  });

  it('a 401 unlinks Simkl', async () => {
    const { fake, scrobbler, store } = scrobbleHarness({ simkl: true });
    fake.cue('/simkl/scrobble/start', { status: 401 });
    await scrobbler.startScrobble(MOVIE);
    expect(store.get()).toMatchObject({ simklEnabled: false, simklAccessToken: null });
  });

  it.each([
    ['a title without ids', { title: 'Unknown Video', type: 'movie' }, 0],
    ['Jellyfin media while its flag is off', { ...MOVIE, sourceId: 'jellyfin' }, 0],
    ['an episode, rounded progress and 1/1', { title: 'Show', type: 'series', progressPercent: 33.3333 }, 1],
  ])('scrobbles %s accordingly', async (_name, media, count) => {
    const { fake, scrobbler } = scrobbleHarness({ simkl: true });
    await scrobbler.startScrobble(media);
    const calls = fake.calls('simkl', '/scrobble/start');
    expect(calls).toHaveLength(count);
    if (count) expect(calls[0].body).toEqual({ progress: 33.33, show: { title: 'Show', ids: {} }, episode: { season: 1, number: 1 } });
  });
});
