import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useAdvancedSearch } from './useAdvancedSearch.js';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the advanced search', () => {
  it('stores the choice, opens the guide with the query, focuses the search 50 ms later and ends on other text', async () => {
    const deps = { updateSettings: vi.fn(), setSearchQuery: vi.fn(), openGuide: vi.fn(), focusSearch: vi.fn() };
    const { result } = renderHook(() => useAdvancedSearch(deps));
    act(() => result.current.setOpen(true));
    act(() => result.current.search('news', { advancedSearchScope: 'epg', advancedSearchSourceIds: ['s1'], other: 1 }));
    await act(async () => { await vi.advanceTimersByTimeAsync(49); });
    expect(deps.updateSettings).toHaveBeenCalledWith({ advancedSearchScope: 'epg', advancedSearchSourceIds: ['s1'] });
    expect([deps.setSearchQuery.mock.calls[0][0], deps.openGuide.mock.calls.length, result.current.open]).toEqual(['news', 1, false]);
    expect(deps.focusSearch).not.toHaveBeenCalled();
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(deps.focusSearch).toHaveBeenCalledTimes(1);
    act(() => result.current.typed('news'));
    expect(result.current.applied?.query).toBe('news');
    act(() => result.current.typed('new'));
    expect(result.current.applied).toBeNull();
  });
});
