import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { applyOverride, createOverridesStore, overrideKey } from './overridesStore.js';

const PROVIDER = { stream_id: 'm1', name: 'Provider', title: 'Provider', year: '1999', stream_icon: 'p.jpg', plot: 'Plot', tmdb_id: 5 };

const stored = async (db) => db.query('SELECT override_key, title, year, poster, plot, tmdb_id, updated_at FROM vod_metadata_overrides');

describe('metadata overrides', () => {
  it('a title-only override leaves year, poster and plot to the provider; clearing it restores them all', async () => {
    const { db } = await openLibrary();
    const store = createOverridesStore({ db, now: () => 42 });
    const row = await store.getState().setOverride('m1', 'movie', { title: 'Mine' });
    expect(await stored(db)).toEqual([
      { override_key: 'movie:m1', title: 'Mine', year: null, poster: null, plot: null, tmdb_id: null, updated_at: 42 },
    ]);
    expect(applyOverride(PROVIDER, row)).toEqual({ ...PROVIDER, title: 'Mine', name: 'Mine' });
    await store.getState().clearOverride('m1', 'movie');
    expect(await stored(db)).toEqual([]);
    expect(applyOverride(PROVIDER, store.getState().getOverride('m1', 'movie'))).toBe(PROVIDER);
  });

  it('a field given replaces the stored one (null included), a field left out keeps it', async () => {
    const { db } = await openLibrary();
    const store = createOverridesStore({ db });
    await store.getState().setOverride('s1', 'series', { title: 'T', poster: 'mine.jpg', tmdb_id: 77 });
    const row = await store.getState().setOverride('s1', 'series', { poster: null, plot: 'P' });
    expect(row).toMatchObject({ override_key: overrideKey('s1', 'series'), title: 'T', poster: null, plot: 'P', tmdb_id: 77 });
    expect(applyOverride({ series_id: 's1', name: 'N', cover: 'c.jpg', tmdb_id: 1 }, row))
      .toEqual({ series_id: 's1', name: 'T', title: 'T', cover: 'c.jpg', plot: 'P', tmdb_id: 77 });
  });

  it('hydrates once from the table; a failed read leaves it empty but hydrated', async () => {
    const { db } = await openLibrary();
    await db.execute("INSERT INTO vod_metadata_overrides (override_key, media_id, media_type, title, updated_at) VALUES ('movie:m2', 'm2', 'movie', 'X', 1)");
    const store = createOverridesStore({ db });
    await Promise.all([store.getState().hydrate(), store.getState().hydrate()]);
    expect(store.getState()).toMatchObject({ hydrated: true, overrides: { 'movie:m2': { title: 'X' } } });
    const broken = createOverridesStore({ db: { query: async () => { throw new Error('closed'); } } });
    await broken.getState().hydrate();
    expect(broken.getState()).toMatchObject({ hydrated: true, overrides: {} });
  });
});
