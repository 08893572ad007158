import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  EXPANDED_PLAYLISTS_KEY, EXPANDED_SOURCES_KEY, PINNED_CATEGORIES_KEY, PINNED_FOLDERS_KEY, readStoredStringList,
} from './rows.js';

function readStoredMap(key, storage) {
  try {
    const value = JSON.parse(storage?.getItem(key) ?? '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function useStored(key, storage, read) {
  const [value, setValue] = useState(() => read(key, storage));
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    try {
      storage?.setItem(key, JSON.stringify(value));
    } catch {
      // kept for this page only
    }
  }, [key, storage, value]);
  return [value, setValue];
}

const withAll = (map, ids, open) => {
  const next = { ...map };
  for (const id of ids) next[id] = open;
  return next;
};

/**
 * The strip's pins and open owners and folders: pins and open owners are
 * stored as they change, open folders live only as long as the page.
 */
export function useSidebarView(storage = window.localStorage) {
  const [pinnedCategories, setPinnedCategories] = useStored(PINNED_CATEGORIES_KEY, storage, readStoredStringList);
  const [pinnedFolders, setPinnedFolders] = useStored(PINNED_FOLDERS_KEY, storage, readStoredStringList);
  const [expandedSources, setExpandedSources] = useStored(EXPANDED_SOURCES_KEY, storage, readStoredMap);
  const [expandedPlaylists, setExpandedPlaylists] = useStored(EXPANDED_PLAYLISTS_KEY, storage, readStoredMap);
  const [expandedFolders, setExpandedFolders] = useState({});

  // State setters never change, so neither do these.
  const setters = useMemo(() => {
    const pin = (set) => (key, pinned) => set((list) => {
      if (pinned) return list.includes(key) ? list : [...list, key];
      return list.includes(key) ? list.filter((entry) => entry !== key) : list;
    });
    const toggle = (set) => (id) => set((map) => ({ ...map, [id]: !map[id] }));
    return {
      setCategoryPinned: pin(setPinnedCategories),
      setFolderPinned: pin(setPinnedFolders),
      toggleSource: toggle(setExpandedSources),
      togglePlaylist: toggle(setExpandedPlaylists),
      toggleFolder: toggle(setExpandedFolders),
    };
  }, [setPinnedCategories, setPinnedFolders, setExpandedSources, setExpandedPlaylists]);

  /** Opens the given owners and folders (their keys). */
  const expand = useCallback(({ sources = [], playlists = [], folders = [] }) => {
    if (sources.length > 0) setExpandedSources((map) => (sources.every((id) => map[id]) ? map : withAll(map, sources, true)));
    if (playlists.length > 0) {
      setExpandedPlaylists((map) => (playlists.every((id) => map[id]) ? map : withAll(map, playlists, true)));
    }
    if (folders.length > 0) setExpandedFolders((map) => (folders.every((key) => map[key]) ? map : withAll(map, folders, true)));
  }, [setExpandedSources, setExpandedPlaylists]);

  /** Closes every owner, those listed and those remembered. */
  const collapseAll = useCallback((sourceIds, playlistIds) => {
    setExpandedSources((map) => withAll(map, [...Object.keys(map), ...sourceIds], false));
    setExpandedPlaylists((map) => withAll(map, [...Object.keys(map), ...playlistIds], false));
  }, [setExpandedSources, setExpandedPlaylists]);

  /** Sources seen for the first time open, or stay closed when `collapsed`. */
  const addSources = useCallback((sourceIds, collapsed) => {
    setExpandedSources((map) => {
      const fresh = sourceIds.filter((id) => !Object.hasOwn(map, id));
      return fresh.length === 0 ? map : withAll(map, fresh, !collapsed);
    });
  }, [setExpandedSources]);

  return {
    pinnedCategories,
    pinnedFolders,
    expandedSources,
    expandedPlaylists,
    expandedFolders,
    ...setters,
    expand,
    collapseAll,
    addSources,
  };
}
