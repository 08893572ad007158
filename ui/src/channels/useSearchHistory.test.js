import { afterEach, describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useSearchHistory } from './useSearchHistory.js';

afterEach(() => localStorage.clear());

describe('the search history', () => {
  it('keeps ten trimmed entries, newest first, without duplicates or blanks, per list', () => {
    const { result } = renderHook(() => useSearchHistory('titlebar'));
    act(() => {
      for (let i = 0; i < 12; i += 1) result.current.addToHistory(`query ${i}`);
      result.current.addToHistory('  query 5 ');
      result.current.addToHistory('   ');
    });
    expect(result.current.history).toHaveLength(10);
    expect(result.current.history.slice(0, 3)).toEqual(['query 5', 'query 11', 'query 10']);
    expect(JSON.parse(localStorage.getItem('search-history-titlebar'))).toEqual(result.current.history);
    expect(renderHook(() => useSearchHistory('other')).result.current.history).toEqual([]);
    act(() => result.current.removeFromHistory('query 11'));
    expect(result.current.history).not.toContain('query 11');
    act(() => result.current.clearHistory());
    expect(renderHook(() => useSearchHistory('titlebar')).result.current.history).toEqual([]);
  });
});
