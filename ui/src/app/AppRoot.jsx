import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useStartupWork } from './bootstrap/startupWork.js';
import { registerAutomation } from './bootstrap/automation.js';
import { useSettingsStore } from '../settings/store.js';
import { setterName } from '../settings/defaults.js';
import { invoke } from '../shell/core.js';
import { db } from '../library/index.js';
import { useToastStore } from '../uiState/toasts.js';
import { usePlayerCore } from '../player/usePlayerCore.js';
import { useKeyboardShortcuts } from '../player/useKeyboardShortcuts.js';
import { useMainViewState } from '../player/useMainViewState.js';
import { useWindowControls } from '../player/useWindowControls.js';
import { firstCategoryOf } from '../player/findZapList.js';
import ShortcutsOverlay from '../player/ShortcutsOverlay.jsx';
import ViewTransition from '../player/ViewTransition.jsx';
import ChannelOverlay from '../player/ChannelOverlay.jsx';
import VodLoadingOverlay from '../player/VodLoadingOverlay.jsx';
import { GuideRoute, PreviewOverlays, sendChannelToSlot } from '../guide/index.js';
import {
  AddonPagePerson, StalkerServerSearchView, VodDetails, VodPage, VodPerson, createCatalogueSlots,
} from '../vod/index.js';
import { CategorySidebar } from '../live/index.js';
import { DvrDashboard } from '../dvr/index.js';
import { StremioPage, createTraktRows } from '../stremio/index.js';
import { traktHomeRows } from '../scrobbling/index.js';
import {
  LocalLibraryView, ensureLocalLibraryLoaded, groupLocal, localLibrary, readLocalLibrary,
} from '../local/index.js';
import { addToRecentChannels, toEpochMs, useCategories, useCurrentProgram, useSelectedCategory } from '../epg/index.js';
import { useRemoteSync } from '../remote/index.js';
import { getFailoverPrimary } from '../failover/index.js';
import { LIVE_POLL_MS, isLiveCacheFresh, useLiveSports } from '../sports/index.js';
import { SportsHub } from '../sports/screens/index.js';
import { TvCalendarPage } from '../tvshows/index.js';
import { resolvePlaybackUrl } from '../sources/index.js';
import {
  focusDefault, focusGuideRow, getRemoteTextField, guideRowsPending, isGuideRowFocused, restoreFocusSoon, restoreSurfaceFocus,
  textFieldHasFocus,
} from '../navigation/index.js';
import { usePipController, usePopoutController } from '../popout/usePopout.js';
import PlayerControls from './PlayerControls.jsx';
import { PlaybackDetailsOverlay, PlaybackHeader, SkipIntro } from '../player/index.js';
import PlayerTrackDialogs from './PlayerTrackDialogs.jsx';
import UpdateDialogs from '../updates/UpdateDialogs.jsx';
import { useUIStore } from '../uiState/uiStore.js';
import { answerUnsavedLayout } from './unsavedLayout.js';
import { nextPopoutMode, useAppRootSettings } from './appRootSettings.js';
import { SettingsPopup } from './settingsPanel/index.js';
import { StremTab } from './settingsPanel/StremTab.jsx';
import { navigateView, runAction, liveTv, showCategories, toggleView } from './navigation.js';
import { maximumVolume, stepSeek, stepVolume, wheelBelongsToPage } from './wheel.js';
import { readWidgetChoices, writeWidgetChoice } from './widgetKeys.js';
import {
  CustomGroupPicker, LiveGamesModal, LiveGamesSidebar, LiveSportsTicker, PlayerWidgetMenu, SendToScreenPicker, WidgetBar,
  WidgetsPanel, activeBarKeys, barShown, isOnDemandItem, moveBarKey, orderBarKeys, panelShown, withCustomGroup,
} from '../widgets/index.js';
import { createPlaybackRouter } from './playback/router.js';
import { createQueueDriver } from './playback/queue.js';
import { registerProgressSink } from '../player/progressSinks.js';
import { provideAddonStreams } from '../player/sourcePicker/streams.js';
import { fetchCatalog, fetchMeta, matchStreamBadges, useStremioAddonStore } from '../addons/index.js';
import { playlistQueueSink } from '../vod/index.js';
import { stremioHistorySink } from '../stremio/index.js';
import { nuvioAccountSink } from '../nuvio/index.js';
import { playAdjacentProviderEpisode } from './playback/episodes.js';
import { playAdjacentLocalEpisode } from './playback/localEpisodes.js';
import { useNativeEvents } from './playback/nativeEvents.js';
import { nowPlayingTitles } from './playback/titles.js';
import { nowPlayingRecord } from './playback/nowPlaying.js';
import { useDiscordNowPlaying, useDiscordPresence } from '../discord/index.js';
import { AudioVisualizer } from '../visualizer/index.js';
import { useSearchHistory } from '../channels/useSearchHistory.js';
import { useWatchlistNotifications } from '../player/useWatchlistNotifications.js';
import { usePlaybackServices } from './usePlaybackServices.js';
import { remoteCallbacks } from './playback/remoteBridge.js';
import { channelInfoVisible, stepFlashes, useZapFlashes } from './zapFlashes.js';
import { focusGuideRowSoon } from './guideFocus.js';
import { useViewFocus } from './viewFocus.js';
import { appZoom, backdropClipPath } from './backdropClip.js';
import { syncStatusText } from '../notices/SyncProgressToast.jsx';
import { useAdvancedSearch } from './useAdvancedSearch.js';
import { useControllerInput, useKeyboardController } from '../controllers/index.js';
import { effectiveAspect, usePipTransitions, useVideoArea } from './useVideoArea.js';
import TitleBar from './TitleBar.jsx';
import { AdvancedSearchHost, HostedNotices, QueueDialog, watchlistSwitch } from './HostedDialogs.jsx';
import ViewPlaceholder from './ViewPlaceholder.jsx';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import PipDragLayer from './PipDragLayer.jsx';
import BridgeStatus from './BridgeStatus.jsx';
import ChannelProbeHost from './ChannelProbeHost.jsx';
import ProductLogo from '../theme/ProductLogo.jsx';
import { CastButton, castLoad } from '../cast/index.js';
import { LayoutPicker, MultiviewLayer, sourceNameOf, useMultiviewPersistence } from '../multiview/index.js';
import { StalkerSubtitlePrompt, downloadsProgressSink, listenDownloadEvents } from '../downloads/index.js';
import './appRootOverlays.css';

const FULL_SCREEN_VIEWS = ['guide', 'movies', 'series', 'dvr', 'sports', 'calendar', 'stremio', 'nuvio', 'jellyfin'];
const SCHEMES = ['scheme-apple', 'scheme-sunset', 'scheme-aurora', 'scheme-forest'];
const SCHEME_VIEWS = new Set(['guide', 'movies', 'series', 'dvr', 'sports', 'stremio', 'nuvio', 'calendar']);
const RESIZE_CLASS_MS = 150;
const FOCUS_RESTORE_MS = 120;
// The full-screen views that are built; every other one shows the "not built yet" placeholder.
const BUILT_VIEWS = {
  guide: GuideRoute, dvr: DvrDashboard, movies: VodPage, series: VodPage, stremio: StremioPage, sports: SportsHub,
  calendar: TvCalendarPage,
};
// The sports view's search focuses the title-bar field this long after the guide opens.
const SEARCH_FOCUS_MS = 50;
// The app root's settings the Stremio page's stream list and Settings view use.
const pickStremioStreamSettings = (s) => ({
  stremioStreamPickerMode: s.stremioStreamPickerMode,
  showStremioStreamBadges: s.showStremioStreamBadges,
  badgeSources: s.badgeSources,
  showFileSizeBadges: s.showFileSizeBadges,
  streamBadgePlacement: s.streamBadgePlacement,
  stremioCacheFetchResults: s.stremioCacheFetchResults,
  stremioCacheFetchTimeout: s.stremioCacheFetchTimeout,
  showHoverDetails: s.showHoverDetails,
});
// What the Stremio page shows of the app's own: its Settings view is the "strem" tab's screen.
// The streaming-service catalogues and the metadata addon's rows, over the installed Stremio addons.
const CATALOGUES = createCatalogueSlots({ fetchCatalog, fetchMeta, useAddonStore: useStremioAddonStore });
const STREMIO_SLOTS = Object.freeze({
  Settings: StremTab, Person: AddonPagePerson, TraktRows: createTraktRows(traktHomeRows('stremio')), ...CATALOGUES.addonPage,
});
// The views the Movies and Series pages show in their places: the on-demand feature's own and the catalogues'.
const VOD_SLOTS = Object.freeze({
  Details: VodDetails, Person: VodPerson, StalkerSearch: StalkerServerSearchView, Local: LocalLibraryView, ...CATALOGUES.vod,
});

// What stepping through a local show's episodes reads of the local library.
const LOCAL_EPISODES = Object.freeze({
  ensureLocalLibraryLoaded,
  readLocalLibrary,
  groupLocal,
  localEntryToVodPlayInfo: (entry, group) => localLibrary().records.localEntryToVodPlayInfo(entry, group),
});

// The TV focus the guide's playing row takes after the guide opens.
const guideRowFocus = {
  hasFocus: textFieldHasFocus,
  restoreSurfaceFocus: () => restoreSurfaceFocus(),
  isGuideRowFocused,
  focusGuideRow,
  guideRowsPending,
  setDefaultFocus: () => focusDefault(),
};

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

async function findChannelByUrl(url) {
  const rows = await db.query('SELECT * FROM channels WHERE direct_url = ? LIMIT 1', [url]);
  return rows[0] ?? null;
}

async function findChannelByName(name) {
  const rows = await db.query('SELECT * FROM channels WHERE name = ? LIMIT 1', [name]);
  return rows[0] ?? null;
}

// The settings the app root draws with. It reads every other setting when it
// needs it, so a change elsewhere (a theme, a font) does not render it again.
const pickDrawnSettings = (s) => ({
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
// The Discord presence choices.
const pickDiscordSettings = (s) => ({
  discordRichPresence: s.discordRichPresence,
  discordHideTitle: s.discordHideTitle,
  discordShowWhenPaused: s.discordShowWhenPaused,
  discordShowWhenBrowsing: s.discordShowWhenBrowsing,
  discordShowPoster: s.discordShowPoster,
  discordShowTimestamp: s.discordShowTimestamp,
});
const pickDrawnGuide = (s) => ({ epgView: s.epgView, epgThreeColumn: s.epgThreeColumn });
// What the multiview layout keeping reads.
const pickLayoutKeeping = (s) => ({
  rememberLastChannels: s.rememberLastChannels === true,
  reopenLastOnStartup: s.reopenLastOnStartup === true,
  savedLayoutState: s.savedLayoutState ?? null,
  layoutSettingsLoaded: s.layoutSettingsLoaded === true,
});
const pickDrawnUi = (s) => ({
  navHiddenTabs: s.navHiddenTabs,
  nuvioView: s.nuvioView,
  nuvioHasUnsavedHomeLayout: s.nuvioHasUnsavedHomeLayout,
});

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
  const settings = useSettingsStore(useShallow(pickDrawnSettings));
  const ui = useUIStore(useShallow(pickDrawnUi));
  // The live-TV selection (null: all channels), remembered across restarts.
  const { categoryId, setCategoryId } = useSelectedCategory();
  const [guideTransparent, setGuideTransparent] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [sourceView, setSourceView] = useState(null);
  const [highlightedChannel, setHighlightedChannel] = useState(null);
  const [confirmation, setConfirmation] = useState(null);
  const [queueOpen, setQueueOpen] = useState(false);
  // The open track dialog: "audio", "subtitle" or null.
  const [trackDialog, setTrackDialog] = useState(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  // Where the guide shows the video; the backdrop leaves that rectangle open.
  const [previewRect, setPreviewRect] = useState(null);
  const reportPreviewRect = useCallback((rect) => setPreviewRect((current) => (
    current && rect && current.left === rect.left && current.top === rect.top && current.width === rect.width
      && current.height === rect.height ? current : rect)), []);
  const [backdropScheme, setBackdropScheme] = useState(SCHEMES[0]);
  const [widgets, setWidgets] = useState(readWidgetChoices);
  const chooseWidget = useCallback((name, value) => {
    writeWidgetChoice(name, value);
    setWidgets((current) => ({ ...current, [name]: value }));
  }, []);
  const chooseVisualizerMode = useCallback((mode) => chooseWidget('visualizerMode', mode), [chooseWidget]);
  // The player area's widget menu (at a pointer position), the custom group picker, and the channel a widget
  // picked while several screens play.
  const [widgetMenu, setWidgetMenu] = useState(null);
  const [groupPickerOpen, setGroupPickerOpen] = useState(false);
  const [sendTarget, setSendTarget] = useState(null);
  // Whether the sports view shows the playing channel above its tabs.
  const [sportsPreview, setSportsPreview] = useState(true);
  const guideLayout = useUIStore(useShallow(pickDrawnGuide));
  // The picture shape chosen in the controls over the video, and the one kept for picture-in-picture.
  const [aspectRatio, setAspectRatio] = useState('fit');
  const [pipAspect, setPipAspect] = useState(widgets.pipAspectRatio);
  const choosePipAspect = useCallback((mode) => {
    setPipAspect(mode);
    writeWidgetChoice('pipAspectRatio', mode);
  }, []);
  // Set while the controller's search is asked for, until its query comes: the seek keys leave the video meanwhile.
  const [controllerSearchOpen, setControllerSearchOpen] = useState(false);
  const searchHistory = useSearchHistory('titlebar');
  const routerRef = useRef(null);
  const queueRef = useRef(null);

  // Multiview: the viewers beside the main player, and their layout kept between runs.
  const layoutKeeping = useSettingsStore(useShallow(pickLayoutKeeping));
  const [playerReady, setPlayerReady] = useState(false);
  const viewRef = useRef('none');
  const multiview = useMultiviewPersistence({
    enabled: layoutKeeping.rememberLastChannels,
    reopenLastOnStartup: layoutKeeping.reopenLastOnStartup,
    initialSavedState: layoutKeeping.savedLayoutState,
    settingsLoaded: layoutKeeping.layoutSettingsLoaded,
    mpvReady: playerReady,
    // The main player is the layer's to place only while no view holds it.
    placementAllowed: () => viewRef.current === 'none',
    onLoadMainChannel: async (name, url, sourceName) => {
      const channel = await findChannelByUrl(url).catch(() => null);
      return routerRef.current?.playChannel(channel ?? {
        stream_id: `swap_${Date.now()}`, name: name || 'Unknown', direct_url: url, source_id: sourceName || 'unknown',
      }, true);
    },
  });
  const [viewerRects, setViewerRects] = useState({});
  // The open layout picker stays above the viewers laid over the guide.
  const [pickerOpen, setPickerOpen] = useState(false);
  const reportViewerRect = useCallback((slotId, rect) => setViewerRects((current) => {
    const old = current[slotId] ?? null;
    if (old === rect || (old && rect && old.left === rect.left && old.top === rect.top && old.width === rect.width
      && old.height === rect.height)) return current;
    return { ...current, [slotId]: rect };
  }), []);

  const player = usePlayerCore({
    onEndFile: (payload) => routerRef.current?.itemEnded(payload ?? {}),
    syncMpvGeometry: multiview.syncMpvGeometry,
    notifyMainLoaded: multiview.notifyMainLoaded,
  });
  useEffect(() => {
    if (player.mpvReady) setPlayerReady(true);
  }, [player.mpvReady]);
  const pip = usePipController(pipAspect);
  const popout = usePopoutController();
  const popoutMode = useAppRootSettings((state) => state.popoutMode);
  const vodPlayerMode = useAppRootSettings((state) => state.vodPlayerMode);
  const stremioOwnSettings = useAppRootSettings(useShallow(pickStremioStreamSettings));
  const stremioBadgeSize = useSettingsStore((state) => state.stremioBadgeSize);
  const stremioStreamSettings = useMemo(() => ({ ...stremioOwnSettings, stremioBadgeSize }), [stremioOwnSettings, stremioBadgeSize]);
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
  viewRef.current = activeView;
  // The category strip comes with the live-TV view the first time it opens and then stays, hidden or shown.
  const [stripMounted, setStripMounted] = useState(false);
  if (activeView === 'guide' && !stripMounted) setStripMounted(true);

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
    player, activeView, categoryId, sourceView, highlightedChannel, popout, pip, multiview,
  };

  // The VOD playlist queue: what follows an item that ended, the panel's picks, the bar's steps.
  queueRef.current ??= createQueueDriver({
    play: (request) => routerRef.current.playVod(request),
    toast: (text) => quietly(() => useToastStore.getState().addToast(text, 'success')),
    t: (key, options) => latest.current.t(key, options),
  });
  const queueDriver = queueRef.current;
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
      resolvePlaybackUrl,
      castLoad,
      addRecentChannel: async (channel) => addToRecentChannels(channel),
      getFailoverPrimary: (streamId) => getFailoverPrimary(streamId),
      loadSourceChannels,
      lookupChannel,
      findChannelByName,
      // Provider series step through the library, local shows through the local library; other origins through
      // their own pages once they exist.
      playAdjacentEpisode: (item, step) => {
        if (item?.source_id === 'local') {
          return playAdjacentLocalEpisode({
            item, step, local: LOCAL_EPISODES, query: (sql, values) => db.query(sql, values), playVod: (info) => routerRef.current.playVod(info),
          });
        }
        if (['stremio', 'nuvio', 'jellyfin', 'trailer'].includes(item?.source_id)) return Promise.resolve(false);
        return playAdjacentProviderEpisode({
          item, step, query: (sql, values) => db.query(sql, values), playVod: (info) => routerRef.current.playVod(info),
        });
      },
      invoke,
      queue: queueDriver,
      confirmExternal: (path) => latest.current.confirmExternal(path),
      notify: (text) => quietly(() => useToastStore.getState().addToast(text, 'error')),
      t: (key, options) => latest.current.t(key, options),
    });
  }
  const router = routerRef.current;
  // The Stremio library's Local tab: the local screen, playing through the router.
  const stremioSlots = useMemo(() => ({
    ...STREMIO_SLOTS,
    Local: function StremioLocalTab({ initialFilter, locked, onOpenDetail }) {
      return (
        <LocalLibraryView initialFilter={initialFilter} lockFilter={locked} onOpenDetail={onOpenDetail}
          onPlayVod={(request) => routerRef.current.playVod(request)} />
      );
    },
  }), []);
  latest.current.changeView = changeView;
  latest.current.confirmExternal = confirmExternal;
  latest.current.t = t;
  latest.current.addToSearchHistory = searchHistory.addToHistory;
  latest.current.setCategoriesOpen = view.setCategoriesOpen;
  useEffect(() => router.configure({
    playInPopout: (item) => latest.current.popout.openPopout(item),
  }), [router]);

  useEffect(() => () => router.dispose(), [router]);
  // The player's progress saves reach the playlist queue's current entry.
  useEffect(() => registerProgressSink('playlistQueue', playlistQueueSink), []);
  // The player's stream picker badges its streams with the addon rules.
  useEffect(() => provideAddonStreams({ matchBadges: matchStreamBadges }), []);
  useEffect(() => registerProgressSink('stremioHistory', stremioHistorySink), []);
  useEffect(() => registerProgressSink('nuvioAccount', nuvioAccountSink), []);
  useEffect(() => registerProgressSink('downloads', downloadsProgressSink), []);
  // Progress and final statuses of downloads reach the list for the page's life.
  useEffect(() => listenDownloadEvents(), []);

  // The bootstrap asks for these once the settings are loaded.
  useStartupWork({
    restoreAppRootSettings: async () => {
      const answer = await window.storage?.getSettings();
      useAppRootSettings.getState().restore(answer?.data ?? {});
    },
    openStartView: () => {
      const { startupView, categoriesHidden } = useSettingsStore.getState();
      if (!startupView || startupView === 'none') return;
      latest.current.changeView(startupView);
      if (startupView === 'guide' && !categoriesHidden) latest.current.setCategoriesOpen(true);
    },
  });

  const selectPlayingCategory = useCallback(() => {
    const first = firstCategoryOf(player.currentChannel);
    if (first) setCategoryId(first);
  }, [player.currentChannel]);

  const focusSearch = useCallback(() => {
    setTimeout(() => view.titleBarSearchRef.current?.focus(), 0);
  }, [view.titleBarSearchRef]);

  usePlaybackServices({ router, player, castEnabled: Boolean(settings.castEnabled) });
  // A paired phone mirrors the page and drives it through the same operations as the page's own controls.
  const remoteOps = useMemo(() => remoteCallbacks({
    router,
    multiview: () => latest.current.multiview,
    sourceNameOf,
    getCategoryId: () => latest.current.categoryId,
    setCategoryId,
    setVolume: (volume) => latest.current.player.handleSetVolume?.(Math.min(maximumVolume(useSettingsStore.getState()), volume)),
  }), [router, setCategoryId]);
  const liveRefresh = useRef(null);
  const remoteCategories = useCategories();
  const remoteProgram = useCurrentProgram(player.currentChannel?.stream_id ?? null);
  const keptChannel = useSettingsStore((state) => state.failoverKeepView) ? highlightedChannel : null;
  const { isRemoteClientConnected } = useRemoteSync({
    currentChannel: player.currentChannel ?? null,
    currentProgram: remoteProgram ?? null,
    categories: remoteCategories,
    viewChannel: keptChannel ?? player.currentChannel ?? null,
    activeView,
    searchQuery: view.searchQuery,
    multiviewLayout: multiview.layout,
    multiviewSlots: multiview.slots,
    multiviewEngineMode: multiview.engineMode,
    volume: player.volume,
    isMuted: Boolean(player.muted),
    ...remoteOps,
    onRequestSportsRefresh: () => (isLiveCacheFresh() ? undefined : liveRefresh.current?.()),
  });
  // The live scores keep moving in the background while a phone remote is connected, for its sports tab and the
  // views that share the live cache.
  liveRefresh.current = useLiveSports({ pollingInterval: LIVE_POLL_MS, enabled: isRemoteClientConnected }).refresh;
  const zap = useZapFlashes({
    enabled: Boolean(settings.transparentGuideOnZap),
    autohideSeconds: settings.overlayAutohideTimer,
    channelId: player.currentChannel?.stream_id ?? null,
    activeView,
    changeView,
    setGuideTransparent,
  });
  const advanced = useAdvancedSearch({
    // Through the store's setters, so the next opening starts from this choice.
    updateSettings: (partial) => {
      const store = useSettingsStore.getState();
      for (const [key, value] of Object.entries(partial)) store[setterName(key)]?.(value);
    },
    setSearchQuery: view.setSearchQuery,
    openGuide: () => {
      latest.current.changeView('guide');
      if (!useSettingsStore.getState().categorySidebarAutohide) view.setCategoriesOpen(true);
    },
    focusSearch,
  });
  const watchlistMonitor = useWatchlistNotifications({
    lookupChannel,
    onAutoswitch: (channel) => router.playChannel(channel),
  });
  const watchlistToasts = {
    notifications: watchlistMonitor.watchlistNotifications,
    onSwitch: watchlistSwitch(lookupChannel, (channel) => router.playChannel(channel)),
    onDismiss: watchlistMonitor.handleWatchlistDismiss,
  };
  const cancelGuideFocus = useRef(() => {});
  useEffect(() => () => cancelGuideFocus.current(), []);

  const dialogOpen = showSettingsPopup || shortcutsOpen || advanced.open || controllerSearchOpen || queueOpen || Boolean(trackDialog) || detailsOpen
    || Boolean(confirmation) || groupPickerOpen || Boolean(sendTarget);

  const ctx = {
    activeView, categoriesOpen, guideTransparent, showSettingsPopup, shortcutsOpen,
    categoryId, sourceView, advancedSearchOpen: advanced.open, setAdvancedSearchOpen: advanced.setOpen,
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
    openTrackDialog: (type) => {
      if (!player.currentChannel) return false;
      setTrackDialog(type);
      return true;
    },
    selectPlayingCategory,
    openSettings: () => {
      view.setSettingsTab('sources');
      view.setEditSourceId(null);
      view.setShowSettingsPopup(true);
    },
    editSource: (sourceId) => {
      view.setSettingsTab('sources');
      view.setEditSourceId(sourceId);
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
    focusGuideRow: () => {
      cancelGuideFocus.current();
      cancelGuideFocus.current = focusGuideRowSoon(guideRowFocus);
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
    switchLayout: (layout) => multiview.switchLayout(layout),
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
    else setTimeout(() => quietly(() => restoreFocusSoon()), FOCUS_RESTORE_MS);
  });

  // Controllers, the keyboard bound as one and the phone move the TV focus for the page's whole life.
  useControllerInput();
  useKeyboardController();

  // Window events of the controller, the phone remote and other features.
  useEffect(() => {
    // The new view has drawn by then; its saved focus returns, else its default item takes it.
    const restoreFocusLater = () => setTimeout(() => quietly(() => restoreFocusSoon()), FOCUS_RESTORE_MS);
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
      'kemra:gamepad-open-search': () => setControllerSearchOpen(true),
      'kemra:gamepad-open-subtitles': () => ctxRef.current.openTrackDialog('subtitle'),
      'kemra:remote-text-input': (detail) => {
        if (!detail || detail.cancel) return;
        const field = getRemoteTextField(detail.fieldId);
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
    activeView, previewRect: activeView === 'none' ? null : previewRect, layout: multiview.layout,
    aspect: effectiveAspect({ activeView, pipMode: pip.pipMode, chosen: aspectRatio, pipChosen: pipAspect }),
  });
  usePipTransitions({ pipMode: pip.pipMode, categoriesOpen, changeView, setCategoriesOpen: view.setCategoriesOpen });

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
  if (pickerOpen) rootClasses.push('layout-picker-open');

  // The guide's and the sports view's preview video and the shown viewers show through the backdrop.
  const holes = Object.values(viewerRects).filter(Boolean);
  if (previewRect && player.currentChannel && (activeView === 'guide' || activeView === 'sports')) holes.push(previewRect);
  const clipPath = holes.length > 0
    ? backdropClipPath(holes, appZoom(), { width: window.innerWidth, height: window.innerHeight }) : null;
  const commonViewProps = {
    onPlayChannel: (channel, internalSwitch, playCategoryId, skipPrimary) => router.playChannel(channel, internalSwitch, playCategoryId, skipPrimary),
    onPlayVod: (info, onStarted, mode) => router.playVod(info, onStarted, mode),
    onClose: () => changeView('none'),
  };
  const vodViewProps = (type) => ({
    type,
    slots: VOD_SLOTS,
    onPlay: (request, mode) => router.playVod(request, undefined, mode),
    playerMode: vodPlayerMode,
    onPlayerMode: (mode) => useAppRootSettings.getState().setAppRootSetting('vodPlayerMode', mode),
    slots: VOD_SLOTS,
  });
  const viewProps = {
    movies: vodViewProps('movie'),
    series: vodViewProps('series'),
    guide: {
      player,
      categoryId,
      visible: activeView === 'guide',
      categoriesOpen,
      transparent: guideTransparent,
      highlightedChannel,
      onChannelUp: () => router.playPrevious(),
      onChannelDown: () => router.playNext(),
      onToggleTransparent: () => setGuideTransparent((on) => !on),
      onPreviewRect: reportPreviewRect,
      onShownChannels: reportShownChannels,
      multiviewLayout: multiview.layout,
      multiviewSlots: multiview.slots,
      multiviewEngineMode: multiview.engineMode,
      onSendToSlot: multiview.sendToSlot,
      searchQuery: view.debouncedSearchQuery,
      advancedSearch: advanced.applied,
      popoutMode,
      onNextPopoutMode: () => useAppRootSettings.getState().setAppRootSetting('popoutMode', nextPopoutMode(popoutMode)),
      onPlayInPopout: (channel) => router.playChannelInPopout(channel),
      onPlayExternal: (channel) => router.playChannelExternal(channel),
      audioOnly: Boolean(player.isAudioOnly),
      visualizerMode: widgets.visualizerMode,
      onVisualizerModeChange: chooseVisualizerMode,
    },
    dvr: {
      onPlay: (record) => router.playRecording(record),
    },
    sports: {
      visible: activeView === 'sports',
      // The sports view's channel and game searches go to the title-bar search, as the guide's own search does.
      onSearchChannels: (text) => {
        view.setSearchQuery(String(text ?? ''));
        if (!settings.categorySidebarAutohide) view.setCategoriesOpen(true);
        changeView('guide');
        setTimeout(() => view.titleBarSearchRef.current?.focus(), SEARCH_FOCUS_MS);
      },
      previewEnabled: sportsPreview,
      onTogglePreview: () => setSportsPreview((on) => !on),
      playing,
      onTogglePlay: () => player.handleTogglePlay(),
      onStop: player.currentChannel ? () => player.handleStop() : undefined,
      onChannelUp: () => router.playPrevious(),
      onChannelDown: () => router.playNext(),
      onReload: () => router.replayLast(),
      aspectRatio,
      onAspectRatio: setAspectRatio,
      pipMode: pip.pipMode,
      onTogglePip: () => ctx.togglePip(),
      onPreviewRect: reportPreviewRect,
      multiviewLayout: multiview.layout,
      channelName: player.currentChannel?.alias || player.currentChannel?.name || '',
      overlayMode: widgets.sportsOverlay,
      onOverlayModeChange: (mode) => chooseWidget('sportsOverlay', mode),
      sidebarOn: widgets.sportsLiveSidebar,
      onSidebarChange: (on) => chooseWidget('sportsLiveSidebar', on),
    },
    // The calendar names a channel; the router plays the first loaded one of exactly that name.
    calendar: {
      onPlayChannel: (name) => router.playByName(name),
    },
    stremio: {
      visible: activeView === 'stremio',
      streamSettings: stremioStreamSettings,
      slots: stremioSlots,
    },
  };
  const showChannelInfo = channelInfoVisible({
    enabled: Boolean(settings.channelInfoOverlayEnabled), channel: player.currentChannel, flashing: zap.infoFlash,
    showControls: view.showControls, pipMode: pip.pipMode, activeView, guideTransparent,
    zapActive: zap.zapActive,
  });

  // Designs without the glass backdrop cover what the guide does not draw over.
  const showSolidCover = settings.modernUiEnabled !== 'v3' && activeView === 'guide' && !guideTransparent
    && (Boolean(guideLayout.epgThreeColumn) || guideLayout.epgView === 'alternate');
  const showPlayerControls = pip.pipMode || activeView === 'none';
  const channelName = player.currentChannel?.alias || player.currentChannel?.name || '';

  // The widgets over the player: the bar in its stored order, the panel, the sports overlays.
  const onDemand = isOnDemandItem(player.currentChannel);
  const barKeys = orderBarKeys(activeBarKeys(widgets), widgets.order);
  const moveBarWidget = (key, direction) => {
    const next = moveBarKey(barKeys, key, direction);
    if (next) chooseWidget('order', next);
  };
  // A channel picked in a widget plays, or asks for its screen while several play.
  const playFromWidget = (channel) => {
    if (multiview.layout !== 'main') setSendTarget(channel);
    else router.playChannel(channel);
  };
  const sportsOverlaysShown = !pip.pipMode && !onDemand;
  const playerControlDesign = useSettingsStore((state) => state.playerControlDesign);

  const titles = useMemo(() => (isVodPlaying ? nowPlayingTitles(player.vodInfo)
    : { title: player.currentChannel?.alias || player.currentChannel?.name || '', subtitle: '' }), [isVodPlaying, player.vodInfo, player.currentChannel]);

  // What plays, for the Discord presence: the item's own information, or the channel and its programme.
  const playingItem = isVodPlaying || String(player.currentChannel?.stream_id ?? '').startsWith('recording_') ? player.vodInfo ?? null : null;
  const playingProgram = useMemo(() => {
    if (player.isCatchup) return player.catchupInfo?.programTitle ? { title: player.catchupInfo.programTitle, isCatchup: true } : null;
    return remoteProgram ? { ...remoteProgram, start: toEpochMs(remoteProgram.start), end: toEpochMs(remoteProgram.end) } : null;
  }, [player.isCatchup, player.catchupInfo, remoteProgram]);
  const nowPlayingState = nowPlayingRecord({
    channel: player.currentChannel, item: playingItem, program: playingProgram, playing: player.playing !== false,
    position: player.position, duration: player.duration,
  });
  useDiscordPresence(useSettingsStore(useShallow(pickDiscordSettings)), activeView);
  useDiscordNowPlaying(nowPlayingState);
  // A radio station fills the player's background with the visualiser.
  const visualizerShown = playing && activeView === 'none' && player.isAudioOnly && widgets.visualizerMode !== 'off';

  return (
    <div
      className={rootClasses.join(' ')}
      onMouseMove={() => {
        view.handleMouseMove();
        if (pip.pipMode) pip.showPipControls();
      }}
    >
      {activeView === 'none' && !pip.pipMode && isVodPlaying && sourceView ? (
        <PlaybackHeader
          visible={view.showControls}
          sourceView={sourceView}
          title={titles.title}
          subtitle={titles.subtitle}
          quality={null}
          sourceName={player.vodInfo?.addonName}
          onBack={() => router.back()}
          onOpenDetails={() => setDetailsOpen(true)}
        />
      ) : view.showControls && activeView === 'none' && !pip.pipMode && player.currentChannel && (
        <NowPlayingBar titles={titles} onBack={(target) => router.back(target)} />
      )}
      <PlaybackDetailsOverlay
        open={detailsOpen && isVodPlaying}
        onClose={() => setDetailsOpen(false)}
        playbackSourceView={sourceView}
        vodInfo={player.vodInfo}
        currentEpisode={player.vodInfo ? { season: player.vodInfo.seasonNum, episode: player.vodInfo.episodeNum } : null}
        onPlayVodInfo={(info) => router.playVod(info)}
      />
      {isVodPlaying && activeView === 'none' && !pip.pipMode && (
        <SkipIntro vodInfo={player.vodInfo} playing={Boolean(player.playing)} position={player.position} seek={player.handleSeek} />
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
          <>
            <LayoutPicker
              currentLayout={multiview.layout}
              onSelect={multiview.switchLayout}
              engineMode={multiview.engineMode}
              onEngineChange={multiview.setEngineMode}
              onOpenChange={setPickerOpen}
            />
            {!(Array.isArray(ui.navHiddenTabs) && ui.navHiddenTabs.includes('cast')) && (
              <CastButton
                castEnabled={Boolean(settings.castEnabled)}
                onCastCurrentStream={() => router.castCurrent()}
                onCastEnabledChange={(on) => useSettingsStore.getState().setCastEnabled(Boolean(on))}
              />
            )}
          </>
        )}
      />
      <div className="video-background">
        {activeView === 'none' && !player.currentChannel && <HomePlaceholder />}
        {visualizerShown && (
          <AudioVisualizer
            className="player-visualizer"
            mode={widgets.visualizerMode}
            channel={player.currentChannel}
            playing={playing}
            programTitle={playingProgram?.title}
            onModeChange={chooseVisualizerMode}
          />
        )}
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
      <MultiviewLayer
        layout={multiview.layout}
        slots={multiview.slots}
        engineMode={multiview.engineMode}
        activeView={activeView}
        hidden={pip.pipMode}
        syncMpvGeometry={multiview.syncMpvGeometry}
        mainChannelName={channelName}
        mainPlaying={playing}
        mainMuted={Boolean(player.muted)}
        mainVolume={player.volume}
        mainAspectRatio={aspectRatio}
        onMainSetAspectRatio={setAspectRatio}
        onMainTogglePlayPause={() => player.handleTogglePlay()}
        onMainToggleMute={() => player.handleToggleMute?.()}
        onMainSetVolume={(value) => player.handleSetVolume?.(value)}
        onMainStop={() => player.handleStop()}
        onMainReload={() => router.replayLast()}
        onSwapWithMain={(id) => multiview.swapWithMain(id)}
        onStop={multiview.stopSlot}
        onReload={multiview.reloadSlot}
        onSetProperty={multiview.setSlotProperty}
        onSwitchLayout={multiview.switchLayout}
        onViewerRect={reportViewerRect}
      />
      <VodLoadingOverlay item={player.vodLoadingInfo} />
      {activeView === 'none' && (
        <div
          className="video-click-layer"
          onClick={() => {
            if (settings.overlayOnClickOnly && playing) view.setShowControls((shown) => !shown);
          }}
          onDoubleClick={() => player.handleToggleFullscreen()}
          onContextMenu={(event) => {
            event.preventDefault();
            setWidgetMenu({ x: event.clientX, y: event.clientY });
          }}
        />
      )}
      {panelShown({ activeView, playing: Boolean(player.currentChannel), error: player.error, layout: multiview.layout }) && (
        <WidgetsPanel choices={widgets} onChoose={chooseWidget} onPickGroup={() => setGroupPickerOpen(true)} />
      )}
      {barShown({ keys: barKeys, pipMode: pip.pipMode, onDemand, layout: multiview.layout }) && (
        <WidgetBar
          keys={barKeys}
          clean={playerControlDesign === 'clean'}
          onMove={moveBarWidget}
          context={{
            controlsVisible: view.showControls, activeView, onDemand, channel: player.currentChannel, onPlay: playFromWidget,
          }}
        />
      )}
      {sportsOverlaysShown && widgets.sportsOverlay && (
        <LiveSportsTicker
          mode={widgets.sportsOverlay}
          activeView={activeView}
          controlsVisible={view.showControls}
          onDemand={onDemand}
          onPlayChannelName={(name) => router.playByName(name)}
        />
      )}
      {sportsOverlaysShown && widgets.sportsLiveSidebar && (
        <LiveGamesSidebar
          activeView={activeView}
          channel={player.currentChannel}
          onPlay={playFromWidget}
          onPlayChannelName={(name) => router.playByName(name)}
        />
      )}
      <LiveGamesModal channel={player.currentChannel} onPlay={playFromWidget} onPlayChannelName={(name) => router.playByName(name)} />
      {widgetMenu && (
        <PlayerWidgetMenu
          position={widgetMenu}
          choices={widgets}
          onChoose={chooseWidget}
          onPickGroup={() => setGroupPickerOpen(true)}
          onClose={() => setWidgetMenu(null)}
        />
      )}
      {groupPickerOpen && (
        <CustomGroupPicker
          activeIds={widgets.customGroupIds}
          onAdd={(id) => chooseWidget('customGroupIds', withCustomGroup(widgets.customGroupIds, id))}
          onRemove={(id) => chooseWidget('customGroupIds', widgets.customGroupIds.filter((entry) => entry !== id))}
          onClose={() => setGroupPickerOpen(false)}
        />
      )}
      {sendTarget && (
        <SendToScreenPicker
          channel={sendTarget}
          multiview={multiview}
          mainName={player.currentChannel ? channelName : ''}
          onPlayMain={(channel) => router.playChannel(channel)}
          onSendToSlot={(screen) => sendChannelToSlot(sendTarget, screen, multiview.sendToSlot)}
          onClose={() => setSendTarget(null)}
        />
      )}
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
          queueDriver={queueDriver}
          onOpenQueue={() => setQueueOpen(true)}
          onAudio={() => setTrackDialog('audio')}
          onSubtitles={() => setTrackDialog('subtitle')}
          visualizerMode={playing && player.isAudioOnly ? widgets.visualizerMode : null}
          onVisualizerMode={chooseVisualizerMode}
        />
      )}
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
        const Owned = BUILT_VIEWS[name];
        return (
          <ViewTransition key={name} visible={activeView === name} keepMounted={name === 'jellyfin'}>
            {Owned ? <Owned {...commonViewProps} {...viewProps[name]} /> : <ViewPlaceholder view={name} />}
          </ViewTransition>
        );
      })}
      {stripMounted && (
        <CategorySidebar
          selectedCategoryId={categoryId}
          onSelectCategory={view.handleSelectCategory}
          visible={activeView === 'guide' && categoriesOpen}
          isLiveTV={activeView === 'guide'}
          onClose={() => showCategories(ctxRef.current, false)}
          onShow={() => showCategories(ctxRef.current, true)}
          onEditSource={ctx.editSource}
        />
      )}
      {showSettingsPopup && (
        <SettingsPopup
          initialTab={view.settingsTab}
          editSourceId={view.editSourceId}
          pendingSubTabFromParent={view.pendingSettingsSubTab}
          onConsumePendingSubTab={consumeSettingsSubTab}
          onTabChange={view.setSettingsTab}
          onClose={() => view.setShowSettingsPopup(false)}
        />
      )}
      <AdvancedSearchHost advanced={advanced} />
      <PlayerTrackDialogs
        dialog={trackDialog}
        channel={player.currentChannel}
        vodInfo={isVodPlaying ? player.vodInfo : null}
        bridge={window.mpv}
        onClose={() => setTrackDialog(null)}
      />
      <QueueDialog open={queueOpen} onClose={() => setQueueOpen(false)} onPlayItem={(index) => queueDriver.playQueueItem(index)} />
      <ChannelProbeHost onPlayChannel={(channel) => router.playChannel(channel)} />
      <HostedNotices popout={popout} watchlist={watchlistToasts} />
      <StalkerSubtitlePrompt />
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
