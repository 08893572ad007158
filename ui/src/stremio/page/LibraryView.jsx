import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { compareText } from '../../vod/index.js';
import { addonForType } from './catalogs.js';
import { filterAndSort, seriesToRefresh, unwatchedCount, watchlist } from './library.js';
import MetaCard from './MetaCard.jsx';
import ProgressCard from './ProgressCard.jsx';
import { fetchFromTypeAddon } from './opening.js';
import { useStremioPage } from './pageContext.js';
import { fetchMeta, useStremioLibraryStore } from './services.js';
import { useAccountLists } from './useAccountLists.js';
import { watchHistory } from './watching.js';

const TABS = ['watchlist', 'history', 'local'];
const WATCHLIST_TYPES = ['all', 'movie', 'series', 'other'];
const HISTORY_TYPES = ['all', 'movie', 'series'];
const SORT_LABELS = { recent: 'page.library.sortRecent', name: 'page.library.sortName', rating: 'page.library.sortRating', year: 'page.library.sortYear' };
const TYPE_LABELS = { all: 'page.library.allTypes', movie: 'page.library.movies', series: 'page.library.series', other: 'page.library.other' };

/**
 * Fresh videos for the local series that want them, one after another from
 * the first addon with a series catalog, while the view is open.
 */
function useSeriesRefresh(addons, library) {
  const [refreshing, setRefreshing] = useState(false);
  const addon = addonForType(addons, 'series');
  const due = useMemo(() => seriesToRefresh(library, Date.now()).map((entry) => String(entry.id)), [library]);
  const dueKey = due.join('\n');
  useEffect(() => {
    if (!addon || due.length === 0) return undefined;
    let stopped = false;
    setRefreshing(true);
    (async () => {
      for (const id of due) {
        if (stopped) return;
        const meta = await Promise.resolve().then(() => fetchMeta([addon], 'series', id)).catch(() => null);
        if (stopped) return;
        const videos = Array.isArray(meta?.videos) ? meta.videos : null;
        const changes = videos ? { videos, videoCount: videos.length, lastChecked: Date.now() } : { lastChecked: Date.now() };
        useStremioLibraryStore.getState().updateLibraryItem(id, changes);
      }
    })().finally(() => {
      if (!stopped) setRefreshing(false);
    });
    return () => {
      stopped = true;
      setRefreshing(false);
    };
    // Runs again when the set of due series changes.
  }, [addon, dueKey]);
  return refreshing;
}

function Filters({ types, type, onType, search, onSearch, sorts, sort, onSort }) {
  const { t } = useTranslation('stremio');
  return (
    <div className="strem-toolbar">
      <select aria-label={t('page.library.type')} value={type} onChange={(event) => onType(event.target.value)}>
        {types.map((value) => <option key={value} value={value}>{t(TYPE_LABELS[value])}</option>)}
      </select>
      <input type="search" value={search} placeholder={t('page.library.search')} aria-label={t('page.library.search')}
        onChange={(event) => onSearch(event.target.value)} />
      <select aria-label={t('page.library.sort')} value={sort} onChange={(event) => onSort(event.target.value)}>
        {sorts.map((value) => <option key={value} value={value}>{t(value === 'recent' && sorts.length === 2 ? 'page.library.sortWatched' : SORT_LABELS[value])}</option>)}
      </select>
    </div>
  );
}

function Watchlist({ lists }) {
  const { t } = useTranslation('stremio');
  const { addons, openMeta } = useStremioPage();
  const [type, setType] = useState('all');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState('recent');
  const entries = useMemo(
    () => watchlist({ useAccount: lists.useLibrary, items: lists.items, library: lists.library }),
    [lists.useLibrary, lists.items, lists.library],
  );
  const shown = filterAndSort(entries, { type, search, sort, compare: compareText });
  const open = async (entry) => {
    const meta = await fetchFromTypeAddon(entry, { addons, fetchMeta });
    if (meta) openMeta(meta);
  };
  let empty = null;
  if (shown.length === 0) empty = <p className="strem-empty">{entries.length === 0 ? t('page.library.emptyWatchlist') : t('page.library.noWatchlistMatch')}</p>;
  return (
    <>
      <Filters types={WATCHLIST_TYPES} type={type} onType={setType} search={search} onSearch={setSearch}
        sorts={['recent', 'name', 'rating', 'year']} sort={sort} onSort={setSort} />
      {empty}
      <div className="strem-grid">
        {shown.map((entry) => {
          const unwatched = unwatchedCount(entry, lists.isFinished);
          return <MetaCard key={`${entry.type}:${entry.id}`} meta={entry} onOpen={open} badge={unwatched > 0 ? String(unwatched) : null} />;
        })}
      </div>
    </>
  );
}

function History({ lists }) {
  const { t } = useTranslation('stremio');
  const { resumeEntry } = useStremioPage();
  const [type, setType] = useState('all');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState('recent');
  const entries = useMemo(() => watchHistory({
    useAccount: lists.useLibrary, items: lists.items, history: lists.history, videosOf: lists.videosOf,
  }).sort((a, b) => b.time - a.time), [lists.useLibrary, lists.items, lists.history, lists.videosOf]);
  const shown = filterAndSort(entries, { type, search, sort, compare: compareText });
  let empty = null;
  if (shown.length === 0) empty = <p className="strem-empty">{entries.length === 0 ? t('page.library.emptyHistory') : t('page.library.noHistoryMatch')}</p>;
  return (
    <>
      <Filters types={HISTORY_TYPES} type={type} onType={setType} search={search} onSearch={setSearch}
        sorts={['recent', 'name']} sort={sort} onSort={setSort} />
      {empty}
      <div className="strem-grid">
        {shown.map((entry) => <ProgressCard key={entry.id} entry={entry} onResume={resumeEntry} />)}
      </div>
    </>
  );
}

/** The library: watchlist, history and (when the local library gives its view) the local files. */
export default function LibraryView() {
  const { t } = useTranslation('stremio');
  const { addons, openMeta, slots } = useStremioPage();
  const lists = useAccountLists();
  const [tab, setTab] = useState('watchlist');
  const refreshing = useSeriesRefresh(addons, lists.library);
  const { Local } = slots;
  const tabs = TABS.filter((name) => name !== 'local' || Local);
  const openLocal = async (entry) => {
    const id = entry?.imdbId || (entry?.tmdbId ? `tmdb:${entry.tmdbId}` : null);
    const kind = entry?.type === 'show' ? 'series' : 'movie';
    if (!id) return;
    const meta = await fetchFromTypeAddon({ id, type: kind }, { addons, fetchMeta });
    if (meta) openMeta(meta);
  };
  return (
    <div className="strem-library">
      <div className="strem-tabs" role="tablist">
        {tabs.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? 'is-active' : ''} onClick={() => setTab(name)}>
            {t(`page.library.tabs.${name}`)}
          </button>
        ))}
        {refreshing && <span className="strem-hint">{t('page.library.refreshing')}</span>}
      </div>
      {tab === 'watchlist' && <Watchlist lists={lists} />}
      {tab === 'history' && <History lists={lists} />}
      {tab === 'local' && Local && <Local initialFilter="all" locked={false} onOpenDetail={openLocal} />}
    </div>
  );
}
