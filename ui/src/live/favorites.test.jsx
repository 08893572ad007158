import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { rows } from '../library/access/testing.js';
import FavoritesManager from './FavoritesManager.jsx';
import { orderFavorites } from './favoritesOrder.js';
import { openDialogLibrary } from './testing.js';

describe('orderFavorites', () => {
  const channel = (stream_id, fav_order = null, name = stream_id) => ({ stream_id, fav_order, name });
  it.each([
    ['no stored order: channels with a position first, ascending, then by name',
      [channel('b'), channel('a'), channel('c', 2), channel('d', '0')], [], ['d', 'c', 'a', 'b']],
    ['equal positions fall back to the name', [channel('y', 1), channel('x', 1)], [], ['x', 'y']],
    ['stored ids first in stored order; unstarred and repeated ids passed over; the newly starred after them',
      [channel('x', 1), channel('y'), channel('z', 0), channel('w')], ['gone', 'y', 'x', 'y'], ['y', 'x', 'z', 'w']],
  ])('%s', (_, channels, stored, expected) => {
    expect(orderFavorites(channels, stored).map((row) => row.stream_id)).toEqual(expected);
  });
});

const shown = (container) => [...container.querySelectorAll('.live-dialog-name')].map((name) => name.textContent);

// Favourites of the library: a (News 1, no position), b (alias Zulu News, position 0), both of s1; f (Sport News) of s2.
async function openFavorites({ sourceId, replace = {} } = {}) {
  const opened = await openDialogLibrary();
  const access = { ...opened.access, ...replace };
  const onClose = vi.fn();
  const onChange = vi.fn();
  const view = render(<FavoritesManager sourceId={sourceId} onClose={onClose} onChange={onChange} access={access} services={opened.services} />);
  await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
  return { ...opened, ...view, onClose, onChange };
}

describe('the favourites manager', { timeout: 60_000 }, () => {
  it.each([
    ['of one source stores its order list', 's1', ['Zulu News', 'News 1'], ['News 1', 'Zulu News'],
      { order: '["a","b"]', favOrders: { a: null, b: 0, f: null } }],
    ['of all sources writes every position', undefined, ['Zulu News', 'News 1', 'Sport News'], ['News 1', 'Sport News', 'Zulu News'],
      { order: undefined, favOrders: { a: 0, b: 2, f: 1 } }],
  ])('%s on "Save Order", then reports and closes', async (_, sourceId, opening, sorted, written) => {
    const { container, file, onClose, onChange } = await openFavorites({ sourceId });
    expect(shown(container)).toEqual(opening);
    expect(screen.getByText(`${opening.length} favorites`, { exact: false })).toBeTruthy();
    const save = screen.getByRole('button', { name: 'Save Order' });
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Sort A-Z' }));
    expect(shown(container)).toEqual(sorted);
    fireEvent.click(save);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(rows(file, "SELECT value FROM prefs WHERE key = 'favorite_source_order:s1'")[0]?.value).toBe(written.order);
    const favOrders = Object.fromEntries(rows(file, "SELECT stream_id, fav_order FROM channels WHERE stream_id IN ('a', 'b', 'f')")
      .map((row) => [row.stream_id, row.fav_order]));
    expect(favOrders).toEqual(written.favOrders);
  });

  it('keeps the dialog open with the alert when saving fails', async () => {
    const { container, onClose, onChange } = await openFavorites({
      sourceId: 's1', replace: { setFavoriteSourceOrder: vi.fn(() => Promise.reject(new Error('disk full'))) },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Sort A-Z' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save Order' }));
    const alert = await screen.findByRole('alertdialog');
    expect(within(alert).getByText('Failed to save. Please try again.')).toBeTruthy();
    fireEvent.click(within(alert).getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
    expect(shown(container)).toEqual(['News 1', 'Zulu News']);
    expect(screen.getByRole('button', { name: 'Save Order' }).disabled).toBe(false);
  });

  it('removes a favourite at once, clearing its position, and offers the order for saving', async () => {
    const { container, file } = await openFavorites();
    const row = container.querySelector('[data-stream-id="b"]');
    fireEvent.click(within(row).getByRole('button', { name: 'Remove from favorites' }));
    expect(shown(container)).toEqual(['News 1', 'Sport News']);
    expect(screen.getByRole('button', { name: 'Save Order' }).disabled).toBe(false);
    await waitFor(() => expect(rows(file, "SELECT is_favorite, fav_order FROM channels WHERE stream_id = 'b'"))
      .toEqual([{ is_favorite: 0, fav_order: null }]));
  });
});
