import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { clearRecentChannels, formsMatch, nameForms, searchWords } from '../epg/index.js';
import { libraryAccess } from '../library/access/index.js';
import { SORT_OVERRIDES_EVENT } from '../library/access/playlists.js';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { useCategorySortOrder, useIncludeAllChannelsToPlaylist, useSidebarDragHotkey } from '../uiState/uiStore.js';
import FixedEntries from './FixedEntries.jsx';
import PlainCategoryList from './PlainCategoryList.jsx';
import SidebarDnd from './SidebarDnd.jsx';
import { SidebarDialog, SidebarMenu } from './SidebarOverlays.jsx';
import VirtualizedCategoryList from './VirtualizedCategoryList.jsx';
import VirtualizedCrashGuard, { forgetVirtualCrash, virtualListAllowed } from './VirtualizedCrashGuard.jsx';
import { buildSidebarRows } from './rows.js';
import { revealTargets } from './selection.js';
import { createSidebarActions } from './sidebarActions.js';
import { planDrop } from './sidebarDrag.js';
import StripIcon from './stripIcons.jsx';
import { StripVisibleContext } from './stripContext.js';
import { useAutoHide, useDragHotkey, useEdgeReveal, useStripWidth } from './stripBehaviour.js';
import { useSidebarData } from './useSidebarData.js';
import { useSidebarView } from './useSidebarView.js';
import './sidebar.css';

const label = (category) => String(category.alias || category.category_name || '');

/**
 * The groups with only the categories the search matches; groups left empty
 * go. `forms` keeps each category's name spellings once worked out.
 */
function searchedGroups(groups, searchText, forms) {
  const words = searchWords(searchText);
  if (!words) return groups;
  const formsOf = (category) => {
    if (!forms.has(category)) forms.set(category, nameForms(label(category)));
    return forms.get(category);
  };
  return groups
    .map((group) => ({ ...group, categories: group.categories.filter((category) => formsMatch(formsOf(category), words)) }))
    .filter((group) => group.categories.length > 0);
}

const settingsSlice = (s) => ({
  showAllChannels: s.showAllChannels !== false,
  showFavorites: s.showFavorites !== false,
  showWatchlist: s.showWatchlist !== false,
  showRecentlyViewed: s.showRecentlyViewed !== false,
  favoritesMode: s.favoritesMode ?? 'global',
  autohide: Boolean(s.categorySidebarAutohide),
  collapseOnStartup: Boolean(s.collapseSourceCategoriesOnStartup),
});

const useStripSettings = () => useSettingsStore(useShallow(settingsSlice));

const byId = (list, key) => new Map(list.map((entry) => [entry[key], entry]));

/**
 * The live-TV category strip: fixed entries, a search, and the tree of
 * sources and custom playlists with their folders and categories. Choosing
 * an entry hands its selection value to `onSelectCategory`.
 */
export default function CategorySidebar({
  selectedCategoryId = null, onSelectCategory, visible = true, onEditSource, onClose, onShow, isLiveTV = true,
  access = libraryAccess,
}) {
  const { t } = useTranslation('live');
  const selection = selectedCategoryId ?? null;
  const data = useSidebarData({ access });
  const settings = useStripSettings();
  const setCategorySettings = useSettingsStore((s) => s.setCategorySettings);
  const categorySortOrder = useCategorySortOrder();
  const includeAllChannelsToPlaylist = useIncludeAllChannelsToPlaylist();
  const dragHotkey = useSidebarDragHotkey();
  const view = useSidebarView();
  const [searchText, setSearchText] = useState('');
  const [searchFocused, setSearchFocused] = useState(false);
  const [menu, setMenu] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [openedFolder, setOpenedFolder] = useState(null);
  const [overridesVersion, setOverridesVersion] = useState(0);
  const [virtual] = useState(() => virtualListAllowed());
  const scrollRef = useRef(null);

  useEffect(() => {
    if (!virtual) forgetVirtualCrash();
  }, [virtual]);

  useEffect(() => {
    const redraw = () => setOverridesVersion((n) => n + 1);
    window.addEventListener(SORT_OVERRIDES_EVENT, redraw);
    return () => window.removeEventListener(SORT_OVERRIDES_EVENT, redraw);
  }, []);

  // Closing every owner once, the first time the setting is seen on, comes
  // before sources seen for the first time are added (closed, then).
  const collapsedOnce = useRef(false);
  const sourceIds = useMemo(() => data.groups.map((group) => String(group.sourceId)), [data.groups]);
  const playlistIds = useMemo(() => data.playlists.map((playlist) => playlist.playlist_id), [data.playlists]);
  const { collapseAll, addSources, expand } = view;
  useEffect(() => {
    if (!settings.collapseOnStartup || collapsedOnce.current) return;
    collapsedOnce.current = true;
    collapseAll(sourceIds, playlistIds);
  }, [settings.collapseOnStartup, sourceIds, playlistIds, collapseAll]);
  useEffect(() => {
    addSources(sourceIds, settings.collapseOnStartup);
  }, [sourceIds, settings.collapseOnStartup, addSources]);

  // Name spellings are kept by category object: a list read afresh is worked out afresh, on its first search.
  const [nameFormsCache] = useState(() => new WeakMap());
  const groups = useMemo(() => searchedGroups(data.groups, searchText, nameFormsCache), [data.groups, searchText, nameFormsCache]);
  const {
    playlists, links, folders, categoryNames, individualCounts, manualCounts, sourceNames, favoriteCounts, ownerOrder,
  } = data;
  const { expandedSources, expandedPlaylists, expandedFolders, pinnedCategories, pinnedFolders } = view;
  const { favoritesMode } = settings;
  const rows = useMemo(() => buildSidebarRows({
    groups, playlists, links, folders, categoryNames, individualCounts, manualCounts, sourceNames, favoriteCounts,
    ownerOrder, expandedSources, expandedPlaylists, expandedFolders, pinnedCategories, pinnedFolders, searchText,
    categorySortOrder, favoritesMode, includeAllChannelsToPlaylist,
    // read afresh for every build; the event below only asks for one
    customizedOwners: access.getCustomizedCategorySortOrders(),
  }), [
    groups, playlists, links, folders, categoryNames, individualCounts, manualCounts, sourceNames, favoriteCounts,
    ownerOrder, expandedSources, expandedPlaylists, expandedFolders, pinnedCategories, pinnedFolders, searchText,
    categorySortOrder, favoritesMode, includeAllChannelsToPlaylist, access, overridesVersion,
  ]);

  // Showing the strip with a selection opens the owner and folder holding it,
  // once; while its data is still being read the opening waits for it.
  const [revealing, setRevealing] = useState(null);
  const wasVisible = useRef(false);
  useEffect(() => {
    if (visible && !wasVisible.current) setRevealing({ selection });
    wasVisible.current = visible;
  }, [visible, selection]);
  useEffect(() => {
    if (!revealing) return;
    const targets = revealTargets(revealing.selection, {
      groups: data.groups, playlists: data.playlists, links: data.links, customGroups: data.customGroups,
    });
    if (!targets) return;
    setRevealing(null);
    expand(targets);
  }, [revealing, data.groups, data.playlists, data.links, data.customGroups, expand]);

  const latest = useRef({});
  latest.current = { selection, onSelectCategory, data, rows, view, onEditSource };
  const actions = useMemo(() => createSidebarActions({
    access,
    selection: () => latest.current.selection,
    select: (value) => latest.current.onSelectCategory?.(value),
    links: () => latest.current.data.links,
    openPlaylist: (id) => latest.current.view.expand({ playlists: [id] }),
    setCategorySettings: (values) => setCategorySettings(values),
    clearRecentChannels,
  }), [access, setCategorySettings]);

  // Row handlers never change, so a row redraws only when its own row does.
  const rowActions = useMemo(() => ({
    select: (value) => latest.current.onSelectCategory?.(value),
    toggleSource: (id) => latest.current.view.toggleSource(id),
    togglePlaylist: (id) => latest.current.view.togglePlaylist(id),
    toggleFolder: (row) => {
      latest.current.view.toggleFolder(row.key);
      if (!row.expanded) setOpenedFolder({ key: row.key });
    },
    openRowMenu: (kind, row, position) => setMenu({ kind, row, position }),
  }), []);

  const onDrop = useCallback(async (activeKey, overKey) => {
    const current = latest.current;
    const plan = planDrop(current.rows, activeKey, overKey, {
      savedOwnerOrder: current.data.ownerOrder,
      nativeById: new Map(current.data.groups.flatMap((group) => group.categories.map((c) => [c.category_id, c]))),
      linksById: byId(current.data.links, 'id'),
    });
    try {
      if (plan?.kind === 'owners') await access.saveSidebarOwnerOrder(plan.ownerIds);
      if (plan?.kind === 'items') await access.saveManualCategoryOrder(plan.ownerId, plan.items);
    } catch {
      // the strip keeps the order the library holds
    }
  }, [access]);

  const { resizing, handleProps } = useStripWidth();
  const autoHideOn = settings.autohide && isLiveTV;
  // A menu or dialog of the strip lies outside it: moving onto one does not hide the strip.
  const autoHide = useAutoHide({ enabled: autoHideOn && !menu && !dialog, visible, selection, onClose });
  const reveal = useEdgeReveal(!visible && isLiveTV && !settings.autohide);
  const hotkeyHeld = useDragHotkey(dragHotkey);

  const ownerName = useCallback((id) => {
    const { sourceNames, playlists } = latest.current.data;
    return sourceNames?.get(String(id)) ?? playlists.find((playlist) => playlist.playlist_id === id)?.name ?? String(id);
  }, []);
  const overlayCtx = {
    actions, ownerName, onEditSource, setCategoryPinned: view.setCategoryPinned, setFolderPinned: view.setFolderPinned,
  };
  const closeMenu = useCallback(() => setMenu(null), []);
  const closeDialog = useCallback(() => setDialog(null), []);
  const openFixedMenu = useCallback((kind, position, extra = {}) => setMenu({ kind, position, ...extra }), []);

  const rootClasses = [
    'category-strip',
    visible ? 'visible' : 'hidden',
    hotkeyHeld && 'drag-hotkey-active',
    settings.autohide && 'autohide',
    resizing && 'resizing',
    searchFocused && 'search-focused',
  ].filter(Boolean).join(' ');
  // The virtual list goes by the unsearched groups: a search without matches leaves the tree empty.
  const empty = (virtual ? data.groups : groups).length === 0 && playlists.length === 0;
  const List = virtual ? VirtualizedCategoryList : PlainCategoryList;

  return (
    <StripVisibleContext.Provider value={visible}>
      <aside className={rootClasses} aria-hidden={!visible} onMouseEnter={autoHide.onMouseEnter} onMouseLeave={autoHide.onMouseLeave}>
        <div className="category-strip-resize" title={t('strip.resize')} role="separator" aria-orientation="vertical" {...handleProps} />
        <div className="category-strip-header">
          <h2 className="category-strip-title">{t('strip.title')}</h2>
          <button type="button" className="category-strip-button" title={t('strip.create')} aria-label={t('strip.create')}
            onClick={() => setDialog({ kind: 'create' })}>
            <StripIcon name="plus" size={15} />
          </button>
          {onClose && (
            <button type="button" className="category-strip-button" title={t('strip.hide')} aria-label={t('strip.hide')} onClick={onClose}>
              <StripIcon name="hide" size={15} />
            </button>
          )}
        </div>
        <div className="category-strip-search">
          <StripIcon name="search" size={14} className="strip-icon category-search-icon" />
          <input
            type="text"
            className="category-search-input"
            placeholder={t('strip.searchPlaceholder')}
            aria-label={t('strip.searchPlaceholder')}
            value={searchText}
            onChange={(event) => setSearchText(event.target.value)}
            onFocus={() => setSearchFocused(true)}
            onBlur={() => setSearchFocused(false)}
          />
          {searchText && (
            <button type="button" className="category-search-clear" aria-label={t('strip.clearSearch')} onClick={() => setSearchText('')}>
              ✕
            </button>
          )}
        </div>
        <FixedEntries
          shown={{
            allChannels: settings.showAllChannels,
            favorites: settings.showFavorites && (settings.favoritesMode === 'global' || settings.favoritesMode === 'both'),
            watchlist: settings.showWatchlist,
            recent: settings.showRecentlyViewed,
          }}
          counts={{
            allChannels: data.allChannelsCount, favorites: data.favoritesCount, watchlist: data.watchlistCount, recent: data.recentCount,
          }}
          customGroups={data.customGroups}
          selection={selection}
          onSelect={rowActions.select}
          onMenu={openFixedMenu}
        />
        <div className="category-strip-scrollable" ref={scrollRef}>
          {empty ? (
            <div className="category-strip-empty">
              <p className="category-strip-empty-title">{t('strip.noCategories')}</p>
              <p className="category-strip-empty-hint">{t('strip.noCategoriesHint')}</p>
            </div>
          ) : (
            <SidebarDnd rows={rows} plain={!virtual} onDrop={onDrop}>
              {(drag) => {
                const listProps = {
                  rows, selection, visible, scrollRef, actions: rowActions, drag,
                  dragEnabled: hotkeyHeld || drag.activeKey !== null,
                };
                return virtual
                  ? <VirtualizedCrashGuard><List {...listProps} /></VirtualizedCrashGuard>
                  : <List {...listProps} openedFolder={openedFolder} />;
              }}
            </SidebarDnd>
          )}
        </div>
      </aside>
      {autoHideOn && !visible && (
        <button type="button" className="category-strip-autohide-handle" title={t('strip.show')} aria-label={t('strip.show')}
          onMouseEnter={() => onShow?.()} onClick={() => onShow?.()} />
      )}
      {reveal.button && (
        <button type="button" className="category-strip-show-button" title={t('strip.show')} aria-label={t('strip.show')}
          onClick={() => onShow?.()} {...reveal.buttonProps}>
          <StripIcon name="show" size={16} />
        </button>
      )}
      {reveal.markTop !== null && <div className="category-strip-edge-mark" style={{ top: `${reveal.markTop - 15}px` }} aria-hidden="true" />}
      <SidebarMenu menu={menu} onClose={closeMenu} open={setDialog} ctx={overlayCtx} />
      <SidebarDialog dialog={dialog} onClose={closeDialog} ctx={overlayCtx} />
    </StripVisibleContext.Provider>
  );
}
