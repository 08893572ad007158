import { beforeEach, describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { createOverridesStore } from './overridesStore.js';
import { createPlaylistsStore } from './playlistsStore.js';
import { applyRefreshedItems, refreshItems, refreshPlaylistItem, UNRESOLVABLE_PRUNE_MS } from './refresh.js';

const DAY = 24 * 60 * 60 * 1000;
const START = Date.UTC(2025, 0, 10);

const LIBRARY = `
  INSERT INTO vodMovies (stream_id, source_id, name, title, stream_icon, backdrop_path, direct_url, duration, year, plot)
    VALUES ('m1', 'src', 'Provider Name', NULL, 'm1.jpg', 'm1-back.jpg', 'http://127.0.0.1:9/m1.mkv', '95', '1999', 'Provider plot');
  INSERT INTO vodSeries (series_id, source_id, name, cover, backdrop_path) VALUES ('s1', 'src2', 'The Show', 's1.jpg', 's1-back.jpg');
  INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, direct_url, duration) VALUES
    ('e1', 's1', 1, 2, 'Pilot', 'http://127.0.0.1:9/e1.mkv', 45),
    ('e2', 's1', 1, 3, '', 'http://127.0.0.1:9/e2.mkv', NULL);
`;

async function setup() {
  const { db } = await openLibrary();
  for (const statement of LIBRARY.split(';').map((text) => text.trim()).filter(Boolean)) await db.execute(statement);
  const clock = { now: START };
  window.localStorage.clear();
  const playlists = createPlaylistsStore({ storage: window.localStorage, now: () => clock.now });
  const deps = () => ({ db, now: clock.now });
  // One refresh pass over every playlist, as the playlists view runs it.
  const pass = async () => {
    const items = playlists.getState().playlists.flatMap((playlist) => playlist.items);
    applyRefreshedItems(await refreshItems(items, deps()), { playlists: playlists.getState(), now: clock.now });
  };
  return { db, clock, playlists, deps, pass };
}

const movieItem = { itemType: 'movie', mediaId: 'm1', title: 'Old title', sourceId: 'src', duration: 60 };
const episodeItem = { itemType: 'episode', mediaId: 'e1', seriesId: 's1', title: 'Old', sourceId: 'src2' };

beforeEach(() => window.localStorage.clear());

describe('refreshing playlist items', () => {
  it('takes a movie\'s title, artwork, address and length (minutes as seconds) from the library', async () => {
    const { deps } = await setup();
    expect(await refreshPlaylistItem({ ...movieItem, unresolvableSince: 5 }, deps())).toMatchObject({
      title: 'Provider Name', poster: 'm1.jpg', backdropUrl: 'm1-back.jpg', directUrl: 'http://127.0.0.1:9/m1.mkv',
      sourceId: 'src', duration: 95 * 60, unresolvableSince: undefined,
    });
  });

  it.each([
    ['with an episode title', episodeItem, { title: 'The Show - S01E02: Pilot', episodeTitle: 'Pilot', duration: 2700 }],
    ['without one, keeping the old length', { ...episodeItem, mediaId: 'e2', duration: 1200 },
      { title: 'The Show - S01E03', episodeTitle: undefined, duration: 1200 }],
  ])('builds an episode\'s title from its series %s', async (_name, item, expected) => {
    const { deps } = await setup();
    expect(await refreshPlaylistItem(item, deps())).toMatchObject({
      seriesTitle: 'The Show', poster: 's1.jpg', backdropUrl: 's1-back.jpg', sourceId: 'src2', seasonNum: 1, ...expected,
    });
  });

  it('an episode of another series is not found', async () => {
    const { deps } = await setup();
    expect((await refreshPlaylistItem({ ...episodeItem, seriesId: 's9' }, deps())).unresolvableSince).toBe(START);
  });

  it('returns the item unchanged when the library fails', async () => {
    const item = { ...movieItem };
    expect(await refreshPlaylistItem(item, { db: { query: async () => { throw new Error('closed'); } }, now: START })).toBe(item);
  });

  it('keeps a deleted movie for three days, then takes it out of every playlist', async () => {
    const { db, clock, playlists, pass } = await setup();
    const one = playlists.getState().createPlaylist('One');
    const two = playlists.getState().createPlaylist('Two');
    playlists.getState().addItemsToPlaylist(one.id, [movieItem, episodeItem]);
    playlists.getState().addItemToPlaylist(two.id, movieItem);
    await db.execute("DELETE FROM vodMovies WHERE stream_id = 'm1'");
    const movies = () => playlists.getState().playlists.flatMap((playlist) => playlist.items).filter((item) => item.mediaId === 'm1');

    await pass();
    expect(movies().map((item) => [item.unresolvableSince, item.title])).toEqual([[START, 'Old title'], [START, 'Old title']]);
    clock.now = START + UNRESOLVABLE_PRUNE_MS;
    await pass();
    expect(movies().map((item) => item.unresolvableSince)).toEqual([START, START]);
    clock.now = START + 3 * DAY + 1;
    await pass();
    expect(movies()).toEqual([]);
    expect(playlists.getState().playlists.find((playlist) => playlist.id === one.id).items.map((item) => item.title))
      .toEqual(['The Show - S01E02: Pilot']);
  });

  it('a movie that comes back before then is kept and no longer marked', async () => {
    const { db, clock, playlists, pass } = await setup();
    const { id } = playlists.getState().createPlaylist('P');
    playlists.getState().addItemToPlaylist(id, movieItem);
    await db.execute("UPDATE vodMovies SET stream_id = 'gone' WHERE stream_id = 'm1'");
    await pass();
    await db.execute("UPDATE vodMovies SET stream_id = 'm1' WHERE stream_id = 'gone'");
    clock.now = START + 2 * DAY;
    await pass();
    expect(playlists.getState().playlists[0].items[0]).toMatchObject({ title: 'Provider Name', unresolvableSince: undefined });
  });
});

describe('local files', () => {
  const localMovie = { itemType: 'movie', mediaId: 'local_7', sourceId: 'local', title: 'Home video', directUrl: '/v/home.mkv' };
  const library = (entries) => ({
    load: async () => entries,
    groupLocal: () => [],
    localEntryToStoredMovie: (entry) => ({ name: entry.title, stream_icon: entry.poster, direct_url: entry.path }),
  });

  it('are left as they are while the local library has not loaded', async () => {
    const { deps } = await setup();
    expect(await refreshPlaylistItem(localMovie, deps())).toEqual(localMovie);
  });

  it.each([
    ['marked when the loaded library lacks them', [], { unresolvableSince: START, title: 'Home video' }],
    ['refreshed from their entry, matched by path whatever the case', [
      { id: '9', type: 'movie', title: 'Home Video (1998)', path: '/V/HOME.mkv', runtime: 30, poster: 'p.jpg', unavailable: true },
    ], { title: 'Home Video (1998)', poster: 'p.jpg', duration: 1800, sourceName: 'Local', unavailable: true }],
  ])('are %s', async (_name, entries, expected) => {
    const { deps } = await setup();
    expect(await refreshPlaylistItem(localMovie, { ...deps(), localLibrary: library(entries) })).toMatchObject(expected);
  });
});

describe('overrides in a refresh', () => {
  it('a title-only override renames the movie and leaves its artwork; clearing it restores the provider\'s title', async () => {
    const { db, deps } = await setup();
    const overrides = createOverridesStore({ db, now: () => START });
    await overrides.getState().setOverride('m1', 'movie', { title: 'My Cut' });
    expect(await refreshPlaylistItem(movieItem, deps())).toMatchObject({ title: 'My Cut', poster: 'm1.jpg' });
    await overrides.getState().clearOverride('m1', 'movie');
    expect((await refreshPlaylistItem(movieItem, deps())).title).toBe('Provider Name');
  });
});
