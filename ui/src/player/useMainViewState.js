import { useCallback, useEffect, useRef, useState } from 'react';

export const SEARCH_DEBOUNCE_MS = 150;
export const DEFAULT_AUTOHIDE_SECONDS = 3;
export const WATCHLIST_CATEGORY = '__watchlist__';

const resetVideoPlacement = () => {
  for (const name of ['video-zoom', 'video-align-x', 'video-align-y']) {
    Promise.resolve().then(() => window.mpv?.setProperty(name, 0)).catch(() => {});
  }
};

/** Which view is open over the player, the settings popup, the search and the auto-hiding controls. */
export function useMainViewState({
  playing = false, categoryId = null, setCategoryId = () => {}, overlayAutohideTimer, overlayOnClickOnly = false,
} = {}) {
  const [activeView, setActiveView] = useState('none');
  const [settingsTab, setSettingsTab] = useState('sources');
  const [editSourceId, setEditSourceId] = useState(null);
  const [showSettingsPopup, setShowSettingsPopup] = useState(false);
  const [pendingSettingsSubTab, setPendingSettingsSubTab] = useState(null);
  const [categoriesOpen, setCategoriesOpen] = useState(false);
  const [searchQuery, setSearchQuery] = useState('');
  const [debouncedSearchQuery, setDebouncedSearchQuery] = useState('');
  const [isWatchlistMode, setIsWatchlistMode] = useState(categoryId === WATCHLIST_CATEGORY);
  const [showControls, setShowControls] = useState(true);
  const [activity, setActivity] = useState(0);
  const controlsHoveredRef = useRef(false);
  const titleBarSearchRef = useRef(null);
  const activeViewRef = useRef(activeView);
  const categoriesOpenRef = useRef(categoriesOpen);
  activeViewRef.current = activeView;
  categoriesOpenRef.current = categoriesOpen;

  useEffect(() => {
    const timer = setTimeout(() => setDebouncedSearchQuery(searchQuery), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [searchQuery]);

  useEffect(() => {
    const onOpenSettings = (event) => {
      const detail = event?.detail ?? {};
      if (detail.tab) setSettingsTab(detail.tab);
      if (detail.subTab) setPendingSettingsSubTab(detail.subTab);
      setShowSettingsPopup(true);
    };
    window.addEventListener('open-settings', onOpenSettings);
    return () => window.removeEventListener('open-settings', onOpenSettings);
  }, []);

  useEffect(() => {
    if (activeView === 'none') resetVideoPlacement();
  }, [activeView]);

  const autoHides = !overlayOnClickOnly && playing && activeView === 'none' && !categoriesOpen;
  useEffect(() => {
    if (!autoHides || !showControls) return undefined;
    const seconds = Number(overlayAutohideTimer) > 0 ? Number(overlayAutohideTimer) : DEFAULT_AUTOHIDE_SECONDS;
    const timer = setTimeout(() => {
      if (!controlsHoveredRef.current) setShowControls(false);
    }, seconds * 1000);
    return () => clearTimeout(timer);
  }, [autoHides, showControls, activity, overlayAutohideTimer]);

  const handleMouseMove = useCallback(() => {
    if (overlayOnClickOnly && playing && activeViewRef.current === 'none') return;
    setShowControls(true);
    setActivity((count) => count + 1);
  }, [overlayOnClickOnly, playing]);

  const handleSelectCategory = useCallback((id) => {
    setCategoryId(id);
    if (id === WATCHLIST_CATEGORY) {
      setIsWatchlistMode(true);
      setSearchQuery('');
      setDebouncedSearchQuery('');
    } else {
      setIsWatchlistMode(false);
    }
    setActiveView((view) => (view === 'guide' ? view : 'guide'));
  }, [setCategoryId]);

  return {
    activeView, setActiveView, settingsTab, setSettingsTab, editSourceId, setEditSourceId,
    showSettingsPopup, setShowSettingsPopup, pendingSettingsSubTab, setPendingSettingsSubTab,
    categoriesOpen, setCategoriesOpen, searchQuery, setSearchQuery, debouncedSearchQuery,
    isSearchMode: !isWatchlistMode && debouncedSearchQuery.length >= 2, isWatchlistMode, setIsWatchlistMode,
    showControls, setShowControls, controlsHoveredRef, titleBarSearchRef, activeViewRef, categoriesOpenRef,
    handleSelectCategory, handleMouseMove,
  };
}
