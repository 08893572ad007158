import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createStalkerPortal } from '../../../../tests/fakes/stalker_portal.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { giveEveryBoxSize } from '../../test/boxes.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from '../../sources/index.js';
import { openSyncFixture } from '../../sync/testing.js';
import { createLibraryAccess } from '../../library/access/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import VodPage, { STALKER_SEARCH } from '../browser/VodPage.jsx';
import StalkerServerSearchView from './StalkerServerSearchView.jsx';
import { useStalkerSearchStore } from './store.js';

// The page reads the library through the library's `db`: here the fixture's, on sql.js.
const holder = vi.hoisted(() => ({ db: null }));
vi.mock('../../library/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  db: (await import('../../test/libraryDb.js')).dbOf(holder),
}));

const PORTAL_URL = 'http://portal.test/stalker_portal/server/load.php';
const PORTAL = { id: 'stk', name: 'Portal', type: 'stalker', url: PORTAL_URL, mac: '00:1A:79:00:00:01', enabled: true };
const XTREAM = { id: 'x', name: 'Films', type: 'xtream', url: 'http://iptv.test', enabled: true };

let sources;
async function openPage({ list = [PORTAL, XTREAM], category = STALKER_SEARCH } = {}) {
  sources = list;
  const portal = createStalkerPortal({ scripts: ['/stalker_portal/server/load.php'], bulkMovies: [{ name: 'Seventy', count: 70 }] });
  setShellFetchImplementation(fetchFrom(portal).fetch);
  const fx = await openSyncFixture({ sources: list });
  holder.db = fx.db;
  fx.file.exec(`INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) VALUES
    ('stk_vod_11', 'stk', 'Comedy', 'movie', 1, 0), ('stk_vod_10', 'stk', 'Action Movies', 'movie', 1, 1),
    ('stk_vod_12', 'stk', 'Hidden', 'movie', 0, 2)`);
  const deps = { storeHits: fx.services.storeStalkerServerSearchHits };
  const Search = (props) => <StalkerServerSearchView {...props} deps={deps} />;
  useUIStore.setState({ moviesSelectedCategory: category, moviesSearchQuery: '', moviesSelectedItem: null });
  render(<VodPage type="movie" onPlay={vi.fn()} onClose={() => {}} slots={{ StalkerSearch: Search }}
    access={createLibraryAccess(fx.db, { invoke: async () => null })} />);
  return { portal, fx };
}

beforeAll(() => giveEveryBoxSize(1000, 800));
beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: sources }) };
  useSettingsStore.setState({ stalkerServerSearchEnabled: true, collapseSourceCategoriesOnStartup: false });
  StalkerClient.clearTokenCache();
  useStalkerSearchStore.setState({ clients: new Map() });
  useStalkerSearchStore.getState().reset('movie');
  localStorage.clear();
});
afterEach(() => {
  delete window.storage;
  setShellFetchImplementation(null);
});

const submit = (text) => {
  fireEvent.change(screen.getByRole('searchbox'), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: 'Search' }));
};

describe('the Stalker server search view', () => {
  it('searches the portal in a chosen category, lists the hits with their categories and loads all of them', async () => {
    const { portal } = await openPage();
    const category = await screen.findByRole('combobox', { name: 'Category' });
    await waitFor(() => expect(within(category).getAllByRole('option').map((o) => o.textContent))
      .toEqual(['All categories', 'Action Movies', 'Comedy']));
    fireEvent.change(category, { target: { value: 'stk_vod_10' } });
    submit('Seventy');
    await screen.findByText('56 results');
    expect(screen.getByText('More matches on this server')).toBeTruthy();
    expect(portal.calls('get_ordered_list').at(-1).query).toMatchObject({ category: '10', search: 'Seventy' });
    const card = await screen.findByRole('button', { name: 'Seventy 1' });
    expect(card.closest('.stalker-search__cell').querySelector('.stalker-search__labels').textContent).toBe('Action Movies');

    fireEvent.click(screen.getByRole('button', { name: 'Load all results' }));
    await screen.findByText('70 results');
    expect(screen.queryByRole('button', { name: 'Load all results' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Show more results' })).toBeNull();
  });

  it('says when nothing on the portal matches, and starts over when the category changes', async () => {
    await openPage();
    await screen.findByRole('option', { name: 'Portal' });
    submit('Zzzz');
    await screen.findByText('Nothing on this server matches "Zzzz"');
    expect(screen.getByText('0 results')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Category' }), { target: { value: 'stk_vod_11' } });
    await waitFor(() => expect(screen.queryByText('0 results')).toBeNull());
    expect(screen.getByRole('searchbox').value).toBe('Zzzz');
  });

  it.each([
    ['an unsupported search', { unsupported: true, rows: [{ stream_id: 'stk_vod_1', name: 'Any' }] },
      ['This server does not support searching, so its whole catalogue was returned'], false],
    ['a match of all words', { matchKind: 'all-words', rows: [{ stream_id: 'stk_vod_1', name: 'Red Big Dog' }] },
      ['1 result', 'No exact match for your words — showing titles that contain all of them'], true],
    ['a match of the longest word', { matchKind: 'word', phrase: 'Voyage', hasMore: true, total: 900, rows: [{ stream_id: 'stk_vod_2', name: 'Voyage' }] },
      ['1 result', 'More matches on this server', 'No exact match for your words — showing "Voyage"',
        'Too many results to load — pick a category or a longer word'], true],
  ])('tells of %s', async (_, fields, lines, grid) => {
    await openPage();
    await screen.findByRole('option', { name: 'Portal' });
    const result = { rows: [], total: 0, hasMore: false, unsupported: false, matchKind: 'verbatim', phrase: 'q', nextPage: 4, ...fields };
    act(() => useStalkerSearchStore.getState().patch('movie', { query: 'q', result, pagesLoaded: 4 }));
    const shown = [...document.querySelectorAll('.stalker-search__message')].map((node) => node.textContent);
    expect(shown).toEqual(lines);
    expect(Boolean(document.querySelector('.stalker-search__grid'))).toBe(grid);
  });

  it('names the missing Stalker source when the entry is open without one', async () => {
    sources = [XTREAM, { ...PORTAL, enabled: false }];
    render(<StalkerServerSearchView type="movie" card={() => null} onOpen={() => {}} />);
    await screen.findByText('No enabled Stalker source was found. Add one in Settings, or turn this off.');
  });

  it('goes Home when the setting is turned off', async () => {
    await openPage();
    await screen.findByRole('searchbox');
    useSettingsStore.setState({ stalkerServerSearchEnabled: false });
    await waitFor(() => expect(useUIStore.getState().moviesSelectedCategory).toBeNull());
    expect(screen.queryByRole('searchbox')).toBeNull();
  });
});
