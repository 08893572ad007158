import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { openLibrary } from '../../test/libraryHarness.js';
import { MemoryStorage } from '../../test/memoryStorage.js';
import { createGameStreamSearch } from './gameStreams.js';
import { createSportsSearchConfigStore, SEARCH_CONFIGS_PREF } from './searchConfig.js';

const NOW = Date.UTC(2025, 2, 1, 20);
const iso = (offsetMs) => new Date(NOW + offsetMs).toISOString();

async function openSearch({ configs } = {}) {
  const { db, file } = await openLibrary();
  file.exec(`INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES
    ('c1', 's1', 'Sports', 1), ('c2', 's1', 'Off', 0), ('c3', 's2', 'More', NULL);`);
  const channel = (id, source, name, categories, enabled = 1) => file.run(
    'INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)',
    [id, source, name, JSON.stringify(categories), enabled],
  );
  channel('named', 's1', 'Celtics vs Lakers Live', ['c1']);
  channel('showing', 's1', 'Sports Extra 1', ['c1']);
  channel('ended', 's1', 'Sports Extra 2', ['c1']);
  channel('hidden', 's1', 'Celtics Lakers Off', ['c2']);
  channel('off', 's1', 'Celtics Lakers Disabled', ['c1'], 0);
  channel('other', 's2', 'Lakers & Celtics', ['c3']);
  channel('gone', 's3', 'Celtics Lakers', ['c1']);
  const programme = (id, stream, title, end) => file.run(
    'INSERT INTO programs (id, stream_id, title, start, "end") VALUES (?, ?, ?, ?, ?)', [id, stream, title, iso(-3600_000), end],
  );
  programme('p1', 'showing', 'NBA: Celtics at Lakers', iso(3600_000));
  programme('p2', 'ended', 'Celtics Lakers Classic', iso(-60_000));
  if (configs) file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', [SEARCH_CONFIGS_PREF, JSON.stringify(configs)]);
  const ui = create(() => ({ channelSyncing: false }));
  const searchConfigs = createSportsSearchConfigStore({ db, storage: new MemoryStorage() });
  const sources = [{ id: 's1' }, { id: 's2' }, { id: 's3', enabled: false }];
  const search = createGameStreamSearch({ db, listSources: async () => sources, searchConfigs, uiStore: ui, now: () => NOW });
  return { db, file, ui, search };
}

const ids = (rows) => rows.map((row) => row.stream_id);

afterEach(() => {
  vi.useRealTimers();
});

describe('game stream search', () => {
  it.each([
    ['channel names first, then channels now showing the game', ['Celtics Lakers'], undefined, {}, ['named', 'other', 'showing']],
    ['several texts, one search', ['Lakers Celtics', 'Extra 1'], undefined, {}, ['named', 'showing', 'other']],
    ['the limit', ['Celtics Lakers'], undefined, { limit: 1 }, ['named']],
    ['a league scope of one source', ['Celtics Lakers'], 'nba', { nba: { sourceIds: ['s2'] } }, ['other']],
    ['a league scope whose sources are all disabled', ['Celtics Lakers'], 'nba', { nba: { sourceIds: ['s3'] } }, []],
    ['a league scope of categories', ['Celtics Lakers'], 'nba', { nba: { categoryIds: ['c2'] } }, ['hidden']],
    ['blank texts', ['  ', '_'], undefined, {}, []],
  ])('%s', async (_, queries, league, configs, expected) => {
    const { search } = await openSearch({ configs });
    expect(ids(await search.findGameStreams(queries, league, configs.limit ?? 20))).toEqual(expected);
  });

  it('keeps results until a channel sync ends, then searches again', async () => {
    const { search, file, ui } = await openSearch();
    expect(ids(await search.findGameStreams('Celtics_Lakers'))).toEqual(['named', 'other', 'showing']);
    file.run("DELETE FROM channels WHERE stream_id = 'named'");
    expect(ids(await search.findGameStreams('Celtics.Lakers'))).toEqual(['named', 'other', 'showing']);
    ui.setState({ channelSyncing: true });
    expect(ids(await search.findGameStreams('Celtics Lakers'))).toHaveLength(3);
    ui.setState({ channelSyncing: false });
    expect(ids(await search.findGameStreams('Celtics Lakers'))).toEqual(['other', 'showing']);
  });

  it('keeps no failed search', async () => {
    const { db, search } = await openSearch();
    const query = db.query.bind(db);
    db.query = async () => { throw new Error('busy'); };
    expect(await search.findGameStreams('Celtics Lakers')).toEqual([]);
    db.query = query;
    expect(ids(await search.findGameStreams('Celtics Lakers'))).toHaveLength(3);
  });
});

describe('background search queue', () => {
  it('waits while channels sync, serves the priority item first and shares a search per key', async () => {
    const { search, ui } = await openSearch();
    vi.useFakeTimers();
    ui.setState({ channelSyncing: true });
    const finished = [];
    const track = (name, promise) => promise.then((rows) => finished.push([name, ids(rows)]));
    search.prefetchGameStreams('e1', 'Extra 1', 'nba');
    const first = track('first', search.getGameStreams('e1', 'Extra 1', 'nba'));
    const urgent = track('urgent', search.getGameStreams('e2', ['Celtics Lakers'], 'nba', { limit: 1, priority: true }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(finished).toEqual([]);
    ui.setState({ channelSyncing: false });
    for (let step = 0; step < 50 && finished.length < 2; step += 1) await vi.advanceTimersByTimeAsync(100);
    await Promise.all([first, urgent]);
    expect(finished).toEqual([['urgent', ['named']], ['first', ['showing']]]);
    // answered from the queue's cache now, cut to the limit asked
    expect(ids(await search.getGameStreams('e2', ['Celtics Lakers'], 'nba', { limit: 2 }))).toEqual(['named', 'other']);
  });
});
