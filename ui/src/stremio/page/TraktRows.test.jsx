import { beforeEach, describe, expect, it } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { StremioPageContext } from './pageContext.js';
import { createTraktRows } from './TraktRows.jsx';

const item = (id, name) => ({ id, type: 'movie', name, poster: `http://127.0.0.1:9/${id}.png` });

function setup() {
  const asked = [];
  const TraktRows = createTraktRows({
    fields: ['traktCatalogOrder'],
    rowsOf: (stored) => stored.traktCatalogOrder.map((key) => ({ key, kind: 'catalog' })),
    fetchRow: async (row) => {
      asked.push(row.key);
      return { items: [item(`tt${row.key.length}`, `${row.key} title`)] };
    },
    useTitle: () => (row) => `Row ${row.key}`,
  });
  const page = { addons: [], openItem: () => {}, openMeta: () => {}, scrollRef: { current: null }, slots: {} };
  const view = (filter = '') => (
    <StremioPageContext.Provider value={page}><TraktRows filter={filter} /></StremioPageContext.Provider>
  );
  return { asked, view };
}

beforeEach(() => {
  useSettingsStore.setState({ traktEnabled: true, traktAccessToken: 'token', traktCatalogOrder: ['history', 'watchlist'] });
  useUIStore.setState({ traktCatalogRefreshToken: 0 });
});

describe("home's Trakt rows", () => {
  it('shows the chosen rows in order, filtered by title, and reloads them on a new choice', async () => {
    const { asked, view } = setup();
    const { rerender } = render(view());
    await act(async () => {});
    expect(screen.getAllByRole('heading', { level: 3 }).map((heading) => heading.textContent)).toEqual(['Row history', 'Row watchlist']);
    rerender(view('watch'));
    expect(screen.getAllByRole('heading', { level: 3 }).map((heading) => heading.textContent)).toEqual(['Row watchlist']);
    await act(async () => useUIStore.setState({ traktCatalogRefreshToken: 5 }));
    expect(asked).toEqual(['history', 'watchlist', 'watchlist']);
  });

  it('shows nothing while Trakt is not linked', async () => {
    useSettingsStore.setState({ traktAccessToken: null });
    const { asked, view } = setup();
    const { container } = render(view());
    await act(async () => {});
    expect(container.textContent).toBe('');
    expect(asked).toEqual([]);
  });
});
