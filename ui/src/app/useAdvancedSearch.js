import { useCallback, useEffect, useRef, useState } from 'react';

export const ADVANCED_SEARCH_FOCUS_MS = 50;
// The dialog's choice, kept in the settings for the next search.
export const ADVANCED_SEARCH_KEYS = ['advancedSearchScope', 'advancedSearchSourceIds', 'advancedSearchCategoryIds', 'useAdvancedSearchForRegular'];

/**
 * The advanced search dialog's state: open or closed, and the search it ran
 * last, which stays in force until the title-bar text differs from it.
 */
export function useAdvancedSearch({ updateSettings, setSearchQuery, openGuide, focusSearch }) {
  const [open, setOpen] = useState(false);
  const [applied, setApplied] = useState(null);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);

  const search = useCallback((query, choice = {}) => {
    const stored = {};
    for (const key of ADVANCED_SEARCH_KEYS) if (choice[key] !== undefined) stored[key] = choice[key];
    if (Object.keys(stored).length > 0) Promise.resolve().then(() => updateSettings(stored)).catch(() => {});
    const text = String(query ?? '');
    setApplied({ query: text, choice });
    setSearchQuery(text);
    setOpen(false);
    openGuide();
    clearTimeout(timer.current);
    timer.current = setTimeout(focusSearch, ADVANCED_SEARCH_FOCUS_MS);
  }, [updateSettings, setSearchQuery, openGuide, focusSearch]);

  /** The title bar's text changed: a text other than the advanced query ends that search. */
  const typed = useCallback((text) => {
    setApplied((current) => (current && current.query !== text ? null : current));
  }, []);

  return { open, setOpen, applied, search, typed };
}
