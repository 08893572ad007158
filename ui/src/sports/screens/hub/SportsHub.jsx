import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { Bridge } from '../../../platform/player.js';
import { ASPECT_PRESETS } from '../../../platform/aspect.js';
import { useUIStore } from '../../../uiState/uiStore.js';
import { useSettingsStore } from '../../../settings/store.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { SportsErrorBoundary } from '../cards/SportsErrorBoundary.jsx';
import { GameCard } from '../cards/GameCard.jsx';
import { GlobeIcon, SportsIcon } from '../cards/TeamLogo.jsx';
import { LiveScoresTab } from '../tabs/LiveScoresTab.jsx';
import { UpcomingGamesTab } from '../tabs/UpcomingGamesTab.jsx';
import { HOSTED_DIALOGS, HOSTED_TABS, PlayerDialog, TeamPage } from './hostedTabs.js';
import { GameDetailModal } from '../detail/GameDetailModal.jsx';
import { MultiviewFrame } from './MultiviewFrame.jsx';
import { PreviewMiniBar } from './PreviewMiniBar.jsx';
import { usePreviewGeometry } from './previewGeometry.js';
import { DEFAULT_PREVIEW_HEIGHT, clampPreviewHeight, readPreviewHeight, storePreviewHeight } from './previewHeight.js';
import '../cards/cards.css';
import './hub.css';

const READY_DELAY_MS = 250;
const TAB_IDS = ['live', 'upcoming', 'worldcup', 'leagues', 'favorites', 'news', 'leaders', 'settings'];
const TAB_ICONS = {
  live: 'tv', upcoming: 'calendar', leagues: 'trophy', favorites: 'star', news: 'news', leaders: 'chart', settings: 'gear',
};

const sameRect = (a, b) => a === b || (a && b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

/** The tabs shown: the World Cup tab only while its preference is on. */
export const hubTabs = (showWorldCup) => TAB_IDS.filter((id) => id !== 'worldcup' || showWorldCup);

/** The player properties of a picture shape in the preview, "panscan" left out with the preview off. */
export function previewVideoProperties(aspectRatio, withPanscan = true) {
  const preset = ASPECT_PRESETS[aspectRatio] ?? ASPECT_PRESETS.fit;
  const properties = { 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0, ...preset };
  if (!withPanscan) delete properties.panscan;
  return properties;
}

/** Ready at once without `visible`; 250 ms after it turns true; not ready at once when it turns false. */
function useReadiness(visible) {
  const [ready, setReady] = useState(visible === undefined);
  useEffect(() => {
    if (visible === undefined) {
      setReady(true);
      return undefined;
    }
    if (!visible) {
      setReady(false);
      return undefined;
    }
    const timer = setTimeout(() => setReady(true), READY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [visible]);
  return ready;
}

/** The pane's height, dragged with the bar under it and reset with a right click. */
function usePreviewHeight() {
  const [height, setHeight] = useState(() => clampPreviewHeight(readPreviewHeight(), window.innerHeight));
  const startDrag = useCallback((event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startY = event.clientY;
    let current = height;
    const onMove = (move) => {
      current = clampPreviewHeight(height + (move.clientY - startY), window.innerHeight);
      setHeight(current);
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      storePreviewHeight(current);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  }, [height]);
  const reset = useCallback((event) => {
    event.preventDefault();
    setHeight(DEFAULT_PREVIEW_HEIGHT);
    storePreviewHeight(DEFAULT_PREVIEW_HEIGHT);
  }, []);
  return { height, startDrag, reset };
}

/**
 * The sports view: the tab bar, the playing channel's preview with its mini
 * controls or the multiview frame, and the selected tab's content.
 */
export function SportsHub({
  visible, onClose, onSearchChannels, previewEnabled = true, onTogglePreview, onPlayChannel, onTogglePlay, playing = false,
  onStop, aspectRatio = 'fit', onPreviewRect, multiviewLayout = 'main', channelName, onReload, onAspectRatio,
  overlayMode, onOverlayModeChange, sidebarOn, onSidebarChange,
}) {
  const { t } = useTranslation('sports');
  const tab = useUIStore((state) => state.sportsSelectedTab);
  const setTab = useUIStore((state) => state.setSportsSelectedTab);
  const { showWorldCupTab, loaded, loadSettings } = useSportsSettingsStore(useShallow((state) => ({
    showWorldCupTab: state.showWorldCupTab, loaded: state.loaded, loadSettings: state.loadSettings,
  })));
  const maxVolume = useSettingsStore((state) => state.subtitleSettings?.audioMaxVolume ?? 100);
  const ready = useReadiness(visible);
  const shown = visible !== false;
  const paneRef = useRef(null);
  const mainCellRef = useRef(null);
  const { height, startDrag, reset } = usePreviewHeight();
  const [hover, setHover] = useState({ pane: false, bar: false });
  const [volume, setVolume] = useState(100);
  const [muted, setMuted] = useState(false);
  const [previewRect, setPreviewRect] = useState(null);
  const multiview = multiviewLayout !== 'main';
  // What a hosted tab opened over itself: a team page, a player, a game.
  const [teamPage, setTeamPage] = useState(null);
  const [athlete, setAthlete] = useState(null);
  const [game, setGame] = useState(null);
  const selectTab = (id) => {
    setTeamPage(null);
    setTab(id);
  };

  useEffect(() => {
    if (!loaded) loadSettings();
  }, [loaded, loadSettings]);

  // A World Cup tab turned off while shown leaves for Live Now.
  useEffect(() => {
    if (loaded && tab === 'worldcup' && !showWorldCupTab) setTab('live');
  }, [loaded, tab, showWorldCupTab, setTab]);

  useEffect(() => {
    if (!shown) return;
    Bridge.setProperties(previewVideoProperties(aspectRatio, previewEnabled)).catch(() => {});
  }, [shown, aspectRatio, previewEnabled]);

  const reportRect = useCallback((rect) => {
    setPreviewRect((before) => (sameRect(before, rect) ? before : rect));
    onPreviewRect?.(rect);
  }, [onPreviewRect]);
  usePreviewGeometry({
    paneRef, mainCellRef, visible: shown, previewOn: previewEnabled, ready, layout: multiviewLayout,
    onPreviewRect: reportRect,
  });

  const changeVolume = (value) => {
    setVolume(value);
    Bridge.setProperty('volume', value).catch(() => {});
    if (value > 0 && muted) {
      setMuted(false);
      Bridge.setProperty('mute', false).catch(() => {});
    }
  };
  const toggleMute = () => {
    const next = !muted;
    setMuted(next);
    Bridge.setProperty('mute', next).catch(() => {});
    if (next && volume === 0) {
      setVolume(100);
      Bridge.setProperty('volume', 100).catch(() => {});
    }
  };

  const tabs = hubTabs(showWorldCupTab);
  const current = tabs.includes(tab) ? tab : 'live';
  const label = (id) => t(`hub.tabs.${id}`);
  let content;
  if (current === 'live') {
    content = (
      <LiveScoresTab
        onSearchChannels={onSearchChannels}
        onPlayChannel={onPlayChannel}
        overlayMode={overlayMode}
        onOverlayModeChange={onOverlayModeChange}
        sidebarOn={sidebarOn}
        onSidebarChange={onSidebarChange}
        teamChannelsDialog={HOSTED_DIALOGS.teamChannels}
        searchSettingsDialog={HOSTED_DIALOGS.searchSettings}
      />
    );
  } else if (current === 'upcoming') {
    content = <UpcomingGamesTab onSearchChannels={onSearchChannels} onPlayChannel={onPlayChannel} />;
  } else if (teamPage) {
    content = (
      <TeamPage
        team={teamPage}
        originLabel={label(current)}
        onClose={() => setTeamPage(null)}
        onOriginRoot={() => setTeamPage(null)}
        onSearchChannels={onSearchChannels}
      />
    );
  } else {
    const Hosted = HOSTED_TABS[current];
    content = (
      <Hosted
        onSearchChannels={onSearchChannels}
        onPlayChannel={onPlayChannel}
        onSelectTab={setTab}
        onOpenTeam={({ team, league }) => setTeamPage({ ...team, leagueId: league })}
        onOpenAthlete={({ athlete, league }) => setAthlete({ id: athlete?.id, league })}
        onOpenGame={(event, options) => setGame({ event, look: options?.variant === 'glass' ? 'glass' : 'default' })}
        GameCardView={GameCard}
      />
    );
  }

  return (
    <div className="sports-hub" data-surface="sports">
      <div className="sports-hub-topbar">
        <span className="sports-hub-brand"><SportsIcon name="trophy" size={20} />{t('hub.brand')}</span>
        <nav className="sports-hub-tabs" role="tablist">
          {tabs.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={current === id} className={`sports-hub-tab${current === id ? ' active' : ''}`} onClick={() => selectTab(id)}>
              {id === 'worldcup' ? <GlobeIcon className="sports-icon" /> : <SportsIcon name={TAB_ICONS[id]} />}
              {label(id)}
            </button>
          ))}
        </nav>
        {onTogglePreview && (
          <button type="button" className="sports-button" onClick={() => onTogglePreview()}>
            {previewEnabled ? t('hub.hidePreview') : t('hub.showPreview')}
          </button>
        )}
      </div>
      {previewEnabled ? (
        <>
          <div
            ref={paneRef}
            className="sports-preview-pane"
            style={{ height }}
            title={t('hub.doubleClickFullscreen')}
            onMouseEnter={() => setHover((h) => ({ ...h, pane: true }))}
            onMouseLeave={() => setHover((h) => ({ ...h, pane: false }))}
            onDoubleClick={() => onClose?.()}
          >
            {!multiview && (hover.pane || hover.bar) && (
              <PreviewMiniBar
                playing={playing}
                muted={muted}
                volume={volume}
                onTogglePlay={onTogglePlay}
                onMute={toggleMute}
                onVolume={changeVolume}
                onStop={onStop}
                onHover={(on) => setHover((h) => ({ ...h, bar: on }))}
              />
            )}
          </div>
          <div
            className="sports-preview-resizer"
            role="separator"
            aria-orientation="horizontal"
            title={t('hub.resizeHint')}
            onMouseDown={startDrag}
            onContextMenu={reset}
          />
        </>
      ) : <h1 className="sports-hub-page-title">{label(current)}</h1>}
      {multiview && previewEnabled && (
        <MultiviewFrame
          rect={previewRect}
          layout={multiviewLayout}
          mainCellRef={mainCellRef}
          channelName={channelName}
          playing={playing}
          muted={muted}
          volume={volume}
          maxVolume={maxVolume}
          aspectRatio={aspectRatio}
          onAspectRatio={onAspectRatio}
          onTogglePlay={onTogglePlay}
          onToggleMute={toggleMute}
          onSetVolume={changeVolume}
          onReload={onReload}
          onStop={onStop}
        />
      )}
      <div className="sports-hub-content">
        <SportsErrorBoundary>{content}</SportsErrorBoundary>
      </div>
      {athlete?.id && <PlayerDialog athleteId={athlete.id} leagueId={athlete.league} onClose={() => setAthlete(null)} />}
      {game && <GameDetailModal event={game.event} look={game.look} onClose={() => setGame(null)} onChannelClick={onSearchChannels} />}
    </div>
  );
}
