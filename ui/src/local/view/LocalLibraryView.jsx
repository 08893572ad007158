import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AddToPlaylistDialog, PosterSizeSlider, useScrollMemory, useVodFavoritesStore } from '../../vod/index.js';
import { localImageUrl } from '../../platform/localImages.js';
import LocalCard from './LocalCard.jsx';
import { playEntry, readWatchRows, setEntryWatched } from './actions.js';
import {
  CleanUpDialog, FileNotFoundDialog, IdentifyDialog, ManageFoldersDialog, NfoChoiceDialog, ReviewListDialog,
} from './dialogs.jsx';
import LocalDetails from './LocalDetails.jsx';
import {
  POSTER_DEFAULT, SORT_CHOICES, cardSize, favoriteKey, filterType, groupEntries, groupEntry, groupId, movieHistoryId,
  remainingText, reviewGroups, unavailableEntries, visibleGroups, watchState,
} from './model.js';
import { useLocalServices } from './services.js';
import '../../kit/select.css';
import './localLibrary.css';

export const SYNC_INTERVAL_MS = 900_000;
export const WATCH_POLL_MS = 5_000;
export const TOAST_MS = 3_000;
export const UNDO_MS = 5_000;
// The scan phases in which the add buttons wait.
const SCAN_RUNNING = new Set(['walking', 'choosing', 'scanning']);

const KEYS = {
  sortKey: 'localSortKey', sortDir: 'localSortDir', posterSize: 'localPosterSize', hide: 'kemra.local.hide_unavailable',
};

function readStored(key, fallback) {
  try {
    return window.localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}

function writeStored(key, value) {
  try {
    window.localStorage.setItem(key, String(value));
  } catch {
    // The choice still holds for this visit.
  }
}

/** A message that goes away by itself after `ms`. */
function useTimedMessage(ms) {
  const [message, setMessage] = useState(null);
  const timer = useRef(null);
  const show = useCallback((value) => {
    clearTimeout(timer.current);
    setMessage(value);
    if (value !== null) timer.current = setTimeout(() => setMessage(null), ms);
  }, [ms]);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [message, show];
}

const initialFilterOf = (initial) => {
  if (initial === 'movie' || initial === 'movies') return 'movies';
  if (initial === 'series' || initial === 'show') return 'series';
  return initial === 'favorites' ? 'favorites' : 'all';
};

/**
 * The local library screen: a poster grid of the movies and shows found in the
 * user's folders. `initialFilter` ("all", "movies", "series", "favorites"),
 * `lockFilter` (the host shows one type only), `searchQuery` with
 * `onSearchChange` (a search field of the host), `onPlayVod(request)` and
 * `onOpenDetail(entry, record)` (the host's detail view for a title with a
 * TMDB or IMDb id, given the entry and its catalogue record; answering false
 * leaves it to the screen's own details).
 */
export default function LocalLibraryView({
  initialFilter = 'all', lockFilter = false, searchQuery, onSearchChange, onPlayVod, onOpenDetail,
}) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const entries = services.useLocalLibrary();
  const folders = services.useScannedFolders();
  const scan = services.useScanStatus();
  const favorites = useVodFavoritesStore((s) => s.favorites);

  const [filter, setFilter] = useState(() => initialFilterOf(initialFilter));
  const [noMetadata, setNoMetadata] = useState(false);
  const [ownSearch, setOwnSearch] = useState('');
  const search = searchQuery ?? ownSearch;
  const setSearch = onSearchChange ?? setOwnSearch;
  const [sortKey, setSortKey] = useState(() => readStored(KEYS.sortKey, 'added'));
  const [sortDir, setSortDir] = useState(() => readStored(KEYS.sortDir, 'desc'));
  const [posterSize, setPosterSize] = useState(() => Number(readStored(KEYS.posterSize, POSTER_DEFAULT)) || POSTER_DEFAULT);
  const [hideUnavailable, setHideUnavailable] = useState(() => readStored(KEYS.hide, 'false') === 'true');
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState(() => new Set());
  const [failedPosters, setFailedPosters] = useState(() => new Set());
  const [watchRows, setWatchRows] = useState({ movies: {}, episodes: {} });
  const [dialog, setDialog] = useState(null);
  const [toast, showToast] = useTimedMessage(TOAST_MS);
  const [undoShown, showUndo] = useTimedMessage(UNDO_MS);

  const groups = useMemo(() => services.sortGroups(services.groupLocal(entries), sortKey, sortDir), [services, entries, sortKey, sortDir]);
  const isFavorite = useCallback((id, type) => favorites.some((f) => String(f.id) === id && f.type === type), [favorites]);
  const shown = useMemo(() => visibleGroups(groups, {
    filter, lockFilter, initialFilter, search, hideUnavailable, noMetadata, isFavorite, failedPosters,
  }), [groups, filter, lockFilter, initialFilter, search, hideUnavailable, noMetadata, isFavorite, failedPosters]);
  const type = filterType(filter, lockFilter, initialFilter);
  const toReview = useMemo(() => reviewGroups(groups, type), [groups, type]);
  const unavailable = useMemo(() => unavailableEntries(entries), [entries]);
  const size = cardSize(posterSize);
  // Each list (its filter and search) comes back where it was scrolled to.
  const scrollRef = useRef(null);
  useScrollMemory(['local', lockFilter ? initialFilter : filter, noMetadata ? 'nometa' : '', 'q', search].join(':'), scrollRef, shown.length > 0);

  // Opening: load, run the quiet sync now and every 15 minutes, and tell what it found.
  useEffect(() => {
    let stopped = false;
    const sync = async () => {
      try {
        const found = await services.syncLocalLibrary(services.tmdbKey());
        if (stopped || !found) return;
        const parts = [];
        if (found.added > 0) parts.push(t('local.sync.added', { count: found.added }));
        if (found.unavailable > 0) parts.push(t('local.sync.unavailable', { count: found.unavailable }));
        if (found.restored > 0) parts.push(t('local.sync.restored', { count: found.restored }));
        if (parts.length > 0) showToast(parts.join(' · '));
      } catch {
        // The next round tries again.
      }
    };
    Promise.resolve(services.ensureLocalLibraryLoaded()).catch(() => {}).then(() => {
      if (stopped) return;
      Promise.resolve(services.checkInterruptedScan?.()).catch(() => {});
      sync();
    });
    const timer = setInterval(sync, SYNC_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [services, t, showToast]);

  // Watch state of the shown cards, every five seconds while the screen is open.
  useEffect(() => {
    let stopped = false;
    const read = () => readWatchRows(services.history, shown).then((rows) => {
      if (!stopped) setWatchRows(rows);
    }).catch(() => {});
    read();
    const timer = setInterval(read, WATCH_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [services, shown]);

  useEffect(() => services.onUndoChange?.(() => showUndo(true)), [services, showUndo]);

  // After a scan or refresh the posters of the cards shown are loaded ahead.
  const shownRef = useRef(shown);
  shownRef.current = shown;
  useEffect(() => {
    services.setOnScreenPosters?.(() => shownRef.current.map((group) => groupEntry(group).poster).filter(Boolean));
    return () => services.setOnScreenPosters?.(null);
  }, [services]);

  const endSelection = () => {
    setSelecting(false);
    setSelected(new Set());
  };
  const play = useCallback(async (entry, group) => {
    const outcome = await playEntry(services, entry, group, (request) => {
      if (onPlayVod) onPlayVod(request);
      else window.dispatchEvent(new CustomEvent('kemra:stremio-play', { detail: request }));
    });
    if (outcome === 'missing') setDialog({ kind: 'notFound', entry });
  }, [services, onPlayVod]);
  const playGroup = useCallback((group) => play(group.kind === 'movie' ? group.entry : group.episodes[0], group), [play]);
  const open = useCallback((group) => {
    const head = groupEntry(group);
    if (onOpenDetail && (head.tmdbId || head.imdbId)) {
      const record = group.kind === 'movie' ? services.localEntryToStoredMovie(head) : services.localGroupToStoredSeries(group);
      // A host that cannot show the title answers false.
      if (onOpenDetail(head, record) !== false) return;
    }
    setDialog({ kind: 'details', key: groupId(group) });
  }, [onOpenDetail, services]);

  // The refresh run tells its own outcome (or that a key or titles are missing).
  const refresh = useCallback((list) => {
    setFailedPosters((old) => {
      const next = new Set(old);
      for (const entry of list) next.delete(entry.id);
      return next;
    });
    Promise.resolve().then(() => services.refreshMetadata(list)).catch(() => {});
  }, [services]);
  const refreshAll = () => refresh(shown.flatMap(groupEntries).filter((entry) => entry.tmdbId));

  const toggleWatched = useCallback(async (entry, watched) => {
    await setEntryWatched(services, entry, watched).catch(() => {});
    setWatchRows(await readWatchRows(services.history, shown).catch(() => watchRows));
  }, [services, shown, watchRows]);
  const toggleFavorite = useCallback((group) => {
    const store = useVodFavoritesStore.getState();
    const { id, type: kind } = favoriteKey(group);
    const head = groupEntry(group);
    if (store.isFavorite(id, kind)) store.removeFavorite(id, kind);
    else store.addFavorite({ id, type: kind, title: head.title, poster: localImageUrl(head.poster || head.localArt?.poster || ''), year: head.year ?? null });
  }, []);
  const removeGroup = useCallback((group) => {
    services.removeLocalEntries(groupEntries(group).map((entry) => entry.id));
    showToast(t('local.removed'));
  }, [services, showToast, t]);
  const posterFailed = useCallback((id) => setFailedPosters((old) => new Set(old).add(id)), []);
  const toggleSelect = useCallback((group) => setSelected((old) => {
    const next = new Set(old);
    const id = groupId(group);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  }), []);
  const identify = useCallback((queue) => setDialog({ kind: 'identify', queue }), []);
  const selectedGroups = shown.filter((group) => selected.has(groupId(group)));

  const markSelectedWatched = async () => {
    const list = selectedGroups.flatMap(groupEntries);
    for (const entry of list) await setEntryWatched(services, entry, true).catch(() => {});
    showToast(t('local.selection.markedWatched', { count: list.length }));
    endSelection();
  };
  const removeSelected = () => {
    services.removeLocalEntries(selectedGroups.flatMap(groupEntries).map((entry) => entry.id));
    showToast(t('local.selection.removed'));
    endSelection();
  };
  const setSort = (id) => {
    const choice = SORT_CHOICES.find((c) => c.id === id) ?? SORT_CHOICES[0];
    setSortKey(choice.key);
    setSortDir(choice.dir);
    writeStored(KEYS.sortKey, choice.key);
    writeStored(KEYS.sortDir, choice.dir);
  };
  const toggleHidden = () => {
    writeStored(KEYS.hide, String(!hideUnavailable));
    setHideUnavailable(!hideUnavailable);
  };
  const detailGroup = dialog?.kind === 'details' ? groups.find((group) => groupId(group) === dialog.key) ?? null : null;
  const busy = SCAN_RUNNING.has(scan.phase);
  const filterChoices = lockFilter ? [] : ['all', 'movies', 'series', 'favorites'];
  const sortId = SORT_CHOICES.find((c) => c.key === sortKey && c.dir === sortDir)?.id ?? 'added-desc';

  const playlistDialog = () => {
    const { group } = dialog;
    if (group.kind === 'movie') {
      return <AddToPlaylistDialog item={services.localEntryToStoredMovie(group.entry)} type="movie" sourceName={t('local.card.local')} onClose={() => setDialog(null)} />;
    }
    const series = services.localGroupToStoredSeries(group);
    const seasons = {};
    for (const entry of group.episodes) {
      const season = entry.season ?? 1;
      (seasons[season] ??= []).push(services.localEntryToStoredEpisode(entry, series.series_id, group.head.title));
    }
    return <AddToPlaylistDialog item={series} type="series" seasons={seasons} poster={series.cover} sourceName={t('local.card.local')} onClose={() => setDialog(null)} />;
  };

  return (
    <div className="local-library" ref={scrollRef}>
      <div className="local-library__toolbar">
        {filterChoices.map((name) => (
          <button key={name} type="button" className={`local-chip${filter === name && !noMetadata ? ' is-active' : ''}`}
            title={name === 'favorites' ? t('local.filters.favoritesHint') : undefined}
            onClick={() => {
              setFilter(name);
              setNoMetadata(false);
            }}>{t(`local.filters.${name}`)}</button>
        ))}
        <button type="button" className={`local-chip${noMetadata ? ' is-active' : ''}`} aria-pressed={noMetadata}
          title={t('local.filters.noMetadataHint')} onClick={() => setNoMetadata(!noMetadata)}>{t('local.filters.noMetadata')}</button>
        {searchQuery === undefined && (
          <input type="search" className="local-library__search" value={search} placeholder={t('local.search')}
            aria-label={t('local.search')} onChange={(event) => setSearch(event.target.value)} />
        )}
        <select className="kit-select local-library__sort" value={sortId} aria-label={t('local.sort.label')} onChange={(event) => setSort(event.target.value)}>
          {SORT_CHOICES.map((choice) => <option key={choice.id} value={choice.id}>{t(`local.sort.${choice.label}`)}</option>)}
        </select>
        <PosterSizeSlider value={size.width} onChange={(width) => {
          setPosterSize(width);
          writeStored(KEYS.posterSize, width);
        }} />
        <span className="local-library__spacer" />
        <button type="button" className="btn-secondary" onClick={() => setDialog({ kind: 'folders' })}>{t('local.toolbar.folders')}</button>
        <button type="button" className="btn-secondary" onClick={() => (selecting ? endSelection() : setSelecting(true))}>
          {t(selecting ? 'local.toolbar.done' : 'local.toolbar.select')}
        </button>
        <button type="button" className="btn-secondary" title={t('local.toolbar.refreshHint')} disabled={busy} onClick={refreshAll}>
          {t('local.toolbar.refresh')}
        </button>
        <button type="button" className="btn-primary" disabled={busy} onClick={() => services.addFolderWithDialog('movie')}>
          {busy ? t('local.toolbar.scanning') : t('local.toolbar.addMovies')}
        </button>
        <button type="button" className="btn-primary" disabled={busy} onClick={() => services.addFolderWithDialog('show')}>
          {busy ? t('local.toolbar.scanning') : t('local.toolbar.addSeries')}
        </button>
      </div>

      {scan.interrupted && !busy && (
        <div className="local-banner" role="status">
          <span>{t('local.scan.interrupted', { current: scan.interrupted.current, total: scan.interrupted.total })}</span>
          <button type="button" className="btn-primary" onClick={() => services.resumeScan()}>{t('local.scan.resume')}</button>
          <button type="button" className="btn-secondary" onClick={() => services.dismissInterruptedScan()}>{t('local.scan.dismiss')}</button>
        </div>
      )}
      {(scan.phase === 'walking' || scan.phase === 'scanning') && (
        <div className="local-banner" role="status">
          <span>
            {scan.phase === 'walking' ? t('local.scan.walking') : t('local.scan.progress', { current: scan.current, total: scan.total })}
            {scan.paused && ` · ${t('local.scan.paused')}`}
            {scan.rate > 0 && ` · ${t('local.scan.rate', { rate: scan.rate.toFixed(1), remaining: remainingText(scan.remainingSec) })}`}
          </span>
          {scan.total > 0 && <progress max={scan.total} value={scan.current} />}
          <button type="button" className="btn-secondary" onClick={() => services.pauseScan()}>{t(scan.paused ? 'local.scan.continue' : 'local.scan.pause')}</button>
          <button type="button" className="btn-secondary" onClick={() => services.cancelScan()}>{t('local.scan.cancel')}</button>
        </div>
      )}
      {toReview.length > 0 && (
        <div className="local-banner local-banner--review" role="status" data-testid="local-review-banner">
          <span>{t('local.review.banner', { count: toReview.length })}</span>
          <button type="button" className="btn-primary" onClick={() => identify(toReview.map(groupEntries))}>{t('local.review.review')}</button>
          {toReview.length > 1 && (
            <button type="button" className="btn-secondary" title={t('local.review.unmatchedHint')} onClick={() => setDialog({ kind: 'review' })}>
              {t('local.review.unmatched')}
            </button>
          )}
        </div>
      )}
      {unavailable.length > 0 && !selecting && (
        <div className="local-banner local-banner--warning" role="status">
          <span>{t('local.unavailable.banner', { count: unavailable.length })}</span>
          <button type="button" className="btn-secondary" onClick={toggleHidden}>{t(hideUnavailable ? 'local.unavailable.show' : 'local.unavailable.hide')}</button>
          <button type="button" className="btn-secondary" title={t('local.unavailable.cleanUpHint')} onClick={() => setDialog({ kind: 'cleanup' })}>
            {t('local.unavailable.cleanUp')}
          </button>
        </div>
      )}
      {selecting && (
        <div className="local-banner" role="toolbar">
          <span>{t('local.selection.count', { count: selected.size })}</span>
          <button type="button" className="btn-secondary" onClick={() => setSelected(new Set(shown.map(groupId)))}>{t('local.selection.all')}</button>
          <button type="button" className="btn-secondary" onClick={() => setSelected(new Set(shown.map(groupId).filter((id) => !selected.has(id))))}>
            {t('local.selection.invert')}
          </button>
          <button type="button" className="btn-secondary" disabled={selected.size === 0}
            onClick={() => identify([selectedGroups.flatMap(groupEntries)])}>
            {t(selectedGroups.length > 1 ? 'local.selection.matchSeries' : 'local.selection.identify')}
          </button>
          <button type="button" className="btn-secondary" disabled={selected.size === 0} onClick={markSelectedWatched}>{t('local.selection.markWatched')}</button>
          <button type="button" className="btn-danger" disabled={selected.size === 0} onClick={removeSelected}>{t('local.selection.remove')}</button>
          <button type="button" className="btn-primary" onClick={endSelection}>{t('local.toolbar.done')}</button>
        </div>
      )}
      {undoShown && (
        <div className="local-banner" role="status">
          <span>{t('local.undo.prompt')}</span>
          <button type="button" className="btn-primary" onClick={() => {
            services.undoLocalChange();
            showUndo(null);
          }}>{t('local.undo.undo')}</button>
          <button type="button" className="dialog-close" aria-label={t('local.undo.dismiss')} onClick={() => showUndo(null)}>✕</button>
        </div>
      )}

      {shown.length === 0
        ? <p className="local-library__empty">{t(entries.length === 0 ? 'local.empty' : 'local.noMatch')}</p>
        : (
          <div className="local-grid" style={{ gridTemplateColumns: `repeat(auto-fill, ${size.width}px)` }}>
            {shown.map((group) => {
              const head = groupEntry(group);
              const row = group.kind === 'movie' ? watchRows.movies[movieHistoryId(head)] : null;
              const fav = favoriteKey(group);
              return (
                <LocalCard
                  key={groupId(group)}
                  group={group}
                  width={size.width}
                  height={size.height}
                  watch={watchState(row)}
                  favorite={isFavorite(fav.id, fav.type)}
                  selecting={selecting}
                  selected={selected.has(groupId(group))}
                  onOpen={open}
                  onPlay={playGroup}
                  onToggleSelect={toggleSelect}
                  onRefresh={(g) => refresh(groupEntries(g))}
                  onFixMatch={(g) => identify([groupEntries(g)])}
                  onToggleWatched={(g, watched) => toggleWatched(g.entry, watched)}
                  onToggleFavorite={toggleFavorite}
                  onAddToPlaylist={(g) => setDialog({ kind: 'playlist', group: g })}
                  onRemove={removeGroup}
                  onPosterFailed={posterFailed}
                />
              );
            })}
          </div>
        )}

      {toast && <div className="local-toast" role="status">{toast}</div>}
      {detailGroup && (
        <LocalDetails group={detailGroup} watchRows={watchRows} onClose={() => setDialog(null)} onPlay={play}
          onToggleWatched={toggleWatched} onToggleFavorite={toggleFavorite} isFavorite={isFavorite}
          onAddToPlaylist={(g) => setDialog({ kind: 'playlist', group: g })} onFixMatch={(list) => identify([list])}
          onRefresh={(g) => refresh(groupEntries(g))} onToast={showToast} />
      )}
      {scan.nfoPrompt && <NfoChoiceDialog count={scan.nfoPrompt.count} onAnswer={(mode) => services.answerNfoPrompt(mode)} />}
      {dialog?.kind === 'notFound' && <FileNotFoundDialog entry={dialog.entry} onClose={() => setDialog(null)} onToast={showToast} />}
      {dialog?.kind === 'identify' && <IdentifyDialog queue={dialog.queue} onClose={() => setDialog(null)} onToast={showToast} />}
      {dialog?.kind === 'folders' && <ManageFoldersDialog folders={folders} entries={entries} type={type} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'cleanup' && <CleanUpDialog entries={entries} folders={folders} type={type} onClose={() => setDialog(null)} onToast={showToast} />}
      {dialog?.kind === 'review' && (
        <ReviewListDialog groups={toReview} onClose={() => setDialog(null)} onToast={showToast}
          onMatch={(list) => identify(list.map(groupEntries))} />
      )}
      {dialog?.kind === 'playlist' && playlistDialog()}
    </div>
  );
}
