import { describe, expect, it } from 'vitest';
import { createPlaylistsStore, PLAYLISTS_KEY } from './playlistsStore.js';

// A repeatable random source: the same sequence on every run.
function seeded(seed = 7) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

function setup() {
  const clock = { now: 1_000 };
  const storage = window.localStorage;
  storage.clear();
  const store = createPlaylistsStore({ storage, now: () => clock.now, random: seeded() });
  return { store, clock, storage, state: () => store.getState() };
}

const ids = (playlist) => playlist.items.map((item) => item.title);
const film = (title) => ({ itemType: 'movie', mediaId: title, title });

describe('playlists', () => {
  it('a blank name makes "My Playlist"; renaming to blanks keeps the name', () => {
    const { state, clock } = setup();
    const created = state().createPlaylist('   ');
    expect(created).toMatchObject({ name: 'My Playlist', removeAfterWatching: false, autoplayNext: true, showSourceName: true });
    expect(created.id).toMatch(/^pl_1000_[0-9a-z]{5}$/);
    clock.now = 2_000;
    state().renamePlaylist(created.id, ' \t ');
    expect(state().playlists[0]).toMatchObject({ name: 'My Playlist', updatedAt: 1_000 });
    state().renamePlaylist(created.id, '  Weekend ');
    expect(state().playlists[0]).toMatchObject({ name: 'Weekend', updatedAt: 2_000 });
  });

  it('keeps only the playlists in local storage, new ones first', () => {
    const { state, storage } = setup();
    const first = state().createPlaylist('One');
    state().createPlaylist('Two');
    state().addItemToPlaylist(first.id, film('A'));
    state().randomizePlaylistItems(first.id);
    const stored = JSON.parse(storage.getItem(PLAYLISTS_KEY));
    expect(stored.version).toBe(0);
    expect(Object.keys(stored.state)).toEqual(['playlists']);
    expect(stored.state.playlists.map((playlist) => playlist.name)).toEqual(['Two', 'One']);
  });

  it('gives a batch stable ids and times in its order', () => {
    const { state } = setup();
    const { id } = state().createPlaylist('P');
    const added = state().addItemsToPlaylist(id, [film('A'), film('B')]);
    expect(added.map((item) => [item.playlistId, item.addedAt])).toEqual([[id, 1_000], [id, 1_001]]);
    expect(added[1].id).toMatch(new RegExp(`^${id}_1000_1_[0-9a-z]{5}$`));
  });

  it('randomizing twice and undoing twice restores the first order; an item added between goes after it', () => {
    const { state } = setup();
    const { id } = state().createPlaylist('P');
    state().addItemsToPlaylist(id, ['A', 'B', 'C', 'D', 'E', 'F'].map(film));
    const original = ids(state().playlists[0]);
    state().randomizePlaylistItems(id);
    state().randomizePlaylistItems(id);
    expect(state().randomizeHistory[id]).toHaveLength(2);
    expect(ids(state().playlists[0]).sort()).toEqual(original);
    state().addItemToPlaylist(id, film('G'));
    state().undoRandomizePlaylistItems(id);
    state().undoRandomizePlaylistItems(id);
    expect(ids(state().playlists[0])).toEqual([...original, 'G']);
    expect(state().randomizeHistory[id]).toBeUndefined();
    state().undoRandomizePlaylistItems(id);
    expect(ids(state().playlists[0])).toEqual([...original, 'G']);
  });

  it.each([
    ['to the list length', 0, 3],
    ['from the list length', 3, 0],
    ['from below zero', -1, 1],
  ])('reordering %s changes nothing', (_name, from, to) => {
    const { state, clock } = setup();
    const { id } = state().createPlaylist('P');
    state().addItemsToPlaylist(id, ['A', 'B', 'C'].map(film));
    clock.now = 5_000;
    state().reorderPlaylistItems(id, from, to);
    expect(ids(state().playlists[0])).toEqual(['A', 'B', 'C']);
    expect(state().playlists[0].updatedAt).toBe(1_000);
    state().reorderPlaylistItems(id, 0, 2);
    expect(ids(state().playlists[0])).toEqual(['B', 'C', 'A']);
  });

  it('flags missing from an older playlist count as their defaults when toggled', () => {
    const { state, store } = setup();
    store.setState({ playlists: [{ id: 'old', name: 'Old', items: [] }] });
    state().toggleAutoplayNext('old');
    state().toggleShowSourceName('old');
    state().toggleRemoveAfterWatching('old');
    expect(state().playlists[0]).toMatchObject({ autoplayNext: false, showSourceName: false, removeAfterWatching: true });
  });

  it('an empty list of ids to remove leaves the playlist untouched; deleting drops its history', () => {
    const { state, clock } = setup();
    const { id } = state().createPlaylist('P');
    const [a] = state().addItemsToPlaylist(id, [film('A'), film('B')]);
    state().randomizePlaylistItems(id);
    clock.now = 9_000;
    state().removeItemsFromPlaylist(id, []);
    expect(state().playlists[0].updatedAt).toBe(1_000);
    state().removeItemFromPlaylist(id, a.id);
    expect(ids(state().playlists[0])).toEqual(['B']);
    state().deletePlaylist(id);
    expect(state()).toMatchObject({ playlists: [], randomizeHistory: {} });
  });
});
