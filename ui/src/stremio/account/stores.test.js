import { describe, expect, it } from 'vitest';
import { START, openAccount, rows } from './testing.js';

const kvRow = (key, value) => `INSERT INTO app_kv (key, value) VALUES ('${key}', '${JSON.stringify(value)}')`;
const entry = { metaId: 'tt1', type: 'movie', name: 'One', progressFraction: 0.5 };
const episode = { videoId: 'tt9:1:1', metaId: 'tt9', finished: true, progressFraction: 1 };

describe('the watch history', () => {
  it.each([
    ['a bare list', [entry], [entry], {}],
    ['the two members', { history: [entry], episodeProgress: { 'tt9:1:1': episode } }, [entry], { 'tt9:1:1': episode }],
    ['a persisted state', { state: { history: [entry], episodeProgress: { 'tt9:1:1': episode } }, version: 0 }, [entry], { 'tt9:1:1': episode }],
    ['anything else', { entries: [entry] }, [], {}],
  ])('is read from app_kv as %s', async (_, stored, history, episodeProgress) => {
    const setup = await openAccount({ sql: kvRow('stremio-watch-history', stored) });
    expect(setup.useStremioWatchHistoryStore.getState()).toMatchObject({ history, episodeProgress });
  });

  it('keeps each title once, newest first, at most 20, with its fraction and last stream', async () => {
    const setup = await openAccount();
    const watch = () => setup.useStremioWatchHistoryStore.getState();
    for (let n = 1; n <= 21; n += 1) watch().recordMovieWatch(`tt${n}`, `Film ${n}`, null, n === 1 ? { url: 'a' } : undefined);
    expect(watch().history.map((item) => item.metaId)).toHaveLength(20);
    watch().recordMovieWatch('tt5', 'Film 5', null, { url: 'five' });
    watch().updateMovieProgress('tt5', 0.4);
    setup.clock.now = START + 1000;
    watch().recordMovieWatch('tt5', 'Film 5', null);
    expect(watch().history[0]).toMatchObject({ metaId: 'tt5', progressFraction: 0.4, lastSelectedStream: { url: 'five' }, watchedAt: START + 1000 });
    expect(watch().history.filter((item) => item.metaId === 'tt5')).toHaveLength(1);
    await setup.kv.flushAll();
    const [{ value }] = rows(setup.file, "SELECT value FROM app_kv WHERE key = 'stremio-watch-history'");
    expect(JSON.parse(value).history[0].metaId).toBe('tt5');
  });

  it('takes the next episode only once the episode is finished, without reordering on progress', async () => {
    const setup = await openAccount();
    const watch = () => setup.useStremioWatchHistoryStore.getState();
    watch().recordEpisodeStart('tt9', 'Nine', null, 'tt9:1:1', 1, 1, 'tt9:1:2', 1, 2);
    expect(watch().history[0]).toMatchObject({ lastWatchedVideoId: 'tt9:1:1', nextVideoId: null });
    watch().recordMovieWatch('tt1', 'One', null);
    watch().updateEpisodeProgress('tt9', 'tt9:1:1', 0.95, 1, 1, 'tt9:1:2', 1, 2);
    expect(watch().history.map((item) => item.metaId)).toEqual(['tt1', 'tt9']);
    expect(watch().history[1]).toMatchObject({ progressFraction: 0.95, nextVideoId: 'tt9:1:2', nextSeason: 1, nextEpisode: 2 });
    watch().recordEpisodeStart('tt9', 'Nine', null, 'tt9:1:1', 1, 1, 'tt9:1:2', 1, 2);
    expect(watch().history[0]).toMatchObject({ metaId: 'tt9', nextVideoId: 'tt9:1:2' });
    expect(watch().episodeProgress['tt9:1:1']).toMatchObject({ finished: true, progressFraction: 0.95 });
    watch().updateEpisodeProgress('tt9', 'tt9:1:1', 0.5, 1, 1, 'tt9:1:2', 1, 2);
    expect(watch().history[0]).toMatchObject({ nextVideoId: null, nextEpisode: null });
    expect([watch().getEpisodeWatched('tt9:1:1'), watch().getEpisodeProgressFraction('tt9:1:1')]).toEqual([false, 0.5]);
  });

  it('marks an episode watched and back, with its row in the episode history', async () => {
    const setup = await openAccount();
    const watch = () => setup.useStremioWatchHistoryStore.getState();
    await watch().toggleEpisodeWatched('tt9:1:3', 'tt9', 1, 3);
    expect(watch().getEpisodeWatched('tt9:1:3')).toBe(true);
    expect(rows(setup.file, 'SELECT episode_id, series_id, source_id, title, progress_seconds FROM episode_history')).toEqual([
      { episode_id: 'tt9:1:3', series_id: 'tt9', source_id: 'stremio', title: '', progress_seconds: 0 },
    ]);
    await watch().toggleEpisodeWatched('tt9:1:3', 'tt9', 1, 3);
    expect(watch().episodeProgress).toEqual({});
    expect(rows(setup.file, 'SELECT COUNT(*) AS n FROM episode_history')).toEqual([{ n: 0 }]);
  });
});

describe('the local library', () => {
  it.each([
    ['a bare list', [{ id: 'tt1' }], ['tt1']],
    ['its member', { library: [{ id: 'tt1' }] }, ['tt1']],
    ['a persisted state', { state: { library: [{ id: 'tt1' }] } }, ['tt1']],
    ['anything else', 'tt1', []],
  ])('is read from app_kv as %s', async (_, stored, ids) => {
    const setup = await openAccount({ sql: kvRow('stremio-library', stored) });
    expect(setup.useStremioLibraryStore.getState().library.map((record) => record.id)).toEqual(ids);
  });

  it('adds a meta once, newest first, with its videos counted and the time checked', async () => {
    const setup = await openAccount();
    const library = () => setup.useStremioLibraryStore.getState();
    library().addToLibrary({ id: 'tt1', type: 'movie', name: 'One' });
    library().addToLibrary({ id: 'tt2', type: 'series', name: 'Two', videos: [{ id: 'a' }, { id: 'b' }], extra: 'dropped' });
    library().addToLibrary({ id: 'tt1', type: 'movie', name: 'Again' });
    expect(library().library).toEqual([
      { id: 'tt2', type: 'series', name: 'Two', videos: [{ id: 'a' }, { id: 'b' }], videoCount: 2, lastChecked: START },
      { id: 'tt1', type: 'movie', name: 'One', videos: [], videoCount: 0, lastChecked: START },
    ]);
    library().updateLibraryItem('tt1', { lastChecked: 0 });
    expect([library().isInLibrary('tt1'), library().library[1].lastChecked]).toEqual([true, 0]);
    await setup.kv.flushAll();
    const [{ value }] = rows(setup.file, "SELECT value FROM app_kv WHERE key = 'stremio-library'");
    expect(JSON.parse(value).library.map((record) => record.id)).toEqual(['tt2', 'tt1']);
  });
});
