import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStartupWork } from '../bootstrap/startupWork.js';
import { provideStartupSeams, seams as startupSeams } from '../bootstrap/seams.js';
import { registerAutomation } from '../bootstrap/automation.js';
import { useSettingsStore } from '../settings/store.js';
import { invoke } from '../shell/core.js';
import { db } from '../library/index.js';
import { useKeyboardShortcuts } from '../player/useKeyboardShortcuts.js';
import { useMainViewState } from '../player/useMainViewState.js';
import { useWindowControls } from '../player/useWindowControls.js';
import { firstCategoryOf } from '../player/findZapList.js';
import ShortcutsOverlay from '../player/ShortcutsOverlay.jsx';
import ViewTransition from '../player/ViewTransition.jsx';
import { useUIStore } from './uiStore.js';
import { useAppRootSettings } from './appRootSettings.js';
import { appSeams } from './seams.js';
import { navigateView, runAction, liveTv, toggleView } from './navigation.js';
import { maximumVolume, stepSeek, stepVolume, wheelBelongsToPage } from './wheel.js';
import { readWidgetChoices } from './widgetKeys.js';
import { createPlaybackRouter } from './playback/router.js';
import { playAdjacentProviderEpisode } from './playback/episodes.js';
import { useNativeEvents } from './playback/nativeEvents.js';
import { nowPlayingTitles } from './playback/titles.js';
import TitleBar from './TitleBar.jsx';
import ViewPlaceholder from './ViewPlaceholder.jsx';
import ConfirmDialog from './ConfirmDialog.jsx';
import BridgeStatus from './BridgeStatus.jsx';
import ProductLogo from '../theme/ProductLogo.jsx';

const FULL_SCREEN_VIEWS = ['guide', 'movies', 'series', 'dvr', 'sports', 'calendar', 'stremio', 'nuvio', 'jellyfin'];
const SCHEMES = ['scheme-apple', 'scheme-sunset', 'scheme-aurora', 'scheme-forest'];
const SCHEME_VIEWS = new Set(['guide', 'movies', 'series', 'dvr', 'sports', 'stremio', 'nuvio', 'calendar']);
const RESIZE_CLASS_MS = 150;
const FOCUS_DEFAULT_MS = 120;

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

// Channels of one source a channel step moves through when the shown list lacks the channel.
async function loadSourceChannels(sourceId) {
  return db.query(
    `SELECT * FROM channels WHERE source_id = ? AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))
     ORDER BY COALESCE(channel_num, 0), COALESCE(NULLIF(alias, ''), name)`,
    [sourceId],
  );
}

async function lookupChannel(streamId) {
  const rows = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [streamId]);
  return rows[0] ?? null;
}

async function findChannelByName(name) {
  const rows = await db.query('SELECT * FROM channels WHERE name = ? LIMIT 1', [name]);
  return rows[0] ?? null;
}

function SyncStatus() {
  const { t } = useTranslation('nav');
  const { channelSyncing, vodSyncing, tmdbMatching, syncStatusMessage } = useUIStore();
  if (!channelSyncing && !vodSyncing && !tmdbMatching) return null;
  let text = syncStatusMessage;
  if (!text) {
    if (channelSyncing && vodSyncing) text = t('syncingAll');
    else if (channelSyncing) text = t('syncingChannels');
    else if (vodSyncing) text = t('syncingVod');
    else text = t('matchingTmdb');
  }
  return (
    <div className="home-sync-status" role="status">
      <span className="spinner" aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

function HomePlaceholder() {
  const { t } = useTranslation('nav');
  return (
    <div className="home-placeholder">
      <div className="home-logo" aria-hidden="true">
        <ProductLogo width={52} height={52} />
      </div>
      <h1 className="home-wordmark">Kemra</h1>
      <p className="home-hint">{t('homeHint')}</p>
      <SyncStatus />
      <div className="home-version">
        <BridgeStatus />
      </div>
    </div>
  );
}

function NowPlayingBar({ titles, onBack }) {
  const { t } = useTranslation('nav');
  return (
    <div className="now-playing-bar" role="region" aria-label={t('nowPlaying')}>
      <button type="button" className="now-playing-back" onClick={() => onBack()}>{t('back')}</button>
      <div className="now-playing-titles">
        <strong>{titles.title}</strong>
        {titles.subtitle && <span>{titles.subtitle}</span>}
      </div>
    </div>
  );
}

/** The page's one top-level component: title bar, video area, views, dialogs and global input. */
export default function AppRoot() {
  const { t } = useTranslation(['nav', 'player']);
  const settings = useSettingsStore();
  const ui = useUIStore();
  const rootSettings = useAppRootSettings();
  const [categoryId, setCategoryId] = useState(null);
  const [guideTransparent, setGuideTransparent] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [advancedSearchOpen, setAdvancedSearchOpen] = useState(false);
  const [subtitleDialogOpen, setSubtitleDialogOpen] = useState(false);
  const [, setAudioDialogOpen] = useState(false);
  const [sourceView, setSourceView] = useState(null);
  const [highlightedChannel, setHighlightedChannel] = useState(null);
  const [confirmation, setConfirmation] = useState(null);
  const [backdropScheme, setBackdropScheme] = useState(SCHEMES[0]);
  const [widgets] = useState(readWidgetChoices);
  const routerRef = useRef(null);

  const player = appSeams.usePlayerCore({
    onEndFile: (payload) => routerRef.current?.itemEnded(payload ?? {}),
  });
  const multiview = appSeams.useMultiview({ settingsLoaded: settings.layoutSettingsLoaded, mpvReady: true });
  const pip = appSeams.usePictureInPicture('fit');
  const playing = Boolean(player.currentChannel) && player.playing !== false;
  const view = useMainViewState({
    playing,
    categoryId,
    setCategoryId,
    overlayAutohideTimer: settings.overlayAutohideTimer,
    overlayOnClickOnly: settings.overlayOnClickOnly,
  });
  const windowControls = useWindowControls();
  const { activeView, categoriesOpen, showSettingsPopup } = view;

  // The one guard every view change passes: unsaved Nuvio home layout changes are asked about first.
  const changeView = useCallback((next) => {
    const onNuvioSettings = (activeView === 'nuvio' && ui.nuvioView === 'settings')
      || (showSettingsPopup && view.settingsTab === 'nuvio');
    if (next !== activeView && ui.nuvioHasUnsavedHomeLayout && onNuvioSettings) {
      setConfirmation({
        title: t('nav:unsavedChanges'),
        message: t('nav:unsavedHomeLayout'),
        confirmLabel: t('nav:save'),
        cancelLabel: t('nav:discardChanges'),
        onConfirm: async () => {
          await quietly(() => useUIStore.getState().nuvioTabSaveFn?.());
          view.setActiveView(next);
        },
        onCancel: () => {
          useUIStore.setState({ nuvioHasUnsavedHomeLayout: false });
          view.setActiveView(next);
        },
      });
      return;
    }
    if (next !== 'guide') setGuideTransparent(false);
    if (SCHEME_VIEWS.has(next) && next !== activeView) setBackdropScheme(SCHEMES[Math.floor(Math.random() * SCHEMES.length)]);
    view.setActiveView(next);
  }, [activeView, showSettingsPopup, ui.nuvioView, ui.nuvioHasUnsavedHomeLayout, view, t]);

  const confirmExternal = useCallback((path) => new Promise((resolve) => {
    setConfirmation({
      title: t('player:externalConfirmTitle'),
      message: t('player:externalConfirmMessage', { path }),
      confirmLabel: t('player:externalConfirmAllow'),
      cancelLabel: t('player:externalConfirmCancel'),
      onConfirm: () => resolve(true),
      onCancel: () => resolve(false),
    });
  }), [t]);

  // Handlers registered once read the latest state through these references.
  const latest = useRef({});
  latest.current = {
    player, settings: { ...settings, ...rootSettings }, activeView, categoryId, sourceView, highlightedChannel,
  };

  if (!routerRef.current) {
    routerRef.current = createPlaybackRouter({
      core: () => latest.current.player,
      settings: () => latest.current.settings,
      nav: {
        getActiveView: () => latest.current.activeView,
        setActiveView: (next) => latest.current.changeView(next),
        getCategoryId: () => latest.current.categoryId,
        setCategoryId: (id) => setCategoryId(id),
        getShownChannels: () => latest.current.shownChannels ?? [],
        getSourceView: () => latest.current.sourceView,
        setSourceView,
        getHighlightedChannel: () => latest.current.highlightedChannel,
        setHighlightedChannel,
      },
      seams: appSeams,
      loadSourceChannels,
      lookupChannel,
      findChannelByName,
      // Provider series step through the library; other origins through their own pages once they exist.
      playAdjacentEpisode: (item, step) => {
        if (['stremio', 'nuvio', 'jellyfin', 'local', 'trailer'].includes(item?.source_id)) return Promise.resolve(false);
        return playAdjacentProviderEpisode({
          item, step, query: (sql, values) => db.query(sql, values), playVod: (info) => routerRef.current.playVod(info),
        });
      },
      invoke,
      confirmExternal: (path) => latest.current.confirmExternal(path),
      notify: (text) => quietly(() => startupSeams.addToast(text, 'error')),
      t: (key, options) => latest.current.t(key, options),
    });
  }
  const router = routerRef.current;
  latest.current.changeView = changeView;
  latest.current.confirmExternal = confirmExternal;
  latest.current.t = t;
  latest.current.shownChannels = [];

  useEffect(() => () => router.dispose(), [router]);

  // The bootstrap asks for these once the settings are loaded.
  useEffect(() => {
    provideStartupSeams({
      restoreAppRootSettings: async () => {
        const answer = await window.storage?.getSettings();
        useAppRootSettings.getState().restore(answer?.data ?? {});
      },
      openStartView: () => {
        const { startupView, categoriesHidden } = useSettingsStore.getState();
        if (!startupView || startupView === 'none') return;
        latest.current.changeView(startupView);
        if (startupView === 'guide' && !categoriesHidden) view.setCategoriesOpen(true);
      },
    });
  }, [view]);
  useStartupWork();

  const selectPlayingCategory = useCallback(() => {
    const first = firstCategoryOf(player.currentChannel);
    if (first) setCategoryId(first);
  }, [player.currentChannel]);

  const focusSearch = useCallback(() => {
    setTimeout(() => view.titleBarSearchRef.current?.focus(), 0);
  }, [view.titleBarSearchRef]);

  const ctx = {
    activeView, categoriesOpen, guideTransparent, showSettingsPopup, shortcutsOpen, advancedSearchOpen,
    subtitleDialogOpen, categoryId, sourceView,
    jellyfinEnabled: Boolean(settings.jellyfinEnabled),
    categoriesHidden: Boolean(settings.categoriesHidden),
    categoriesHiddenTransparent: Boolean(settings.categoriesHiddenTransparent),
    categorySidebarAutohide: Boolean(settings.categorySidebarAutohide),
    player,
    changeView,
    setCategoriesOpen: view.setCategoriesOpen,
    setGuideTransparent,
    setShowControls: view.setShowControls,
    setShortcutsOpen,
    setAdvancedSearchOpen,
    setSubtitleDialogOpen,
    setAudioDialogOpen,
    selectPlayingCategory,
    openSettings: () => {
      view.setSettingsTab('sources');
      view.setEditSourceId(null);
      view.setShowSettingsPopup(true);
    },
    closeSettings: () => view.setShowSettingsPopup(false),
    isFullscreen: () => quietly(() => window.mpv.isFullscreen()).then(Boolean),
    leaveFullscreen: () => quietly(() => window.mpv.setFullscreen(false)),
    toggleEpgView: () => ui.setEpgView(ui.epgView === 'alternate' ? 'traditional' : 'alternate'),
    focusSearch,
    switchLayout: multiview.switchLayout,
    stepChannel: (step) => (step > 0 ? router.playNext() : router.playPrevious()),
    replayLast: () => router.replayLast(),
    back: (target) => router.back(target),
  };
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  useKeyboardShortcuts({
    shortcuts: settings.shortcuts,
    runAction: (action) => {
      if (action === 'toggleJellyfin' && !ctx.jellyfinEnabled) return false;
      return runAction(ctxRef.current, action);
    },
  });

  // Window events of the controller, the phone remote and other features.
  useEffect(() => {
    const clampVolume = (value) => Math.min(maximumVolume(latest.current.settings), Math.max(0, Number(value) || 0));
    const handlers = {
      'kemra:navigate-view': (detail) => {
        const focusDefault = navigateView(ctxRef.current, detail?.view);
        if (focusDefault) setTimeout(() => window.dispatchEvent(new CustomEvent('kemra:focus-default')), FOCUS_DEFAULT_MS);
      },
      'kemra:gamepad-play-pause': () => latest.current.player.handleTogglePlay(),
      'kemra:gamepad-seek': (detail) => {
        const { position = 0, duration } = latest.current.player;
        const end = Number(duration) > 0 ? Number(duration) : 999999;
        latest.current.player.handleSeek(Math.min(end, Math.max(0, position + (Number(detail?.delta) || 0))));
      },
      'kemra:gamepad-channel-step': (detail) => (Number(detail?.step) > 0 ? router.playNext() : router.playPrevious()),
      'kemra:gamepad-toggle-fullscreen': () => latest.current.player.handleToggleFullscreen(),
      'kemra:gamepad-toggle-mute': () => latest.current.player.handleToggleMute(),
      'kemra:gamepad-volume-step': (detail) => {
        latest.current.player.handleSetVolume?.(clampVolume((latest.current.player.volume ?? 100) + (Number(detail?.delta) || 0)));
        view.setShowControls(true);
      },
      'kemra:gamepad-set-volume': (detail) => {
        latest.current.player.handleSetVolume?.(clampVolume(detail?.volume));
        view.setShowControls(true);
      },
      'kemra:gamepad-open-subtitles': () => setSubtitleDialogOpen(true),
      'kemra:gamepad-toggle-transparent-guide': () => runAction(ctxRef.current, 'toggleTransparentGuide'),
      'kemra:gamepad-toggle-overlay': () => view.setShowControls((shown) => !shown),
      'kemra:spatial-activity': () => view.handleMouseMove(),
      'kemra:remote-search-query': (detail) => {
        const query = String(detail?.query ?? '');
        view.setSearchQuery(query);
        if (query.trim() !== '') {
          if (!ctxRef.current.categorySidebarAutohide) view.setCategoriesOpen(true);
          ctxRef.current.changeView('guide');
        }
      },
      'kemra:play-url': (detail) => router.handlePlayUrl(detail ?? {}),
      'kemra:stremio-play': (detail) => router.handleStremioPlay(detail ?? {}),
      'kemra:navigate-to-person': (detail) => {
        useUIStore.getState().stremioNavigate({ view: 'person', personId: detail?.personId });
        ctxRef.current.changeView('stremio');
      },
      'kemra:search-vod': (detail) => {
        const store = useUIStore.getState();
        if (detail?.type === 'movie') {
          store.setMoviesSearchQuery(detail?.title ?? '');
          store.setMoviesSelectedItem(null);
          ctxRef.current.changeView('movies');
        } else {
          store.setSeriesSearchQuery(detail?.title ?? '');
          store.setSeriesSelectedItem(null);
          ctxRef.current.changeView('series');
        }
      },
    };
    const listeners = Object.entries(handlers).map(([name, handle]) => {
      // Synchronous, so a navigation lands in the same turn as its event; failures stay silent.
      const listener = (event) => {
        try {
          Promise.resolve(handle(event?.detail)).catch(() => {});
        } catch {
          // a broken request changes nothing
        }
      };
      window.addEventListener(name, listener);
      return [name, listener];
    });
    return () => listeners.forEach(([name, listener]) => window.removeEventListener(name, listener));
  }, [router, view]);

  useNativeEvents({
    'dvr:resolve_url_now': (payload) => router.handleDvrResolve(payload),
    'jellyfin:playback-state': (payload) => router.handleJellyfinState(payload),
  });

  // The wheel over the video changes the volume, or seeks an on-demand item.
  useEffect(() => {
    const onWheel = (event) => {
      if (ctxRef.current.activeView !== 'none' || wheelBelongsToPage(event.target)) return;
      event.preventDefault();
      const { player: core, settings: current } = latest.current;
      const vod = core.currentChannel?.stream_id === 'vod' || String(core.currentChannel?.stream_id ?? '').startsWith('recording_');
      if (current.useScrollwheelSeek && vod) {
        core.handleSeek(stepSeek(core.position, core.duration, event.deltaY, current.useScrollwheelSeekInvert));
      } else {
        core.handleSetVolume?.(stepVolume(core.volume ?? 100, event.deltaY, maximumVolume(current)));
      }
      view.setShowControls(true);
    };
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => window.removeEventListener('wheel', onWheel);
  }, [view]);

  // The body carries "is-resizing" while the window is being resized.
  useEffect(() => {
    let timer;
    const onResize = () => {
      document.body.classList.add('is-resizing');
      clearTimeout(timer);
      timer = setTimeout(() => document.body.classList.remove('is-resizing'), RESIZE_CLASS_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
      document.body.classList.remove('is-resizing');
    };
  }, []);

  // In view "none" the video fills the window again.
  useEffect(() => {
    if (activeView !== 'none' || multiview.layout !== 'main') return;
    quietly(() => invoke('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 }));
  }, [activeView, multiview.layout]);

  // Cast discovery follows the setting.
  useEffect(() => {
    if (!settings.castEnabled) return undefined;
    quietly(() => invoke('cast_start_discovery'));
    return () => { quietly(() => invoke('cast_stop_discovery')); };
  }, [settings.castEnabled]);

  useEffect(() => {
    window.openChannelProbe = (sourceId, probeCategoryId, channels) => appSeams.openChannelProbe(sourceId, probeCategoryId, channels);
    return () => { delete window.openChannelProbe; };
  }, []);

  useEffect(() => registerAutomation('appRoot', {
    playChannel: async (streamId) => {
      const channel = await lookupChannel(streamId);
      return channel ? router.playChannel(channel) : false;
    },
    stepChannel: (step) => (step > 0 ? router.playNext() : router.playPrevious()),
    state: () => ({ activeView: ctxRef.current.activeView, currentChannel: latest.current.player.currentChannel?.stream_id ?? null }),
  }), [router]);

  const isVodPlaying = player.currentChannel?.stream_id === 'vod';
  const videoActive = playing && activeView === 'none';
  const showBackdrop = (activeView !== 'guide' && activeView !== 'sports' && activeView !== 'none')
    || ((activeView === 'guide' || activeView === 'sports') && !guideTransparent)
    || (activeView === 'none' && !player.currentChannel);

  const rootClasses = ['app'];
  if (!view.showControls) rootClasses.push('controls-hidden');
  if (pip.pipMode) rootClasses.push('pip-mode');
  if (!pip.pipMode && widgets.sportsOverlay) rootClasses.push(`has-live-sports-${widgets.sportsOverlay}`);
  if (!pip.pipMode && widgets.recentLimit) rootClasses.push('has-recent-widget');
  if (!pip.pipMode && widgets.favorites) rootClasses.push('has-favorites-widget');
  rootClasses.push(`active-view-${activeView}`);
  if (guideTransparent) rootClasses.push('guide-transparent');

  const titles = useMemo(() => (isVodPlaying ? nowPlayingTitles(player.vodInfo)
    : { title: player.currentChannel?.alias || player.currentChannel?.name || '', subtitle: '' }), [isVodPlaying, player.vodInfo, player.currentChannel]);

  return (
    <div className={rootClasses.join(' ')} onMouseMove={view.handleMouseMove}>
      {view.showControls && activeView === 'none' && !pip.pipMode && player.currentChannel && (
        <NowPlayingBar titles={titles} onBack={(target) => router.back(target)} />
      )}
      <TitleBar
        visible={view.showControls}
        pipMode={pip.pipMode}
        videoActive={videoActive}
        activeView={activeView}
        hiddenTabs={ui.navHiddenTabs}
        jellyfinEnabled={Boolean(settings.jellyfinEnabled)}
        showSettingsPopup={showSettingsPopup}
        searchRef={view.titleBarSearchRef}
        searchQuery={view.searchQuery}
        onSearchQuery={(text) => {
          view.setSearchQuery(text);
          if (text.length > 0) {
            if (!settings.categorySidebarAutohide) view.setCategoriesOpen(true);
            if (activeView !== 'guide') changeView('guide');
          }
        }}
        onSearchFocus={() => {
          if (view.isSearchMode) return;
          if (!settings.categorySidebarAutohide) view.setCategoriesOpen(true);
          if (activeView !== 'guide') changeView('guide');
        }}
        onOpenAdvanced={() => setAdvancedSearchOpen(true)}
        onLiveTv={() => liveTv(ctx)}
        onToggleView={(id) => toggleView(ctx, id)}
        onToggleSettings={() => (showSettingsPopup ? ctx.closeSettings() : ctx.openSettings())}
        windowControls={windowControls}
      />
      <div className="video-background">
        {activeView === 'none' && !player.currentChannel && <HomePlaceholder />}
        {activeView !== 'guide' && player.error && (
          <div className="playback-error" role="alert">{t('player:playbackFailed')}</div>
        )}
      </div>
      {activeView === 'none' && (
        <div
          className="video-click-layer"
          onClick={() => {
            if (settings.overlayOnClickOnly && playing) view.setShowControls((shown) => !shown);
          }}
          onDoubleClick={() => player.handleToggleFullscreen()}
        />
      )}
      {showBackdrop && settings.modernUiEnabled === 'v3' && (
        <div className={`livetv-liquid-glass-bg ${backdropScheme}`} aria-hidden="true">
          <div className="glass-blob blob-1" />
          <div className="glass-blob blob-2" />
          <div className="glass-blob blob-3" />
          <div className="glass-blob blob-4" />
        </div>
      )}
      {FULL_SCREEN_VIEWS.map((name) => {
        const Owned = appSeams.views[name];
        return (
          <ViewTransition key={name} visible={activeView === name} keepMounted={name === 'jellyfin'}>
            {Owned ? <Owned /> : <ViewPlaceholder view={name} />}
          </ViewTransition>
        );
      })}
      {showSettingsPopup && (appSeams.SettingsPopup
        ? <appSeams.SettingsPopup tab={view.settingsTab} onClose={ctx.closeSettings} />
        : (
          <div className="modal-backdrop settings-placeholder-backdrop" role="presentation" onMouseDown={ctx.closeSettings}>
            <div className="modal settings-modal" role="dialog" aria-modal="true" onMouseDown={(event) => event.stopPropagation()}>
              <ViewPlaceholder view="settings" />
            </div>
          </div>
        ))}
      <ShortcutsOverlay isOpen={shortcutsOpen} onClose={() => setShortcutsOpen(false)} shortcuts={settings.shortcuts} />
      {confirmation && (
        <ConfirmDialog
          {...confirmation}
          onConfirm={() => {
            setConfirmation(null);
            confirmation.onConfirm();
          }}
          onCancel={() => {
            setConfirmation(null);
            confirmation.onCancel();
          }}
        />
      )}
      <div id="hls-fallback-container" hidden />
    </div>
  );
}
