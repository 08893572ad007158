import { useCallback, useState } from 'react';

export const SEARCH_HISTORY_LIMIT = 10;
const storageKey = (name) => `search-history-${name}`;

function readHistory(name) {
  try {
    const value = JSON.parse(globalThis.localStorage?.getItem(storageKey(name)) ?? '[]');
    return Array.isArray(value) ? value.filter((entry) => typeof entry === 'string') : [];
  } catch {
    return [];
  }
}

function writeHistory(name, history) {
  try {
    globalThis.localStorage?.setItem(storageKey(name), JSON.stringify(history));
  } catch {
    // kept for this page only
  }
}

/** A named list of recent searches: newest first, at most ten, no duplicates. */
export function useSearchHistory(name) {
  const [history, setHistory] = useState(() => readHistory(name));
  const update = useCallback((change) => {
    setHistory((current) => {
      const next = change(current);
      writeHistory(name, next);
      return next;
    });
  }, [name]);

  const addToHistory = useCallback((text) => {
    const entry = String(text ?? '').trim();
    if (entry === '') return;
    update((current) => [entry, ...current.filter((item) => item !== entry)].slice(0, SEARCH_HISTORY_LIMIT));
  }, [update]);
  const removeFromHistory = useCallback((text) => update((current) => current.filter((item) => item !== text)), [update]);
  const clearHistory = useCallback(() => update(() => []), [update]);
  return { history, addToHistory, removeFromHistory, clearHistory };
}
