import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../shell/core.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import MessageDialog from '../kit/MessageDialog.jsx';
import Icon from '../kit/icons.jsx';
import CalendarTab from './CalendarTab.jsx';
import EpisodeDialog from './EpisodeDialog.jsx';
import MyShowsTab from './MyShowsTab.jsx';
import SearchTab from './SearchTab.jsx';
import TvCalendarSettingsTab from './TvCalendarSettingsTab.jsx';
import UpcomingTab from './UpcomingTab.jsx';
import ShowDetailsModal from './details/ShowDetailsModal.jsx';
import { handOverWatchlistEpisodes } from './details/handOver.js';
import { monthOf } from './calendarGrid.js';
import { localDateKey } from './format.js';
import { fetchNextEpisodes, planNextEpisodes } from './nextEpisodes.js';
import { runTvSync } from './sync.js';
import './tvCalendar.css';

const TABS = [
  { id: 'search', label: 'searchShows' },
  { id: 'calendar', label: 'calendar' },
  { id: 'upcoming', label: 'upcomingShows' },
  { id: 'myshows', label: 'myShows' },
  { id: 'settings', label: 'settings' },
];

const loadShowEpisodes = (tvmazeId) => invoke('get_show_details_with_episodes', { tvmazeId });
const handOverToWatchlist = (episodes) => handOverWatchlistEpisodes(episodes);

/**
 * The TV calendar view: show search and tracking, the month of the tracked
 * shows' episodes, a day's schedule, the tracked shows and the TV sync.
 * `onPlayChannel` gets a channel name; `handOver` (the watchlist hand-over
 * unless a test gives another) takes the sync's episodes and answers how many
 * rows it added.
 */
export default function TvCalendarPage({ onClose, onPlayChannel, handOver = handOverToWatchlist }) {
  const { t } = useTranslation('tvShows');
  const [tab, setTab] = useState('calendar');
  const [month, setMonth] = useState(() => monthOf(new Date()));
  const [episodes, setEpisodes] = useState({ month: null, list: [] });
  const holdEpisodes = useCallback((key, list) => setEpisodes({ month: key, list }), []);
  const [calendarReload, setCalendarReload] = useState(0);
  const [shows, setShows] = useState([]);
  const [showsLoading, setShowsLoading] = useState(false);
  const [nextEpisodes, setNextEpisodes] = useState({});
  const [loadingIds, setLoadingIds] = useState(() => new Set());
  const [searchText, setSearchText] = useState('');
  const [results, setResults] = useState([]);
  const [searching, setSearching] = useState(false);
  const [addingId, setAddingId] = useState(null);
  const [day, setDay] = useState(() => localDateKey(new Date()));
  const [selectedShow, setSelectedShow] = useState(null);
  const [openEpisode, setOpenEpisode] = useState(null);
  const [removal, setRemoval] = useState(null);
  const [syncing, setSyncing] = useState(false);
  const [notice, setNotice] = useState(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => { mounted.current = false; };
  }, []);

  const loadShows = useCallback(async () => {
    setShowsLoading(true);
    try {
      const list = await invoke('get_tracked_shows');
      if (mounted.current && Array.isArray(list)) setShows(list);
    } catch {
      // The list as it was stays.
    } finally {
      if (mounted.current) setShowsLoading(false);
    }
  }, []);

  useEffect(() => {
    if (tab === 'myshows') loadShows();
  }, [tab, loadShows]);

  // Next episodes: the cache answers for fresh shows, the queue fetches the rest.
  useEffect(() => {
    if (tab !== 'myshows' || shows.length === 0) return;
    const { fresh, stale } = planNextEpisodes(shows, { now: Date.now() });
    if (stale.length === 0) {
      setNextEpisodes(fresh);
      return;
    }
    setNextEpisodes((previous) => ({ ...previous, ...fresh }));
    setLoadingIds(new Set(stale));
    fetchNextEpisodes(stale, { load: loadShowEpisodes }).then((lists) => {
      if (!mounted.current) return;
      setNextEpisodes((previous) => ({ ...previous, ...lists }));
      setLoadingIds(new Set());
    });
  }, [tab, shows]);

  const trackShow = useCallback(async (show, channelName = null) => {
    setAddingId(show.id);
    let failure = null;
    try {
      await invoke('add_tv_favorite', {
        tvmazeId: show.id,
        showName: show.name,
        showImage: show.image?.medium ?? null,
        channelName: channelName || show.network?.name || null,
        channelId: null,
        status: show.status ?? null,
      });
    } catch (error) {
      failure = error;
    }
    // Also after a failure: the show may have been stored before its episodes failed.
    await loadShows();
    if (!mounted.current) return;
    setAddingId(null);
    if (failure !== null) setNotice({ message: t('calendarPage.failedToAdd', { error: mapBackendError(failure) }), tone: 'error' });
    else setTab('myshows');
  }, [loadShows, t]);

  const search = useCallback(async (query) => {
    setSearching(true);
    try {
      const list = await invoke('search_tvmaze', { query });
      if (mounted.current && Array.isArray(list)) setResults(list);
    } catch {
      // The previous results stay.
    } finally {
      if (mounted.current) setSearching(false);
    }
  }, []);

  const syncCalendar = useCallback(async () => {
    setSyncing(true);
    try {
      const { added } = await runTvSync({ handOver });
      if (!mounted.current) return;
      if (added > 0) {
        setNotice({ title: t('calendarPage.syncComplete'), message: t('calendarPage.addedToWatchlist', { count: added }), tone: 'info' });
      }
      setCalendarReload((value) => value + 1);
    } catch (error) {
      if (mounted.current) setNotice({ message: t('calendarPage.syncFailed', { error: mapBackendError(error) }), tone: 'error' });
    } finally {
      if (mounted.current) setSyncing(false);
    }
  }, [handOver, t]);

  const confirmRemoval = async () => {
    const show = removal;
    setRemoval({ ...show, removing: true });
    try {
      await invoke('remove_tv_favorite', { tvmazeId: show.tvmaze_id });
      if (!mounted.current) return;
      setShows((list) => list.filter((item) => item.tvmaze_id !== show.tvmaze_id));
      setRemoval(null);
    } catch (error) {
      if (!mounted.current) return;
      setRemoval(null);
      setNotice({ message: t('calendarPage.failedToRemove', { error: mapBackendError(error) }), tone: 'error' });
    }
  };

  const trackedIds = useMemo(() => new Set(shows.map((show) => show.tvmaze_id)), [shows]);

  return (
    <div className="tvcp-page">
      <div className="tvcp-topbar">
        <span className="tvcp-brand"><Icon name="calendar" size={18} />{t('calendarPage.title')}</span>
        <nav className="tvcp-tabs">
          {TABS.map((item) => (
            <button
              key={item.id}
              type="button"
              data-key={item.id}
              className={`tvcp-tab${tab === item.id ? ' active' : ''}`}
              onClick={() => setTab(item.id)}
            >
              {t(`calendarPage.${item.label}`)}
              {item.id === 'myshows' && shows.length > 0 && <span className="tvcp-tab-badge">{shows.length}</span>}
            </button>
          ))}
        </nav>
        {onClose && (
          <button type="button" className="tvcp-close" aria-label={t('calendarPage.close')} title={t('calendarPage.close')} onClick={onClose}>
            <Icon name="close" />
          </button>
        )}
      </div>
      <div className="tvcp-content">
        {tab === 'calendar' && (
          <CalendarTab
            month={month}
            onMonth={setMonth}
            episodes={episodes}
            onEpisodes={holdEpisodes}
            reloadToken={calendarReload}
            syncing={syncing}
            onSync={syncCalendar}
            onOpenEpisode={setOpenEpisode}
          />
        )}
        {tab === 'search' && (
          <SearchTab
            text={searchText}
            onText={setSearchText}
            results={results}
            searching={searching}
            onSearch={search}
            addingId={addingId}
            onTrack={(show) => trackShow(show)}
          />
        )}
        {tab === 'upcoming' && (
          <UpcomingTab day={day} onDay={setDay} trackedIds={trackedIds} onOpenShow={setSelectedShow} onTrack={trackShow} />
        )}
        {tab === 'myshows' && (
          <MyShowsTab
            shows={shows}
            loading={showsLoading}
            nextEpisodes={nextEpisodes}
            loadingIds={loadingIds}
            removingId={removal?.removing ? removal.tvmaze_id : null}
            onOpenShow={setSelectedShow}
            onRemove={(show) => setRemoval(show)}
          />
        )}
        {tab === 'settings' && <TvCalendarSettingsTab handOver={handOver} onSynced={() => setCalendarReload((value) => value + 1)} />}
      </div>
      {selectedShow && (
        <ShowDetailsModal
          isOpen
          tvmazeId={selectedShow.tvmaze_id}
          showName={selectedShow.show_name}
          channelName={selectedShow.channel_name}
          onClose={() => setSelectedShow(null)}
          onPlayChannel={onPlayChannel}
          onChannelSet={() => { if (tab === 'myshows') loadShows(); }}
        />
      )}
      {openEpisode && <EpisodeDialog episode={openEpisode} onPlayChannel={onPlayChannel} onClose={() => setOpenEpisode(null)} />}
      {removal && (
        <ConfirmDialog
          title={t('calendarPage.removeShowTitle')}
          message={t('calendarPage.removeConfirm', { name: removal.show_name })}
          cancelLabel={t('common:cancel')}
          confirmLabel={removal.removing ? t('calendarPage.removing') : t('common:remove')}
          onCancel={() => { if (!removal.removing) setRemoval(null); }}
          onConfirm={() => { if (!removal.removing) confirmRemoval(); }}
        />
      )}
      {notice && (
        <MessageDialog
          title={notice.title}
          message={notice.message}
          buttonLabel={t('common:ok')}
          tone={notice.tone}
          onClose={() => setNotice(null)}
        />
      )}
    </div>
  );
}
