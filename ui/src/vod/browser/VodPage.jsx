import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useToastStore } from '../../uiState/toasts.js';
import { libraryAccess } from '../../library/access/index.js';
import { syncSeriesEpisodes } from '../../sync/index.js';
import { SourceMenu, useEdgeReveal } from '../../live/index.js';
import { LineIcon } from '../../kit/icons.jsx';
import {
  startPlaylist, useVodFavoritesStore, useVodMetadataOverridesStore,
} from '../stores/index.js';
import { applyOverride, overrideKey } from '../stores/overridesStore.js';
import MediaCard from './MediaCard.jsx';
import VodBrowseGrid from './VodBrowseGrid.jsx';
import VodCategoryManager from './VodCategoryManager.jsx';
import VodFavoritesView from './VodFavoritesView.jsx';
import LocalLibraryTabHost from './LocalLibraryTabHost.jsx';
import VodPlaylistsView from './VodPlaylistsView.jsx';
import VodRecentView from './VodRecentView.jsx';
import VodRow from './VodRow.jsx';
import VodSidebar from './VodSidebar.jsx';
import { largeBackdrop, posterOf } from './artwork.js';
import { DRAG_HINT_PREF, SOURCES_ORDER_PREF, categoryLabel, groupCategories, withSourceOrder } from './categories.js';
import { cardGeometry } from './geometry.js';
import {
  parseFlag, useDebounced, usePref, useRecentlyWatched, useSavedSourceOrder, useStoredValue, useVodCategories, useVodSources,
  writePref,
} from './hooks.js';
import { playMovie, playSeries } from './playback.js';
import { itemId, itemTitle, itemYear } from './sorting.js';
import './browser.css';

export const STALKER_SEARCH = '__stalker_server_search__';
const OUTSIDE_CATALOGUES = new Set(['tmdb', 'cinemeta']);
const ROW_POSTER_WIDTH = 150;
const MOUSE_BUTTONS = { 3: 'MouseBack', 4: 'MouseForward' };

// The UI store's members of each type.
const STATE_OF = {
  movie: {
    category: 'moviesSelectedCategory', search: 'moviesSearchQuery', item: 'moviesSelectedItem',
    setCategory: 'setMoviesSelectedCategory', setSearch: 'setMoviesSearchQuery', setItem: 'setMoviesSelectedItem',
  },
  series: {
    category: 'seriesSelectedCategory', search: 'seriesSearchQuery', item: 'seriesSelectedItem',
    setCategory: 'setSeriesSelectedCategory', setSearch: 'setSeriesSearchQuery', setItem: 'setSeriesSelectedItem',
  },
};

const pickSettings = (s) => ({
  showVodAll: s.showVodAll !== false,
  showVodFavorites: s.showVodFavorites !== false,
  showVodPlaylists: s.showVodPlaylists !== false,
  showVodRecent: s.showVodRecent !== false,
  collapseOnStart: s.collapseSourceCategoriesOnStartup !== false,
  showSourceBadge: Boolean(s.vodShowSourceBadge),
  badgeWhileSearching: Boolean(s.includeSourceInVodSearch),
  stalkerSearchEnabled: Boolean(s.stalkerServerSearchEnabled),
  posterKey: s.posterDbApiKey ?? '',
  mouseBack: s.shortcuts?.mouseBackNavigation ?? 'MouseBack',
});

/**
 * The Movies or the Series page (`type` "movie" or "series"). `onPlay(request,
 * mode)` plays a request in the player mode; `onClose` leaves the page.
 * `slots` holds the views other parts of the page give it: `Details` (an open
 * item), `Person` (a cast member), `Service` (a streaming catalogue),
 * `StalkerSearch` (the portal search), `Hero` and `HomeRows` (the home
 * screen's catalogues), `Local` (the local library screen, the category
 * "local"). A slot left empty shows nothing; without `Details` a
 * card plays as its play button does.
 */
export default function VodPage({
  type: given = 'movie', onPlay, onClose, playerMode = 'embedded', onPlayerMode, slots = {}, access = libraryAccess,
}) {
  const type = given === 'series' ? 'series' : 'movie';
  const { t } = useTranslation('vod');
  const names = STATE_OF[type];
  const ui = useUIStore(useShallow((s) => ({
    category: s[names.category] ?? null, search: s[names.search] ?? '', item: s[names.item] ?? null,
  })));
  const setCategory = useUIStore((s) => s[names.setCategory]);
  const setSearch = useUIStore((s) => s[names.setSearch]);
  const setItem = useUIStore((s) => s[names.setItem]);
  const dragHotkey = useUIStore((s) => s.sidebarDragHotkey);
  const settings = useSettingsStore(useShallow(pickSettings));
  const { Details, Person, Service, StalkerSearch, Hero, HomeRows, Local } = slots;

  const sources = useVodSources();
  const categoryRows = useVodCategories(type);
  const savedOrder = useSavedSourceOrder(type);
  // Until the source list is read no source is known to be on.
  const { groups, loose } = useMemo(() => (sources.enabledIds === undefined ? { groups: [], loose: [] } : groupCategories(categoryRows, {
    enabledSources: sources.enabledIds, sourceNames: sources.names, savedOrder,
  })), [categoryRows, sources, savedOrder]);
  const hintPref = usePref(DRAG_HINT_PREF);
  const sourcesPref = usePref(SOURCES_ORDER_PREF);

  const [sidebarVisible, setSidebarVisible] = useStoredValue(`kemra:vodSidebarVisible:${type}`, true, parseFlag);
  const [returnPoint, setReturnPoint] = useState(null);
  const [service, setService] = useState(null);
  const [personId, setPersonId] = useState(null);
  const [sourceMenu, setSourceMenu] = useState(null);
  const [managerSource, setManagerSource] = useState(null);
  const debouncedSearch = useDebounced(ui.search);
  const reveal = useEdgeReveal(!sidebarVisible);

  const overrides = useVodMetadataOverridesStore((s) => s.overrides);
  useEffect(() => {
    useVodMetadataOverridesStore.getState().hydrate?.();
  }, []);
  const favorites = useVodFavoritesStore((s) => s.favorites);
  const favoriteIds = useMemo(
    () => new Set(favorites.filter((entry) => entry.type === type).map((entry) => String(entry.id))), [favorites, type],
  );

  const decorate = useCallback(
    (rows) => rows.map((row) => applyOverride(row, overrides?.[overrideKey(itemId(row), type)])),
    [overrides, type],
  );
  const recent = useRecentlyWatched(type, sources.enabledIds, access);
  const recentItems = useMemo(() => decorate(recent.items), [recent.items, decorate]);

  const latest = useRef({});
  latest.current = { ui, returnPoint, service, personId, Details, onClose, playerMode };

  // A search given from outside (another page's person credit) shows all items.
  useEffect(() => {
    if (ui.search !== '' && ui.category === null) setCategory('all');
  }, [ui.search, ui.category, setCategory]);

  // A search started anywhere keeps where the user was, to go back to.
  const changeSearch = useCallback((text) => {
    const { ui: now, returnPoint: point, service: open } = latest.current;
    if (text !== '' && now.search === '' && !point) setReturnPoint({ category: now.category, service: open });
    if (text !== '' && now.category === null) setCategory('all');
    setSearch(text);
  }, [setCategory, setSearch]);
  const endSearch = useCallback(() => {
    const point = latest.current.returnPoint;
    if (!point) return false;
    setSearch('');
    setCategory(point.category);
    setService(point.service);
    setReturnPoint(null);
    return true;
  }, [setCategory, setSearch]);

  const play = useCallback((request, mode) => onPlay?.(request, mode ?? latest.current.playerMode), [onPlay]);
  const notify = (text) => useToastStore.getState().addToast(text, 'error');
  const playItem = useCallback(async (item) => {
    try {
      if (type === 'movie') return await playMovie(item, { access, play, backdrop: largeBackdrop });
      const source = sources.byId.get(String(item.source_id));
      const started = await playSeries(item, item._episode ?? null, {
        access,
        play,
        backdrop: largeBackdrop,
        loadEpisodes: source ? (row) => syncSeriesEpisodes(source, row.series_id) : null,
        episodeLabel: (number) => t('browser.card.episodeNumber', { number }),
      });
      if (started === false) {
        if (latest.current.Details) setItem(item);
        else notify(t('browser.grid.noEpisodes', { title: itemTitle(item) }));
      }
      return started;
    } catch {
      if (latest.current.Details) setItem(item);
      return false;
    }
  }, [type, access, play, sources.byId, setItem, t]);

  const openItem = useCallback((item) => {
    if (OUTSIDE_CATALOGUES.has(item.source_id)) {
      const { ui: now, service: open } = latest.current;
      setReturnPoint({ category: now.category, service: open });
      setService(null);
      setSearch(itemTitle(item));
      setCategory('all');
      return;
    }
    if (!latest.current.Details) {
      playItem(item);
      return;
    }
    if (type === 'series' && item._episode) useUIStore.getState().setSeriesSelectedSeason(item._episode.season);
    setItem(item);
  }, [playItem, setCategory, setItem, setSearch, type]);

  const toggleFavorite = useCallback((item) => {
    const store = useVodFavoritesStore.getState();
    const id = String(itemId(item));
    if (store.isFavorite(id, type)) store.removeFavorite(id, type);
    else store.addFavorite({ id, type, title: itemTitle(item), poster: posterOf(item, type, ''), year: itemYear(item) });
  }, [type]);

  const searching = debouncedSearch.trim() !== '';
  const badgeFor = useCallback((item, force) => {
    if (!(settings.showSourceBadge || force || (settings.badgeWhileSearching && searching))) return null;
    if (item.source_id === 'local') return t('browser.card.local');
    return sources.names.get(String(item.source_id)) ?? null;
  }, [settings.showSourceBadge, settings.badgeWhileSearching, searching, sources.names, t]);

  const card = useCallback((item, index, geometry, width, extra = {}) => (
    <MediaCard
      key={itemId(item)}
      item={item}
      index={index}
      geometry={geometry}
      width={width}
      poster={posterOf(item, type, settings.posterKey)}
      percent={extra.percent ?? 0}
      episode={extra.episode ?? null}
      badge={badgeFor(item, extra.forceBadge)}
      favorite={favoriteIds.has(String(itemId(item)))}
      onOpen={openItem}
      onPlay={playItem}
      onToggleFavorite={toggleFavorite}
      onRemove={extra.onRemove}
      removeLabel={extra.removeLabel}
    />
  ), [type, settings.posterKey, badgeFor, favoriteIds, openItem, playItem, toggleFavorite]);
  const removeRecent = useCallback((item) => {
    access.removeFromRecentlyWatched(String(itemId(item)), type).catch(() => {});
  }, [access, type]);

  // Back: the open overlay first, then a search with a place to return to, then the page.
  const closeOverlay = useCallback(() => {
    const { personId: person, ui: now, service: open } = latest.current;
    if (person) setPersonId(null);
    else if (now.item) setItem(null);
    else if (open) setService(null);
    else return false;
    return true;
  }, [setItem]);
  useEffect(() => {
    const onMouse = (event) => {
      if (MOUSE_BUTTONS[event.button] !== settings.mouseBack) return;
      event.preventDefault();
      if (closeOverlay() || endSearch()) return;
      latest.current.onClose?.();
    };
    window.addEventListener('mouseup', onMouse);
    return () => window.removeEventListener('mouseup', onMouse);
  }, [settings.mouseBack, closeOverlay, endSearch]);
  const overlayOpen = Boolean(personId || ui.item || service);
  useEffect(() => {
    if (!overlayOpen) return undefined;
    window.history.pushState({ vodOverlay: type }, '');
    const onPop = () => closeOverlay();
    window.addEventListener('popstate', onPop);
    return () => window.removeEventListener('popstate', onPop);
  }, [overlayOpen, closeOverlay, type]);
  const sidebarBack = () => {
    if (endSearch()) return;
    if (service) setService(null);
    else onClose?.();
  };

  const portalSources = (sources.sources ?? []).filter((source) => source.enabled !== false && source.type === 'stalker');
  const stalkerSearchShown = Boolean(StalkerSearch && settings.stalkerSearchEnabled && portalSources.length > 0);
  // A page left on the portal search goes Home once the search is no longer offered.
  const stalkerSearchGone = ui.category === STALKER_SEARCH && sources.sources !== undefined && !stalkerSearchShown;
  useEffect(() => {
    if (stalkerSearchGone) setCategory(null);
  }, [stalkerSearchGone, setCategory]);
  const entries = [
    stalkerSearchShown && { value: STALKER_SEARCH, label: t('browser.sidebar.stalkerSearch'), icon: 'search' },
    { value: null, label: t('browser.sidebar.home'), icon: 'compass' },
    settings.showVodAll && { value: 'all', label: t(type === 'series' ? 'browser.sidebar.allSeries' : 'browser.sidebar.allMovies'), icon: 'film' },
    settings.showVodFavorites && { value: 'favorites', label: t('browser.sidebar.favorites'), icon: 'trophy' },
    settings.showVodPlaylists && { value: 'playlists', label: t('browser.sidebar.playlists'), icon: 'layers' },
    settings.showVodRecent && { value: 'recent', label: t('browser.sidebar.recent'), icon: 'replay' },
    Local && { value: 'local', label: t('browser.sidebar.local'), icon: 'server' },
  ].filter(Boolean);

  const categoryRow = categoryRows.find((row) => row.category_id === ui.category) ?? null;
  const categoryName = ui.category === 'all'
    ? t(type === 'series' ? 'browser.sidebar.allSeries' : 'browser.sidebar.allMovies')
    : categoryLabel(categoryRow?.name ?? ui.category ?? '');
  const mediaWord = t(type === 'series' ? 'browser.grid.series' : 'browser.grid.movies');
  const rowGeometry = cardGeometry(ROW_POSTER_WIDTH);

  let main;
  if (ui.category === null) {
    main = (
      <div className="vod-page__home">
        {Hero && <Hero type={type} onPlay={playItem} onOpen={openItem} />}
        {settings.showVodRecent !== false && (
          <VodRow
            title={t('browser.home.recentlyWatched')}
            items={recentItems}
            loading={recent.loading}
            skeletonSize={{ width: `${ROW_POSTER_WIDTH}px`, height: `${rowGeometry.cardHeight}px` }}
            card={(item, index) => card(item, index, rowGeometry, ROW_POSTER_WIDTH, { percent: item._percent, episode: item._episode })}
          />
        )}
        {HomeRows && <HomeRows type={type} card={card} onOpen={openItem} onOpenService={setService} />}
      </div>
    );
  } else if (ui.category === 'favorites') {
    main = <VodFavoritesView type={type} favorites={favorites} enabledSources={sources.enabledIds} decorate={decorate} card={card} />;
  } else if (ui.category === 'recent') {
    main = <VodRecentView type={type} items={recentItems} loading={recent.loading} card={card} onRemove={removeRecent} />;
  } else if (ui.category === 'playlists') {
    main = (
      <VodPlaylistsView
        enabledSources={sources.enabledIds}
        onStart={async (playlistId, options) => {
          const request = await startPlaylist(playlistId, { ...options, enabledSourceIds: sources.enabledIds ?? null });
          if (request) play(request);
        }}
      />
    );
  } else if (ui.category === 'local') {
    main = (
      <LocalLibraryTabHost Local={Local} type={type} search={ui.search} onSearch={changeSearch} onPlay={play}
        onOpenDetail={(entry, record) => {
          // A show's files are listed by the local screen's own details.
          if (entry.type === 'show' || !record || !latest.current.Details) return false;
          setItem(record);
          return true;
        }} />
    );
  } else if (ui.category === STALKER_SEARCH) {
    main = StalkerSearch ? <StalkerSearch type={type} card={card} onOpen={openItem} /> : null;
  } else {
    main = (
      <VodBrowseGrid
        type={type}
        categoryId={ui.category}
        categoryName={categoryName}
        search={debouncedSearch}
        enabledSources={sources.enabledIds}
        source={categoryRow ? sources.byId.get(String(categoryRow.source_id)) ?? null : null}
        decorate={decorate}
        card={card}
        mediaWord={mediaWord}
      />
    );
  }

  const menuSourceName = sourceMenu ? sources.names.get(String(sourceMenu.sourceId)) ?? t('browser.sidebar.unknownSource') : '';
  return (
    <div className={`vod-page vod-page--${type}${sidebarVisible ? ' with-sidebar' : ''}`}>
      {sidebarVisible && (
        <VodSidebar
          type={type}
          entries={entries}
          groups={groups}
          loose={loose}
          sourcesKnown={sources.sources !== undefined}
          selected={ui.category}
          onSelect={(value) => {
            // Home ends a search; the other entries keep it.
            if (value === null) {
              setSearch('');
              setReturnPoint(null);
            }
            setCategory(value);
            setService(null);
          }}
          search={ui.search}
          onSearch={changeSearch}
          onSubmitSearch={(text) => changeSearch(text)}
          onBack={sidebarBack}
          onHide={() => setSidebarVisible(false)}
          onSourceMenu={(sourceId, position) => setSourceMenu({ sourceId, position })}
          onReorderSources={(ids) => writePref(SOURCES_ORDER_PREF, withSourceOrder(sourcesPref, type, ids)).catch(() => {})}
          onReorderCategories={(batch) => access.updateVodCategoriesBatch(batch).catch(() => {})}
          collapseOnStart={settings.collapseOnStart}
          dragHotkey={dragHotkey}
          hintShown={hintPref !== undefined && hintPref !== '1' && groups.length > 0}
          onDismissHint={dismissHint}
        />
      )}
      {!sidebarVisible && reveal.button && (
        <button type="button" className="vod-page__show-sidebar" aria-label={t('browser.sidebar.show')} title={t('browser.sidebar.show')}
          onClick={() => setSidebarVisible(true)} {...reveal.buttonProps}>
          <LineIcon d="M9 5l7 7-7 7" size={16} />
        </button>
      )}
      {!sidebarVisible && reveal.markTop !== null && (
        <div className="vod-page__edge-mark" style={{ top: `${reveal.markTop - 15}px` }} aria-hidden="true" />
      )}
      <main className="vod-page__main">{main}</main>
      {Service && service && <Service type={type} service={service} card={card} onOpen={openItem} onClose={() => setService(null)} />}
      {Details && ui.item && (
        <Details type={type} item={ui.item} onPlay={play} onClose={() => setItem(null)} onOpenPerson={setPersonId}
          playerMode={playerMode} onPlayerMode={onPlayerMode} />
      )}
      {Person && personId && (
        <Person type={type} personId={personId} onClose={() => setPersonId(null)}
          onSearch={(title) => {
            setPersonId(null);
            setItem(null);
            changeSearch(title);
            setCategory('all');
          }} />
      )}
      {sourceMenu && (
        <SourceMenu
          sourceId={sourceMenu.sourceId}
          sourceName={menuSourceName}
          position={sourceMenu.position}
          onClose={() => setSourceMenu(null)}
          onManageVodCategories={(sourceId) => setManagerSource({ sourceId, name: menuSourceName })}
        />
      )}
      {managerSource && (
        <VodCategoryManager sourceId={managerSource.sourceId} sourceName={managerSource.name} onClose={() => setManagerSource(null)} access={access} />
      )}
    </div>
  );
}

function dismissHint() {
  writePref(DRAG_HINT_PREF, '1').catch(() => {});
}
