import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import TraktCatalogDialog from './TraktCatalogDialog.jsx';

const section = (name) => screen.getByRole('heading', { name: new RegExp(`^${name}`) }).nextElementSibling;
const labels = (list) => within(list).queryAllByRole('checkbox').map((box) => box.labels[0].textContent);

beforeEach(() => {
  window.storage = { updateSettings: vi.fn(async () => ({ success: true })), debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({
    traktNuvioCatalogsEnabled: { history: true }, traktNuvioCatalogOrder: ['history'], traktNuvioCatalogsBeforeAddon: false,
    traktNuvioEnabledLists: [], traktCatalogsEnabled: {}, traktCatalogOrder: [],
  });
  useUIStore.setState({ traktCatalogRefreshToken: 0 });
});

describe('Trakt catalogue dialog', () => {
  it('enables rows and lists of its own home page, saves each change and tells the home pages', async () => {
    const catalogs = { fetchTraktLists: async () => [{ id: { trakt: 1, slug: 'noir' }, name: 'Noir' }] };
    render(<TraktCatalogDialog page="nuvio" onClose={() => {}} catalogs={catalogs} />);
    expect(screen.getByRole('heading', { name: 'Trakt Nuvio Catalogs' })).toBeTruthy();
    expect(labels(section('Enabled Catalogs'))[0]).toMatch(/^History/);

    fireEvent.click(screen.getByRole('checkbox', { name: /^Trending Movies/ }));
    expect(useSettingsStore.getState().traktNuvioCatalogOrder).toEqual(['history', 'trending-movies']);
    expect(useUIStore.getState().traktCatalogRefreshToken).toBeGreaterThan(0);

    fireEvent.click(screen.getByRole('button', { name: 'Load My Lists' }));
    await act(async () => {});
    fireEvent.click(screen.getByRole('checkbox', { name: /^Noir/ }));
    expect(labels(section('Enabled Catalogs'))).toHaveLength(3);
    expect(useSettingsStore.getState()).toMatchObject({
      traktNuvioEnabledLists: [{ id: 'noir', name: 'Noir' }],
      traktNuvioCatalogOrder: ['history', 'trending-movies', 'list-noir'],
      traktCatalogOrder: [],
    });

    fireEvent.click(screen.getByRole('checkbox', { name: /^Show before addon catalogs/ }));
    expect(useSettingsStore.getState().traktNuvioCatalogsBeforeAddon).toBe(true);
  });
});
