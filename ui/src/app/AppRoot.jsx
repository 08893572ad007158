import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useStartupWork } from './bootstrap/startupWork.js';
import { provideStartupSeams, seams as startupSeams } from './bootstrap/seams.js';
import { registerAutomation } from './bootstrap/automation.js';
import { useSettingsStore } from '../settings/store.js';
import { invoke } from '../shell/core.js';
import { db } from '../library/index.js';
import { useKeyboardShortcuts } from '../player/useKeyboardShortcuts.js';
import { useMainViewState } from '../player/useMainViewState.js';
import { useWindowControls } from '../player/useWindowControls.js';
import { firstCategoryOf } from '../player/findZapList.js';
import ShortcutsOverlay from '../player/ShortcutsOverlay.jsx';
import ViewTransition from '../player/ViewTransition.jsx';
import ChannelOverlay from '../player/ChannelOverlay.jsx';
import VodLoadingOverlay from '../player/VodLoadingOverlay.jsx';
import { PreviewOverlays } from '../guide/index.js';
import PlayerControls from './PlayerControls.jsx';
import UpdateDialogs from '../updates/UpdateDialogs.jsx';
import { useUIStore } from '../uiState/uiStore.js';
import { answerUnsavedLayout } from './unsavedLayout.js';
import { useAppRootSettings } from './appRootSettings.js';
import { appSeams } from './seams.js';
import { navigateView, runAction, liveTv, toggleView } from './navigation.js';
import { maximumVolume, stepSeek, stepVolume, wheelBelongsToPage } from './wheel.js';
import { readWidgetChoices, writeWidgetChoice } from './widgetKeys.js';
import { createPlaybackRouter } from './playback/router.js';
import { playAdjacentProviderEpisode } from './playback/episodes.js';
import { useNativeEvents } from './playback/nativeEvents.js';
import { nowPlayingTitles } from './playback/titles.js';
import { useSearchHistory } from '../channels/useSearchHistory.js';
import { useWatchlistNotifications } from '../player/useWatchlistNotifications.js';
import { usePlaybackServices } from './usePlaybackServices.js';
import { channelInfoVisible, stepFlashes, useZapFlashes } from './zapFlashes.js';
import { focusGuideRowSoon } from './guideFocus.js';
import { useViewFocus } from './viewFocus.js';
import { appZoom, backdropClipPath } from './backdropClip.js';
import { syncStatusText } from '../notices/SyncProgressToast.jsx';
import { useAdvancedSearch } from './useAdvancedSearch.js';
import { useControllerInput, useKeyboardController } from '../controllers/index.js';
import { effectiveAspect, usePipTransitions, useVideoArea } from './useVideoArea.js';
import TitleBar from './TitleBar.jsx';
import TitleBarExtras from './TitleBarExtras.jsx';
import { HostedDialogs, HostedNotices } from './HostedDialogs.jsx';
import ViewPlaceholder from './ViewPlaceholder.jsx';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import PipDragLayer from './PipDragLayer.jsx';
import BridgeStatus from './BridgeStatus.jsx';
import ProductLogo from '../theme/ProductLogo.jsx';
import './appRootOverlays.css';

const FULL_SCREEN_VIEWS = ['guide', 'movies', 'series', 'dvr', 'sports', 'calendar', 'stremio', 'nuvio', 'jellyfin'];
const SCHEMES = ['scheme-apple', 'scheme-sunset', 'scheme-aurora', 'scheme-forest'];
const SCHEME_VIEWS = new Set(['guide', 'movies', 'series', 'dvr', 'sports', 'stremio', 'nuvio', 'calendar']);
const RESIZE_CLASS_MS = 150;
const FOCUS_RESTORE_MS = 120;
// Layouts whose tiles fill the window: the player controls find no room, and the guide covers them whole.
const TILED_LAYOUTS = new Set(['2x2', 'bigbottom']);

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

// The settings the app root draws with. It reads every other setting when it
// needs it, so a change elsewhere (a theme, a font) does not render it again.
const pickDrawnSettings = (s) => ({
  layoutSettingsLoaded: s.layoutSettingsLoaded,
  overlayAutohideTimer: s.overlayAutohideTimer,
  overlayOnClickOnly: s.overlayOnClickOnly,
  jellyfinEnabled: s.jellyfinEnabled,
  categoriesHidden: s.categoriesHidden,
  categoriesHiddenTransparent: s.categoriesHiddenTransparent,
  categorySidebarAutohide: s.categorySidebarAutohide,
  transparentGuideOnZap: s.transparentGuideOnZap,
  shortcuts: s.shortcuts,
  channelInfoOverlayEnabled: s.channelInfoOverlayEnabled,
  channelInfoOverlayHideDescription: s.channelInfoOverlayHideDescription,
  channelInfoOverlayHideMetaBadge: s.channelInfoOverlayHideMetaBadge,
  channelInfoOverlayHideLogo: s.channelInfoOverlayHideLogo,
  channelInfoOverlayHideTimer: s.channelInfoOverlayHideTimer,
  channelInfoOverlayPosition: s.channelInfoOverlayPosition,
  channelInfoOverlayLogoShape: s.channelInfoOverlayLogoShape,
  castEnabled: s.castEnabled,
  modernUiEnabled: s.modernUiEnabled,
});
const pickDrawnGuide = (s) => ({ epgView: s.epgView, epgThreeColumn: s.epgThreeColumn });
const pickDrawnUi = (s) => ({
  navHiddenTabs: s.navHiddenTabs,
  nuvioView: s.nuvioView,
  nuvioHasUnsavedHomeLayout: s.nuvioHasUnsavedHomeLayout,
});
const pickDiscordSettings = (s) => ({
  discordRichPresence: s.discordRichPresence,
  discordHideTitle: s.discordHideTitle,
  discordShowWhenPaused: s.discordShowWhenPaused,
  discordShowWhenBrowsing: s.discordShowWhenBrowsing,
  discordShowPoster: s.discordShowPoster,
  discordShowTimestamp: s.discordShowTimestamp,
});
const pickBadgeSources = (s) => ({ badgeSources: s.badgeSources, nuvioBadgeSources: s.nuvioBadgeSources });

// Every setting as it is now, the app root's own copies last.
const currentSettings = () => ({ ...useSettingsStore.getState(), ...useAppRootSettings.getState() });

function SyncStatus() {
  const { t } = useTranslation('nav');
  const { channelSyncing, vodSyncing, tmdbMatching, syncStatusMessage } = useUIStore(useShallow((s) => ({
    channelSyncing: s.channelSyncing, vodSyncing: s.vodSyncing, tmdbMatching: s.tmdbMatching, syncStatusMessage: s.syncStatusMessage,
  })));
  if (!channelSyncing && !vodSyncing && !tmdbMatching) return null;
  const text = syncStatusText({ channelSyncing, vodSyncing, syncStatusMessage }, t);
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

function NowPlayingBar({ titles, onBack, onOpenDetails }) {
  const { t } = useTranslation('nav');
  const text = (
    <>
      <strong>{titles.title}</strong>
      {titles.subtitle && <span>{titles.subtitle}</span>}
    </>
  );
  return (
    <div className="now-playing-bar" role="region" aria-label={t('nowPlaying')}>
      <button type="button" className="now-playing-back" onClick={() => onBack()}>{t('back')}</button>
      {onOpenDetails ? (
        <button type="button" className="now-playing-titles now-playing-details" title={t('aboutThisTitle')} onClick={onOpenDetails}>
          {text}
        </button>
      ) : <div className="now-playing-titles">{text}</div>}
    </div>
  );
}

/** The page's one top-level component: title bar, video area, views, dialogs and global input. */
export default function AppRoot() {
  const { t } = useTranslation(['nav', 'player']);
  const settings = useSettingsStore(useShallow(pickDrawnSettings));
  const ui = useUIStore(useShallow(pickDrawnUi));
  const rootSettings = useAppRootSettings(useShallow(pickBadgeSources));
  const [categoryId, setCategoryId] = useState(null);
  const [guideTransparent, setGuideTransparent] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  // The subtitle or audio track dialog that is open; none opens while no dialog is there to draw.
  const [trackDialog, setTrackDialog] = useState(null);
  const openTrackDialog = useCallback((kind) => {
    if (!appSeams.TrackDialog) return false;
    setTrackDialog(kind);
    return true;
  }, []);
  const subtitleDialogOpen = trackDialog !== null;
  const [queueOpen, setQueueOpen] = useState(false);
  const [sourceView, setSourceView] = useState(null);
  const [highlightedChannel, setHighlightedChannel] = useState(null);
  const [confirmation, setConfirmation] = useState(null);
  // Where the guide shows the video; the backdrop leaves that rectangle open.
  const [previewRect, setPreviewRect] = useState(null);
  const reportPreviewRect = useCallback((rect) => setPreviewRect((current) => (
    current && rect && current.left === rect.left && current.top === rect.top && current.width === rect.width
      && current.height === rect.height ? current : rect)), []);
  const [backdropScheme, setBackdropScheme] = useState(SCHEMES[0]);
  const [widgets] = useState(readWidgetChoices);
  const guideLayout = useUIStore(useShallow(pickDrawnGuide));
  // The picture shape chosen in the controls over the video, and the one kept for picture-in-picture.
  const [aspectRatio, setAspectRatio] = useState('fit');
  const [pipAspect, setPipAspect] = useState(widgets.pipAspectRatio);
  const choosePipAspect = useCallback((mode) => {
    setPipAspect(mode);
    writeWidgetChoice('pipAspectRatio', mode);
  }, []);
  const [controllerSearchOpen, setControllerSearchOpen] = useState(false);
  const [liveGameSidebarOpen, setLiveGameSidebarOpen] = useState(false);
  const [chooserChannel, setChooserChannel] = useState(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  // The series a Jellyfin page shows after Back, when the details overlay asked for it.
  const detailsSeries = useRef(null);
  const searchHistory = useSearchHistory('titlebar');
  const routerRef = useRef(null);

  const player = appSeams.usePlayerCore({
    onEndFile: (payload) => routerRef.current?.itemEnded(payload ?? {}),
  });
  const multiview = appSeams.useMultiview({
    settingsLoaded: settings.layoutSettingsLoaded,
    mpvReady: true,
    onLoadMainChannel: (name, url, sourceId) => routerRef.current?.restoreMainChannel(name, url, sourceId),
  });
  const pip = appSeams.usePictureInPicture(pipAspect);
  const popout = appSeams.usePopout();
  const playing = Boolean(player.currentChannel) && player.playing !== false;
  const view = useMainViewState({
    playing,
    categoryId,
    setCategoryId,
    overlayAutohideTimer: settings.overlayAutohideTimer,
    overlayOnClickOnly: settings.overlayOnClickOnly,
  });
  const windowControls = useWindowControls();
  const { setPendingSettingsSubTab } = view;
  const consumeSettingsSubTab = useCallback(() => setPendingSettingsSubTab(null), [setPendingSettingsSubTab]);
  const { activeView, categoriesOpen, showSettingsPopup } = view;
  // The presence tells what the user looks at; the settings popup counts as a place of its own.
  appSeams.useDiscordPresence(useSettingsStore(useShallow(pickDiscordSettings)), showSettingsPopup ? 'settings' : activeView);

  // Unsaved Nuvio home layout changes are asked about before `proceed` runs.
  const askAboutNuvioLayout = useCallback((proceed) => {
    setConfirmation({
      title: t('nav:unsavedChanges'),
      message: t('nav:unsavedHomeLayout'),
      confirmLabel: t('nav:save'),
      cancelLabel: t('nav:discardChanges'),
      onConfirm: () => answerUnsavedLayout(true, proceed),
      onCancel: () => answerUnsavedLayout(false, proceed),
    });
  }, [t]);

  // The one guard every view change passes.
  const changeView = useCallback((next) => {
    const apply = () => {
      if (next !== 'guide') setGuideTransparent(false);
      if (SCHEME_VIEWS.has(next) && next !== activeView) setBackdropScheme(SCHEMES[Math.floor(Math.random() * SCHEMES.length)]);
      view.setActiveView(next);
    };
    const onNuvioSettings = (activeView === 'nuvio' && ui.nuvioView === 'settings')
      || (showSettingsPopup && view.settingsTab === 'nuvio');
    if (next !== activeView && ui.nuvioHasUnsavedHomeLayout && onNuvioSettings) askAboutNuvioLayout(apply);
    else apply();
  }, [activeView, showSettingsPopup, ui.nuvioView, ui.nuvioHasUnsavedHomeLayout, view, askAboutNuvioLayout]);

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

  // The guide's channel list as it shows it: the list channel steps move through.
  const shownChannels = useRef([]);
  const reportShownChannels = useCallback((list) => { shownChannels.current = Array.isArray(list) ? list : []; }, []);

  // Handlers registered once read the latest state through these references.
  const latest = useRef({});
  latest.current = {
    player, activeView, categoryId, sourceView, highlightedChannel, popout, pip,
  };

  if (!routerRef.current) {
    routerRef.current = createPlaybackRouter({
      core: () => latest.current.player,
      settings: currentSettings,
      nav: {
        getActiveView: () => latest.current.activeView,
        setActiveView: (next) => latest.current.changeView(next),
        getCategoryId: () => latest.current.categoryId,
        setCategoryId: (id) => setCategoryId(id),
        getShownChannels: () => shownChannels.current,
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
  latest.current.addToSearchHistory = searchHistory.addToHistory;
  useEffect(() => router.configure({
    playInPopout: (item) => latest.current.popout.openPopout(item),
    closeDetails: () => {
      setDetailsOpen(false);
      detailsSeries.current = null;
    },
    detailsTargetItemId: () => detailsSeries.current,
  }), [router]);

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

  const services = usePlaybackServices({
    router, player, castEnabled: Boolean(settings.castEnabled), activeView, searchQuery: view.searchQuery, categoryId, setCategoryId, multiview,
  });
  const zap = useZapFlashes({
    enabled: Boolean(settings.transparentGuideOnZap),
    autohideSeconds: settings.overlayAutohideTimer,
    channelId: player.currentChannel?.stream_id ?? null,
    activeView,
    changeView,
    setGuideTransparent,
  });
  const advanced = useAdvancedSearch({
    updateSettings: (partial) => window.storage?.updateSettings(partial),
    setSearchQuery: view.setSearchQuery,
    openGuide: () => {
      latest.current.changeView('guide');
      if (!useSettingsStore.getState().categorySidebarAutohide) view.setCategoriesOpen(true);
    },
    focusSearch,
  });
  const watchlist = useWatchlistNotifications({
    enabledSourceIds: appSeams.useEnabledSourceIds(),
    lookupChannel,
    onAutoswitch: (channel) => router.playChannel(channel),
  });
  // Any view over the video closes the live-game sidebar.
  useEffect(() => {
    if (activeView !== 'none') setLiveGameSidebarOpen(false);
  }, [activeView]);
  const cancelGuideFocus = useRef(() => {});
  useEffect(() => () => cancelGuideFocus.current(), []);

  const dialogOpen = showSettingsPopup || shortcutsOpen || detailsOpen || advanced.open || controllerSearchOpen || subtitleDialogOpen
    || queueOpen || Boolean(confirmation) || Boolean(chooserChannel);

  const ctx = {
    activeView, categoriesOpen, guideTransparent, showSettingsPopup, shortcutsOpen,
    subtitleDialogOpen, categoryId, sourceView, advancedSearchOpen: advanced.open, setAdvancedSearchOpen: advanced.setOpen,
    jellyfinEnabled: Boolean(settings.jellyfinEnabled),
    playerInFront: activeView === 'none' && !dialogOpen,
    categoriesHidden: Boolean(settings.categoriesHidden),
    categoriesHiddenTransparent: Boolean(settings.categoriesHiddenTransparent),
    categorySidebarAutohide: Boolean(settings.categorySidebarAutohide),
    player,
    changeView,
    setCategoriesOpen: view.setCategoriesOpen,
    setGuideTransparent,
    setShowControls: view.setShowControls,
    setShortcutsOpen,
    setSubtitleDialogOpen: (open) => (open ? openTrackDialog('subtitle') : setTrackDialog(null)),
    openTrackDialog,
    selectPlayingCategory,
    openSettings: () => {
      view.setSettingsTab('sources');
      view.setEditSourceId(null);
      view.setShowSettingsPopup(true);
    },
    closeSettings: () => {
      const close = () => view.setShowSettingsPopup(false);
      if (view.settingsTab === 'nuvio' && ui.nuvioHasUnsavedHomeLayout) askAboutNuvioLayout(close);
      else close();
    },
    isFullscreen: () => quietly(() => window.mpv.isFullscreen()).then(Boolean),
    leaveFullscreen: () => quietly(() => window.mpv.setFullscreen(false)),
    toggleEpgView: () => {
      const store = useUIStore.getState();
      store.setEpgView(store.epgView === 'alternate' ? 'traditional' : 'alternate');
    },
    focusSearch,
    switchLayout: multiview.switchLayout,
    focusGuideRow: () => {
      cancelGuideFocus.current();
      cancelGuideFocus.current = focusGuideRowSoon(appSeams.spatialNavigation);
    },
    stepChannel: (step) => {
      if (stepFlashes({ activeView, guideTransparent, zapActive: zap.zapActive })) zap.flashZap();
      return step > 0 ? router.playNext() : router.playPrevious();
    },
    replayLast: () => router.replayLast(),
    back: (target) => router.back(target),
    rememberCategoriesHidden: (hidden, { transparent }) => {
      const store = useSettingsStore.getState();
      if (transparent) store.setCategoriesHiddenTransparent(hidden);
      else store.setCategoriesHidden(hidden);
    },
    // Picture-in-picture shrinks the window around something that plays, and always lets it grow back.
    togglePip: () => {
      if (!pip.pipMode && !player.currentChannel) return false;
      pip.togglePip();
      return true;
    },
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

  // A view that opens takes the keyboard focus from the title bar and from the view that closed.
  useViewFocus(activeView, (next) => {
    if (next === 'guide') ctxRef.current.focusGuideRow();
    else setTimeout(() => quietly(() => appSeams.spatialNavigation.restoreFocusSoon()), FOCUS_RESTORE_MS);
  });

  // Controllers, the keyboard bound as one and the phone move the TV focus for the page's whole life.
  useControllerInput();
  useKeyboardController();

  // Window events of the controller, the phone remote and other features.
  useEffect(() => {
    // The new view has drawn by then; its saved focus returns, else its default item takes it.
    const restoreFocusLater = () => setTimeout(() => quietly(() => appSeams.spatialNavigation.restoreFocusSoon()), FOCUS_RESTORE_MS);
    const clampVolume = (value) => Math.min(maximumVolume(useSettingsStore.getState()), Math.max(0, Number(value) || 0));
    const handlers = {
      'kemra:navigate-view': (detail) => {
        if (navigateView(ctxRef.current, detail?.view)) restoreFocusLater();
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
      'kemra:gamepad-open-subtitles': () => openTrackDialog('subtitle'),
      'kemra:gamepad-open-search': () => setControllerSearchOpen(true),
      'kemra:gamepad-toggle-live-game-sidebar': () => setLiveGameSidebarOpen((open) => !open),
      'kemra:remote-text-input': (detail) => {
        if (!detail || detail.cancel) return;
        const field = appSeams.getRemoteField(detail.fieldId);
        if (!field) return;
        const text = String(detail.text ?? '');
        field.setValue?.(text);
        if (detail.commit) field.commit?.(text);
      },
      'kemra:gamepad-toggle-transparent-guide': () => {
        runAction(ctxRef.current, 'toggleTransparentGuide');
        restoreFocusLater();
      },
      'kemra:gamepad-toggle-overlay': () => view.setShowControls((shown) => !shown),
      'kemra:spatial-activity': () => {
        view.handleMouseMove();
        if (latest.current.pip.pipMode) latest.current.pip.showPipControls();
      },
      'kemra:remote-search-query': (detail) => {
        const query = String(detail?.query ?? '');
        view.setSearchQuery(query);
        setControllerSearchOpen(false);
        if (detail?.commit) latest.current.addToSearchHistory(query.trim());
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
      const { player: core } = latest.current;
      const current = useSettingsStore.getState();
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

  useVideoArea({
    activeView, layout: multiview.layout, previewRect: activeView === 'none' ? null : previewRect, syncMpvGeometry: multiview.syncMpvGeometry,
    aspect: effectiveAspect({ activeView, pipMode: pip.pipMode, chosen: aspectRatio, pipChosen: pipAspect }),
  });
  usePipTransitions({ pipMode: pip.pipMode, categoriesOpen, changeView, setCategoriesOpen: view.setCategoriesOpen });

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
    playVod: (item) => router.playVod(item),
    playCatchup: async (streamId, title, startMs, durationMinutes) => {
      const channel = await lookupChannel(streamId);
      return channel ? latest.current.player.handlePlayCatchup?.(channel, title, startMs, durationMinutes, '') ?? false : false;
    },
    stop: () => latest.current.player.handleStop(),
    showView: (name) => latest.current.changeView(name),
    selectCategory: (id) => setCategoryId(id ?? null),
    state: () => ({ activeView: ctxRef.current.activeView, currentChannel: latest.current.player.currentChannel?.stream_id ?? null }),
    // Sync and match status as a running sync sets it, for the status toast.
    setSyncStatus: (status) => useUIStore.setState(status),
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

  // The guide's and the sports view's preview video shows through the backdrop.
  const clipPath = previewRect && player.currentChannel && (activeView === 'guide' || activeView === 'sports')
    ? backdropClipPath(previewRect, appZoom(), { width: window.innerWidth, height: window.innerHeight }) : null;
  const badgeRules = useMemo(() => appSeams.compileBadgeRules(rootSettings.badgeSources), [rootSettings.badgeSources]);
  const nuvioBadgeRules = useMemo(() => appSeams.compileBadgeRules(rootSettings.nuvioBadgeSources), [rootSettings.nuvioBadgeSources]);
  const playFromWidget = (channel) => {
    if (multiview.layout !== 'main' && appSeams.MultiviewChooser) setChooserChannel(channel);
    else router.playChannel(channel);
  };
  const commonViewProps = {
    onPlayChannel: (channel, internalSwitch, playCategoryId, skipPrimary) => router.playChannel(channel, internalSwitch, playCategoryId, skipPrimary),
    onPlayVod: (info, onStarted, mode) => router.playVod(info, onStarted, mode),
    onClose: () => changeView('none'),
  };
  const viewProps = {
    guide: {
      player,
      categoryId,
      visible: activeView === 'guide',
      categoriesOpen,
      transparent: guideTransparent,
      highlightedChannel,
      multiviewLayout: multiview.layout,
      onChannelUp: () => router.playPrevious(),
      onChannelDown: () => router.playNext(),
      onToggleTransparent: () => setGuideTransparent((on) => !on),
      onPreviewRect: reportPreviewRect,
      onShownChannels: reportShownChannels,
      searchQuery: view.debouncedSearchQuery,
      advancedSearch: advanced.applied,
    },
    sports: { onPreviewRect: reportPreviewRect },
    stremio: { badgeRules, onSwitchStream: services.switchStream },
    nuvio: { badgeRules: nuvioBadgeRules, onSwitchStream: services.switchStream },
    jellyfin: { onPlay: (request) => router.playJellyfin(request), visible: activeView === 'jellyfin' && !dialogOpen },
  };
  const showChannelInfo = channelInfoVisible({
    enabled: Boolean(settings.channelInfoOverlayEnabled), channel: player.currentChannel, flashing: zap.infoFlash,
    showControls: view.showControls, pipMode: pip.pipMode, layout: multiview.layout, activeView, guideTransparent,
    zapActive: zap.zapActive,
  });
  const Widgets = appSeams.widgets;
  const DetailsOverlay = appSeams.PlaybackDetailsOverlay;
  const showWidgets = Widgets && !pip.pipMode && activeView === 'none' && !isVodPlaying
    && !['sbs', 'bigbottom', '2x2'].includes(multiview.layout);

  // Designs without the glass backdrop cover what the guide does not draw over.
  const showSolidCover = settings.modernUiEnabled !== 'v3' && activeView === 'guide' && !guideTransparent
    && (TILED_LAYOUTS.has(multiview.layout) || Boolean(guideLayout.epgThreeColumn) || guideLayout.epgView === 'alternate');
  const showPlayerControls = pip.pipMode || (activeView === 'none' && !TILED_LAYOUTS.has(multiview.layout));
  const channelName = player.currentChannel?.alias || player.currentChannel?.name || '';

  const titles = useMemo(() => (isVodPlaying ? nowPlayingTitles(player.vodInfo)
    : { title: player.currentChannel?.alias || player.currentChannel?.name || '', subtitle: '' }), [isVodPlaying, player.vodInfo, player.currentChannel]);

  return (
    <div
      className={rootClasses.join(' ')}
      onMouseMove={() => {
        view.handleMouseMove();
        if (pip.pipMode) pip.showPipControls();
      }}
    >
      {view.showControls && activeView === 'none' && !pip.pipMode && player.currentChannel && (
        <NowPlayingBar
          titles={titles}
          onBack={(target) => router.back(target)}
          onOpenDetails={DetailsOverlay && isVodPlaying ? () => setDetailsOpen(true) : undefined}
        />
      )}
      {DetailsOverlay && isVodPlaying && (
        <DetailsOverlay
          open={detailsOpen}
          onClose={() => setDetailsOpen(false)}
          playbackSourceView={sourceView}
          vodInfo={player.vodInfo}
          onOpenAppDetails={() => {
            const item = player.vodInfo;
            detailsSeries.current = item?.source_id === 'jellyfin' ? item.jellyfinSeriesId ?? item.jellyfinItemId ?? null : null;
            return router.back();
          }}
          onPlayVodInfo={(info) => router.playVod(info)}
          onPlayJellyfinEpisode={(request) => router.playJellyfin(request)}
        />
      )}
      {!isVodPlaying && (
        <ChannelOverlay
          channel={player.currentChannel}
          visible={showChannelInfo}
          hideDescription={Boolean(settings.channelInfoOverlayHideDescription)}
          hideMetaBadge={Boolean(settings.channelInfoOverlayHideMetaBadge)}
          hideLogo={Boolean(settings.channelInfoOverlayHideLogo)}
          hideTimer={Boolean(settings.channelInfoOverlayHideTimer)}
          overlayPosition={settings.channelInfoOverlayPosition === 'right' ? 'right' : 'left'}
          logoShape={settings.channelInfoOverlayLogoShape === 'horizontal' ? 'horizontal' : 'square'}
          isCatchup={Boolean(player.isCatchup)}
          catchupInfo={player.catchupInfo}
          position={player.position}
          duration={player.duration}
        />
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
          advanced.typed(text);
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
        onOpenAdvanced={() => advanced.setOpen(true)}
        searchHistory={searchHistory}
        onLiveTv={() => liveTv(ctx)}
        onToggleView={(id) => toggleView(ctx, id)}
        onToggleSettings={() => (showSettingsPopup ? ctx.closeSettings() : ctx.openSettings())}
        windowControls={windowControls}
        extras={(
          <TitleBarExtras
            hiddenTabs={ui.navHiddenTabs}
            hideLayoutPicker={activeView === 'none' && isVodPlaying && Boolean(sourceView)}
            castEnabled={Boolean(settings.castEnabled)}
            castStatus={services.cast}
            onCast={services.castCurrent}
            onCastEnabledChange={(on) => useSettingsStore.getState().setCastEnabled(Boolean(on))}
          />
        )}
      />
      <div className="video-background">
        {activeView === 'none' && !player.currentChannel && <HomePlaceholder />}
        {activeView !== 'guide' && (
          <PreviewOverlays
            small={false}
            error={player.error}
            retryState={player.retryState}
            failoverState={player.failoverState}
            loadingState={player.loadingState}
            channelName={channelName}
          />
        )}
      </div>
      <VodLoadingOverlay item={player.vodLoadingInfo} />
      {activeView === 'none' && multiview.layout === 'main' && (
        <div
          className="video-click-layer"
          onClick={() => {
            if (settings.overlayOnClickOnly && playing) view.setShowControls((shown) => !shown);
          }}
          onDoubleClick={() => player.handleToggleFullscreen()}
        />
      )}
      {showWidgets && <Widgets onPlayChannel={playFromWidget} />}
      {pip.pipMode && <PipDragLayer pip={pip} />}
      {showPlayerControls && (
        <PlayerControls
          player={player}
          router={router}
          pip={pip}
          visible={view.showControls && !categoriesOpen}
          aspectRatio={pip.pipMode ? pipAspect : aspectRatio}
          onAspectRatio={pip.pipMode ? choosePipAspect : setAspectRatio}
          guideTransparent={guideTransparent}
          onToggleGuideTransparent={() => setGuideTransparent((on) => !on)}
          onOpenDvr={() => changeView('dvr')}
          onOpenQueue={() => setQueueOpen(true)}
          badgeRules={badgeRules}
          nuvioBadgeRules={nuvioBadgeRules}
        />
      )}
      <HostedDialogs
        advanced={advanced}
        searchQuery={view.searchQuery}
        controllerSearchOpen={controllerSearchOpen}
        onCloseControllerSearch={() => setControllerSearchOpen(false)}
        chooserChannel={chooserChannel}
        multiview={multiview}
        onCloseChooser={() => setChooserChannel(null)}
        playChannel={(channel) => router.playChannel(channel)}
        queueOpen={queueOpen}
        onCloseQueue={() => setQueueOpen(false)}
        onPlayQueueItem={(index) => router.playQueueItem(index)}
        trackDialog={trackDialog}
        onCloseTrackDialog={() => setTrackDialog(null)}
      />
      {showBackdrop && settings.modernUiEnabled === 'v3' && (
        <div
          className={`livetv-liquid-glass-bg ${backdropScheme}`}
          aria-hidden="true"
          style={clipPath ? { clipPath } : undefined}
        >
          <div className="glass-blob blob-1" />
          <div className="glass-blob blob-2" />
          <div className="glass-blob blob-3" />
          <div className="glass-blob blob-4" />
        </div>
      )}
      {showSolidCover && <div className="livetv-multiview-solid-cover" aria-hidden="true" />}
      {FULL_SCREEN_VIEWS.map((name) => {
        const Owned = appSeams.views[name];
        return (
          <ViewTransition key={name} visible={activeView === name} keepMounted={name === 'jellyfin'}>
            {Owned ? <Owned {...commonViewProps} {...viewProps[name]} /> : <ViewPlaceholder view={name} />}
          </ViewTransition>
        );
      })}
      {showSettingsPopup && (appSeams.SettingsPopup
        ? (
          <appSeams.SettingsPopup
            initialTab={view.settingsTab}
            editSourceId={view.editSourceId}
            pendingSubTabFromParent={view.pendingSettingsSubTab}
            onConsumePendingSubTab={consumeSettingsSubTab}
            onTabChange={view.setSettingsTab}
            onClose={() => view.setShowSettingsPopup(false)}
          />
        )
        : (
          <div className="modal-backdrop settings-placeholder-backdrop" role="presentation" onMouseDown={ctx.closeSettings}>
            <div className="modal settings-modal" role="dialog" aria-modal="true" onMouseDown={(event) => event.stopPropagation()}>
              <ViewPlaceholder view="settings" />
            </div>
          </div>
        ))}
      <HostedNotices
        watchlist={watchlist}
        playChannel={(channel) => router.playChannel(channel)}
        liveGameSidebarOpen={liveGameSidebarOpen && activeView === 'none'}
        onCloseLiveGameSidebar={() => setLiveGameSidebarOpen(false)}
        popout={popout}
      />
      <UpdateDialogs />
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
