import { describe, expect, it } from 'vitest';
import { decodeStremioWatched, encodeStremioWatched } from './watched.js';
import {
  ACCOUNT, START, addon, addonList, memoryVault, openAccount, rows, signIn, signedIn,
} from './testing.js';

const iso = (ms) => new Date(ms).toISOString();
const episodes = (series, count) => Array.from({ length: count }, (_, i) => ({
  id: `${series}:1:${i + 1}`, season: 1, episode: i + 1, title: `Part ${i + 1}`,
}));
const puts = (fake) => fake.requests.filter((request) => request.method === 'datastorePut').map((request) => request.body.changes[0]);
const stateOf = (setup) => setup.useStremioAuthStore.getState();

describe('signing in and out', () => {
  it('keeps the key in the vault only, and the password nowhere', async () => {
    const setup = await openAccount();
    await signIn(setup);
    const { authKey } = stateOf(setup);
    expect(authKey).toMatch(/^session-/);
    expect(setup.vault.stored.get('stremio.authKey')).toBe(authKey);
    expect(setup.storage.getItem('stremio-auth-store')).toContain(ACCOUNT.email);
    expect(setup.storage.dump()).not.toContain(authKey);
    expect(setup.storage.dump()).not.toContain(ACCOUNT.password);
    expect(JSON.stringify(stateOf(setup))).not.toContain(ACCOUNT.password);
    expect(stateOf(setup).lastSyncTime).toBe(START);
  });

  it('is signed in at the next start from the vault, and a stored key is not taken', async () => {
    const storage = new (await import('./testing.js')).MemoryStorage();
    storage.setItem('stremio-auth-store', JSON.stringify({ state: { authKey: 'from-storage', user: { email: 'a@b' } }, version: 0 }));
    const signedOut = await openAccount({ storage });
    expect([stateOf(signedOut).authKey, stateOf(signedOut).user]).toEqual([null, { email: 'a@b' }]);
    const restarted = await openAccount({ vault: memoryVault({ 'stremio.authKey': 'from-vault' }) });
    expect(stateOf(restarted).authKey).toBe('from-vault');
  });

  it('fails a wrong password with the account text, signed out', async () => {
    const setup = await openAccount();
    await expect(stateOf(setup).login(ACCOUNT.email, 'wrong')).rejects.toThrow('Wrong email or password');
    expect(stateOf(setup)).toMatchObject({ authKey: null, isSyncing: false, error: 'Wrong email or password' });
    expect(setup.vault.stored.size).toBe(0);
  });

  it('logs out with all three syncs off, which a new login keeps', async () => {
    const setup = await openAccount();
    await signIn(setup);
    const { authKey } = stateOf(setup);
    await stateOf(setup).logout();
    expect(stateOf(setup)).toMatchObject({
      authKey: null, user: null, lastSyncTime: null, cloudLibraryItems: [], syncLibrary: false, syncProgress: false, syncAddons: false,
    });
    expect(setup.vault.stored.has('stremio.authKey')).toBe(false);
    expect(setup.fake.sessions.has(authKey)).toBe(false);
    await signIn(setup);
    expect(stateOf(setup)).toMatchObject({ syncLibrary: false, syncProgress: false, syncAddons: false });
  });
});

describe('a sync', () => {
  it('runs once at a time: a second call shares the first, and an account addon joins once', async () => {
    const manifest = { id: 'org.example.streams', name: 'Streams', resources: ['stream'] };
    const addons = addonList([addon('community.cinemeta')]);
    const setup = await openAccount({
      addons,
      fakeOptions: {
        addons: [{ transportUrl: 'http://127.0.0.1:9/streams/manifest.json', manifest, flags: { official: false, protected: true } }],
      },
    });
    signedIn(setup);
    const [first, second] = [stateOf(setup).syncNow(), stateOf(setup).syncNow()];
    expect(second).toBe(first);
    await Promise.all([first, second]);
    expect(addons.installed.map((entry) => entry.id)).toEqual(['community.cinemeta', 'org.example.streams']);
    expect(setup.fake.requests.filter((request) => request.method === 'addonCollectionGet')).toHaveLength(1);
    expect(setup.fake.addons.map((entry) => [entry.transportUrl, entry.flags.protected])).toEqual([
      ['http://127.0.0.1:9/community.cinemeta/manifest.json', false], ['http://127.0.0.1:9/streams/manifest.json', true],
    ]);
    expect(addons.positionsSynced).toBe(1);
  });

  it('imports the progress of removed and of temporary items', async () => {
    const setup = await openAccount({
      fakeOptions: {
        library: [
          { _id: 'tt1', name: 'Gone', type: 'movie', removed: true, temp: true, state: { video_id: 'tt1', timeOffset: 1_800_000, duration: 7_200_000 } },
          { _id: 'tt2', name: 'Seen', type: 'movie', removed: false, temp: true, state: { video_id: 'tt2', timeOffset: 600_000, duration: 6_000_000 } },
          { _id: 'tt3', name: 'Dropped', type: 'movie', removed: true, temp: false, state: { video_id: 'tt3', timeOffset: 600_000, duration: 6_000_000 } },
        ],
      },
    });
    signedIn(setup);
    await stateOf(setup).syncNow();
    const history = setup.useStremioWatchHistoryStore.getState().history.map((entry) => [entry.metaId, entry.progressFraction]);
    expect(history).toEqual([['tt2', 0.1], ['tt1', 0.25]]);
    expect(rows(setup.file, 'SELECT media_id, source_id, progress_seconds, total_duration FROM vod_history ORDER BY media_id')).toEqual([
      { media_id: 'tt1', source_id: 'stremio', progress_seconds: 1800, total_duration: 7200 },
      { media_id: 'tt2', source_id: 'stremio', progress_seconds: 600, total_duration: 6000 },
    ]);
    expect(setup.useStremioLibraryStore.getState().library).toEqual([]);
  });

  it('does not push back what the same run removed', async () => {
    const setup = await openAccount({
      fakeOptions: {
        library: [
          { _id: 'tt1', name: 'Removed there', type: 'movie', removed: true, temp: false, state: {} },
          { _id: 'tt2', name: 'Watched there', type: 'movie', removed: false, temp: true, state: {} },
        ],
      },
    });
    for (const id of ['tt1', 'tt2', 'tt3']) setup.useStremioLibraryStore.getState().addLocalLibraryItem({ id, type: 'movie', name: id });
    signedIn(setup);
    await stateOf(setup).syncNow();
    expect(setup.useStremioLibraryStore.getState().library.map((record) => record.id)).toEqual(['tt3']);
    expect(puts(setup.fake).map((item) => [item._id, item.removed, item.temp])).toEqual([['tt3', false, false]]);
    expect(setup.fake.items.get('tt1').removed).toBe(true);
  });

  it('brings a watched series in with its addon meta, its finished episodes and its position', async () => {
    const videos = episodes('tt5', 4);
    const setup = await openAccount({
      addons: addonList([addon('streams-only', ['movie']), addon('meta', ['series'])], { tt5: { id: 'tt5', type: 'series', name: 'Show', videos } }),
      fakeOptions: {
        library: [{
          _id: 'tt5', name: 'Show', type: 'series', removed: false, temp: false,
          state: { watched: encodeStremioWatched(['tt5:1:1', 'tt5:1:2'], videos), video_id: 'tt5:1:3', timeOffset: 900_000, duration: 3_000_000 },
        }],
      },
    });
    signedIn(setup);
    await stateOf(setup).syncNow();
    expect(setup.addons.metaRequests).toEqual([{ addon: 'meta', type: 'series', id: 'tt5' }]);
    expect(setup.useStremioLibraryStore.getState().library[0]).toMatchObject({ id: 'tt5', videoCount: 4, lastChecked: START });
    const watch = setup.useStremioWatchHistoryStore.getState();
    expect(['tt5:1:1', 'tt5:1:2', 'tt5:1:3'].map((id) => watch.episodeProgress[id]?.finished)).toEqual([true, true, false]);
    expect(watch.getEpisodeProgressFraction('tt5:1:3')).toBe(0.3);
    expect(watch.history[0]).toMatchObject({ metaId: 'tt5', lastWatchedVideoId: 'tt5:1:3', lastSeason: 1, lastEpisode: 3 });
    expect(rows(setup.file, 'SELECT episode_id, title, progress_seconds, total_duration, completed FROM episode_history ORDER BY episode_id')).toEqual([
      { episode_id: 'tt5:1:1', title: 'Part 1', progress_seconds: 1, total_duration: 1, completed: 1 },
      { episode_id: 'tt5:1:2', title: 'Part 2', progress_seconds: 1, total_duration: 1, completed: 1 },
      { episode_id: 'tt5:1:3', title: 'Part 3', progress_seconds: 900, total_duration: 3000, completed: 0 },
    ]);
  });

  it('pushes a film with its own running time when the history knows it, else the assumed one', async () => {
    const setup = await openAccount({
      sql: `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration)
              VALUES ('tt1', 'movie', 'stremio', 'Known', 1, 1500, 6000)`,
    });
    const library = setup.useStremioLibraryStore.getState();
    const watch = setup.useStremioWatchHistoryStore.getState();
    for (const id of ['tt1', 'tt2']) {
      library.addLocalLibraryItem({ id, type: 'movie', name: id });
      watch.recordMovieWatch(id, id, null);
      setup.useStremioWatchHistoryStore.getState().updateMovieProgress(id, id === 'tt1' ? 0.25 : 0.95);
    }
    signedIn(setup);
    await stateOf(setup).syncNow();
    const states = Object.fromEntries(puts(setup.fake).map((item) => [item._id, item.state]));
    expect(states.tt1).toMatchObject({ video_id: 'tt1', timeOffset: 1_500_000, duration: 6_000_000, flaggedWatched: 0, timesWatched: 0 });
    expect(states.tt2).toMatchObject({ video_id: 'tt2', timeOffset: 6_840_000, duration: 7_200_000, flaggedWatched: 1, timesWatched: 1 });
  });

  it('pushes a series with its finished episodes as the watched field', async () => {
    const videos = episodes('tt6', 10);
    const setup = await openAccount();
    setup.useStremioLibraryStore.getState().addLocalLibraryItem({ id: 'tt6', type: 'series', name: 'Six', videos });
    for (const n of [2, 7]) setup.useStremioWatchHistoryStore.getState().updateEpisodeProgress('tt6', `tt6:1:${n}`, 1, 1, n);
    signedIn(setup);
    await stateOf(setup).syncNow();
    const [item] = puts(setup.fake);
    expect(item.state).toMatchObject({ video_id: 'tt6:1:7', timeOffset: 0, duration: 2_700_000, lastWatched: iso(START) });
    expect([...decodeStremioWatched(item.state.watched, videos)]).toEqual(['tt6:1:2', 'tt6:1:7']);
  });

  it('keeps the steps done before a failure and reports it', async () => {
    const setup = await openAccount({ addons: addonList([addon('a')]) });
    signedIn(setup);
    setup.fake.failNext('datastoreMeta', { status: 500 });
    await stateOf(setup).syncNow();
    expect(stateOf(setup)).toMatchObject({ isSyncing: false, error: 'API HTTP 500 for datastoreMeta', lastSyncTime: null });
    expect(setup.fake.addons).toHaveLength(1);
  });

  it('does nothing while signed out', async () => {
    const setup = await openAccount();
    await stateOf(setup).syncNow();
    expect(setup.fake.requests).toEqual([]);
  });
});

describe('the progress of what plays', () => {
  it('counts a film reported at 95 % as watched once, at offset 0', async () => {
    const setup = await openAccount({
      fakeOptions: { library: [{ _id: 'tt1', name: 'Film', type: 'movie', removed: false, temp: false, state: { timesWatched: 2 } }] },
    });
    setup.useStremioLibraryStore.getState().addLocalLibraryItem({ id: 'tt1', type: 'movie', name: 'Film' });
    signedIn(setup);
    for (let report = 0; report < 2; report += 1) {
      await stateOf(setup).syncPlaybackProgress('tt1', null, 5700, 6000, 'movie', 'Film', 'p.jpg');
    }
    const item = setup.fake.items.get('tt1');
    expect(item.state).toMatchObject({ timeOffset: 0, duration: 6_000_000, video_id: 'tt1', flaggedWatched: 1, timesWatched: 3, timeWatched: 5_700_000 });
    expect([item.removed, item.temp]).toEqual([false, false]);
    expect(stateOf(setup).cloudLibraryItems).toEqual([item]);
  });

  it('writes a title outside the library as temporary, with the watched episodes of both sides', async () => {
    const videos = episodes('tt8', 3);
    const setup = await openAccount({
      addons: addonList([addon('meta', ['series'])], { tt8: { id: 'tt8', videos } }),
      fakeOptions: { library: [{ _id: 'tt8', name: 'Eight', type: 'series', temp: true, removed: false, state: { watched: encodeStremioWatched(['tt8:1:1'], videos) } }] },
    });
    setup.useStremioWatchHistoryStore.getState().updateEpisodeProgress('tt8', 'tt8:1:2', 1, 1, 2);
    signedIn(setup);
    await stateOf(setup).syncPlaybackProgress('tt8', 'tt8:1:3', 100, 3000, 'series', 'Eight', null);
    const item = setup.fake.items.get('tt8');
    expect(item.state).toMatchObject({ timeOffset: 100_000, duration: 3_000_000, video_id: 'tt8:1:3' });
    expect([...decodeStremioWatched(item.state.watched, videos)]).toEqual(['tt8:1:1', 'tt8:1:2']);
    expect([item.removed, item.temp]).toEqual([true, true]);
  });

  it('leaves continue watching here and on the account when dismissed', async () => {
    const setup = await openAccount({
      sql: `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration)
              VALUES ('tt1', 'movie', 'stremio', 'Film', 1, 100, 6000)`,
      fakeOptions: { library: [{ _id: 'tt1', name: 'Film', type: 'movie', temp: true, removed: false, state: { timeOffset: 100_000, duration: 6_000_000 } }] },
    });
    setup.useStremioWatchHistoryStore.getState().recordMovieWatch('tt1', 'Film', null);
    signedIn(setup);
    await stateOf(setup).syncNow();
    await stateOf(setup).dismissFromContinueWatching('tt1', 'movie');
    expect(setup.fake.items.get('tt1').state.timeOffset).toBe(0);
    expect(rows(setup.file, 'SELECT COUNT(*) AS n FROM vod_history')).toEqual([{ n: 0 }]);
    expect(setup.useStremioWatchHistoryStore.getState().history).toEqual([]);
  });
});

describe('library changes', () => {
  it('tell the account while it syncs the library: a title with progress stays as temporary', async () => {
    const setup = await openAccount({
      fakeOptions: { library: [{ _id: 'tt2', name: 'Two', type: 'movie', removed: false, temp: false, state: { timeOffset: 5000 } }] },
    });
    signedIn(setup);
    await stateOf(setup).syncNow();
    const library = setup.useStremioLibraryStore.getState();
    library.addToLibrary({ id: 'tt1', type: 'movie', name: 'One', videos: [] });
    library.removeFromLibrary('tt1');
    library.removeFromLibrary('tt2');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(puts(setup.fake).map((item) => [item._id, item.removed, item.temp])).toEqual([
      ['tt1', false, false], ['tt1', true, true], ['tt2', false, true],
    ]);
    expect(setup.fake.items.get('tt2').state).toEqual({ timeOffset: 5000 });
  });

  it('stay local while signed out or with library sync off', async () => {
    const setup = await openAccount();
    setup.useStremioLibraryStore.getState().addToLibrary({ id: 'tt1', type: 'movie', name: 'One' });
    signedIn(setup, { syncLibrary: false });
    setup.useStremioLibraryStore.getState().removeFromLibrary('tt1');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(puts(setup.fake)).toEqual([]);
  });
});
