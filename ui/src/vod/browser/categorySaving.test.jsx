import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { openAccess, rows } from '../../library/access/testing.js';
import VodCategoryManager from './VodCategoryManager.jsx';
import { batchOf, moveEntryToTop, toggleEntry, workingLists } from './categoryManager.js';
import { categoryOrderAfterDrop } from './categories.js';
import { useCategorySync } from './useCategorySync.js';

const CATEGORIES = `INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) VALUES
  ('s_vod_1', 's', 'Movies-Action', 'movie', 1, 0),
  ('s_vod_2', 's', 'Drama', 'movie', NULL, 1),
  ('s_series_1', 's', 'Crime', 'series', 1, NULL)`;

describe('storing category order and switches', () => {
  it('writes only enabled and display_order, so a rename by a sync meanwhile stays', async () => {
    const { db, file, access } = await openAccess();
    file.exec(CATEGORIES);
    const lists = workingLists(await db.query('SELECT * FROM vodCategories'));
    const edited = { ...lists, movie: moveEntryToTop(toggleEntry(lists.movie, 's_vod_1'), 's_vod_2') };
    // A sync renames a category while the manager is open.
    file.exec("UPDATE vodCategories SET name = 'Renamed' WHERE category_id = 's_vod_1'");
    await access.updateVodCategoriesBatch(batchOf(edited));
    expect(rows(file, 'SELECT category_id, name, enabled, display_order FROM vodCategories ORDER BY category_id')).toEqual([
      { category_id: 's_series_1', name: 'Crime', enabled: 1, display_order: 0 },
      { category_id: 's_vod_1', name: 'Renamed', enabled: 0, display_order: 1 },
      { category_id: 's_vod_2', name: 'Drama', enabled: 1, display_order: 0 },
    ]);
  });

  it('a sidebar drop gives every category of the source its new place', () => {
    const categories = ['a', 'b', 'c'].map((id) => ({ category_id: id }));
    expect(categoryOrderAfterDrop(categories, 'c', 'a')).toEqual([
      { categoryId: 'c', displayOrder: 0 }, { categoryId: 'a', displayOrder: 1 }, { categoryId: 'b', displayOrder: 2 },
    ]);
    expect(categoryOrderAfterDrop(categories, 'a', 'a')).toBeNull();
  });

  it('the manager saves on close only after a change, and stays open when the save fails', async () => {
    const { db, file } = await openAccess();
    file.exec(CATEGORIES);
    const access = { updateVodCategoriesBatch: vi.fn(async () => { throw new Error('disk full'); }) };
    const onClose = vi.fn();
    render(<VodCategoryManager sourceId="s" sourceName="Fake TV" onClose={onClose} db={db} access={access} />);
    expect(await screen.findByText('2 of 2 movie categories enabled')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect([onClose.mock.calls.length, access.updateVodCategoriesBatch.mock.calls.length]).toEqual([1, 0]);

    fireEvent.click(screen.getByRole('checkbox', { name: 'Action' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Failed to save changes.');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(access.updateVodCategoriesBatch.mock.calls[0][0]).toEqual([
      { categoryId: 's_vod_1', enabled: false, displayOrder: 0 },
      { categoryId: 's_vod_2', enabled: true, displayOrder: 1 },
      { categoryId: 's_series_1', enabled: true, displayOrder: 0 },
    ]);
  });
});

describe('a failed portal category load', () => {
  it('tells the category and the message, without the portal credentials', async () => {
    const { db } = await openAccess();
    const addToast = vi.fn();
    const failure = new Error('Request failed: http://portal.example:8080/stalker_portal/server/load.php?type=vod&mac=00:1A:79:00:00:01&token=sekret');
    const deps = { db, storage: { getItem: () => null, setItem: () => {} }, syncStalkerCategory: vi.fn(async () => { throw failure; }), addToast };
    const { result } = renderHook(() => useCategorySync({
      type: 'movie', categoryId: 'p_vod_3', source: { id: 'p', type: 'stalker' }, categoryName: 'Action', deps,
    }));
    await waitFor(() => expect(result.current.status).toBe('failed'));
    expect(addToast).toHaveBeenCalledTimes(1);
    const [text, kind] = addToast.mock.calls[0];
    expect(kind).toBe('error');
    expect(text.startsWith('Action: Request failed: ')).toBe(true);
    expect(text).not.toMatch(/sekret|00:1A:79/);
  });
});
