import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useEpgClockFormat, useUIStore } from '../../../uiState/uiStore.js';
import { leagueCategories, leagueInfo } from '../../client/leagues.js';
import { isLiveOrStarted } from '../../records/events.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { useLiveScores, LIVE_POLL_MS } from '../../live/useLiveScores.js';
import { GameCardGrid } from './GameCardGrid.jsx';
import { GameCardSkeletons } from '../cards/GameCardSkeleton.jsx';
import { SportsIcon } from '../cards/TeamLogo.jsx';
import { GameDetailModal } from '../detail/GameDetailModal.jsx';
import { filterByCategory, groupByLeague, updatedAgoText } from './grouping.js';
import './tabs.css';

const UPDATED_TICK_MS = 5_000;
const OVERLAY_NEXT = { autohide: 'persistent', persistent: null };

/** Draws again every `ms`, so the "Updated" text moves on. */
function useTick(ms) {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), ms);
    return () => clearInterval(timer);
  }, [ms]);
}

/** The enabled leagues of the sports preferences, loading them once when they are not yet. */
export function useEnabledLeagues() {
  const { enabledLeagues, loaded, loadSettings } = useSportsSettingsStore(useShallow((state) => ({
    enabledLeagues: state.enabledLeagues, loaded: state.loaded, loadSettings: state.loadSettings,
  })));
  useEffect(() => {
    if (!loaded) loadSettings();
  }, [loaded, loadSettings]);
  return { leagues: enabledLeagues, loaded };
}

function OverlayButton({ mode, onChange }) {
  const { t } = useTranslation('sports');
  let label = t('hub.overlayEnable');
  if (mode === 'autohide') label = t('hub.overlayAutohide');
  if (mode === 'persistent') label = t('hub.overlayPersistent');
  return (
    <span className="sports-tab-widget">
      <button
        type="button"
        className={`sports-button${mode ? ' active' : ''}`}
        title={t('hub.overlayCycle')}
        onClick={() => onChange(mode ? OVERLAY_NEXT[mode] ?? null : 'autohide')}
      >
        {mode && <span className={`sports-widget-dot ${mode}`} aria-hidden="true" />}
        {label}
      </button>
      <span className="sports-help-mark" title={t('hub.overlayTooltip')}>?</span>
    </span>
  );
}

/** Today's games of the enabled leagues, grouped by league with the live ones first. */
export function LiveScoresTab({
  onSearchChannels, onPlayChannel, overlayMode = null, onOverlayModeChange, sidebarOn = false, onSidebarChange,
  teamChannelsDialog: TeamChannelsDialog, searchSettingsDialog: SearchSettingsDialog,
}) {
  const { t } = useTranslation('sports');
  const { leagues, loaded } = useEnabledLeagues();
  const { events, loading, error, lastUpdated, refresh, isPolling, progress } = useLiveScores({
    pollingInterval: LIVE_POLL_MS, enabled: loaded, leagues,
  });
  const clockFormat = useEpgClockFormat();
  const setTab = useUIStore((state) => state.setSportsSelectedTab);
  const [openEvent, setOpenEvent] = useState(null);
  const [category, setCategory] = useState('all');
  const [dialog, setDialog] = useState(null);
  useTick(UPDATED_TICK_MS);

  const filtered = useMemo(() => filterByCategory(events, category), [events, category]);
  const groups = useMemo(() => groupByLeague(filtered), [filtered]);
  const liveCount = filtered.filter((event) => isLiveOrStarted(event)).length;
  const categories = useMemo(() => leagueCategories().map((row) => ({
    ...row,
    count: events.filter((event) => leagueInfo(event.league?.id)?.category === row.id).length,
    enabled: row.leagues.some((key) => leagues.includes(key)),
  })).filter((row) => row.count > 0 || (loading && events.length === 0 && row.enabled)), [events, leagues, loading]);

  let body;
  if (loading && events.length === 0) body = <div className="sports-card-grid"><GameCardSkeletons /></div>;
  else if (error && events.length === 0) {
    body = (
      <div className="sports-tab-message">
        <p>{error}</p>
        <button type="button" className="sports-button primary" onClick={refresh}>{t('common:retry')}</button>
      </div>
    );
  } else if (groups.length === 0) {
    body = (
      <div className="sports-tab-message">
        <SportsIcon name="tv" size={40} />
        <h3>{t('hub.noGamesAvailable')}</h3>
        <p>{t('hub.noGamesCheckBack')}</p>
      </div>
    );
  } else {
    body = groups.map((group) => (
      <section key={group.name} className="sports-tab-group">
        <h3 className="sports-tab-group-title">
          {group.live && <span className="sports-live-dot pulsing" aria-hidden="true" />}
          {group.name} <span className="sports-muted">({group.events.length})</span>
        </h3>
        <GameCardGrid events={group.events} onOpen={setOpenEvent} onSearchChannels={onSearchChannels} onPlayChannel={onPlayChannel} />
      </section>
    ));
  }

  return (
    <div className="sports-tab sports-live-tab">
      <div className="sports-tab-header">
        <h2 className="sports-tab-title">
          {t('hub.liveScores')}
          {liveCount > 0 && <span className="sports-live-badge pulsing">{t('hub.liveCount', { count: liveCount })}</span>}
        </h2>
        {progress ? (
          <span className="sports-tab-status"><span className="sports-live-dot pulsing" aria-hidden="true" />{t('hub.fetchingLeagues', progress)}</span>
        ) : lastUpdated && (
          <span className="sports-tab-status">
            {t('hub.updatedAt', { time: updatedAgoText(lastUpdated, clockFormat !== '24h') })}
            {isPolling && <span className="sports-auto-refresh" title={t('hub.autoRefreshing')} aria-label={t('hub.autoRefreshing')} />}
          </span>
        )}
        <button type="button" className={`sports-icon-button${loading ? ' spinning' : ''}`} title={t('hub.refreshScores')} aria-label={t('hub.refreshScores')} disabled={loading} onClick={refresh}>
          <SportsIcon name="refresh" />
        </button>
      </div>
      <div className="sports-tab-toolbar">
        <div className="sports-category-buttons">
          <button type="button" className={`sports-chip${category === 'all' ? ' active' : ''}`} onClick={() => setCategory('all')}>{t('hub.all')}</button>
          {categories.map((row) => (
            <button key={row.id} type="button" className={`sports-chip${category === row.id ? ' active' : ''}`} onClick={() => setCategory(row.id)}>
              {row.name}
              {row.count > 0 && <span className="sports-chip-count">{row.count}</span>}
            </button>
          ))}
        </div>
        <div className="sports-tab-actions">
          {onOverlayModeChange && <OverlayButton mode={overlayMode} onChange={onOverlayModeChange} />}
          {onSidebarChange && (
            <button type="button" className={`sports-button${sidebarOn ? ' active' : ''}`} title={t('hub.liveGameSidebarTooltip')} onClick={() => onSidebarChange(!sidebarOn)}>
              <span className={`sports-widget-dot ${sidebarOn ? 'sidebar-on' : 'sidebar-off'}`} aria-hidden="true" />
              {sidebarOn ? t('hub.sidebarActive') : t('hub.sidebarEnable')}
            </button>
          )}
          <button type="button" className="sports-link-button" title={t('hub.configureLeaguesTitle')} onClick={() => setTab('settings')}>{t('hub.configureLeagues')}</button>
          {TeamChannelsDialog && (
            <button type="button" className="sports-link-button" title={t('hub.manageTeamChannelsTitle')} onClick={() => setDialog('teams')}>{t('hub.manageTeamChannels')}</button>
          )}
          {SearchSettingsDialog && (
            <button type="button" className="sports-link-button" title={t('hub.searchSettingsTitle')} onClick={() => setDialog('search')}>{t('hub.searchSettings')}</button>
          )}
        </div>
      </div>
      <div className="sports-tab-body">{body}</div>
      {openEvent && <GameDetailModal event={openEvent} onClose={() => setOpenEvent(null)} onChannelClick={onSearchChannels} />}
      {dialog === 'teams' && TeamChannelsDialog && <TeamChannelsDialog open onClose={() => setDialog(null)} />}
      {dialog === 'search' && SearchSettingsDialog && <SearchSettingsDialog open onClose={() => setDialog(null)} />}
    </div>
  );
}
