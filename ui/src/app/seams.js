// Hooks and components of subsystems the app root hosts but that are built
// elsewhere. Each answers "not available" (an inert state, or a promise
// rejected with NotAvailableError) until its feature provides it with
// `provideAppSeams`; none of them pretends to work.
import { useFallbackPlayerCore } from './playback/fallbackPlayerCore.js';

export class NotAvailableError extends Error {
  constructor(feature) {
    super(`${feature} is not available`);
    this.name = 'NotAvailableError';
    this.feature = feature;
  }
}

export const isNotAvailable = (error) => error instanceof NotAvailableError;
const unavailable = (feature) => async () => { throw new NotAvailableError(feature); };
const nothing = () => {};

const unavailableAll = (feature, names) => Object.fromEntries(names.map((name) => [name, unavailable(feature)]));

export const appSeams = {
  // Player core: until it is provided, loads with window.mpv and follows the player's events.
  usePlayerCore: useFallbackPlayerCore,
  useMultiview: () => ({
    layout: 'main', slots: [], switchLayout: nothing, sendToSlot: nothing, syncMpvGeometry: nothing,
    notifyMainLoaded: nothing, isRestoring: false, engineMode: 'hls', setEngineMode: nothing,
  }),
  // "About this title" over an on-demand item: ({ open, onClose, playbackSourceView, vodInfo, onOpenAppDetails,
  // onPlayVodInfo, onPlayJellyfinEpisode }).
  PlaybackDetailsOverlay: null,
  // Picture-in-picture for an aspect mode ("fit", "16:9", "4:3"), one controller per app root.
  usePictureInPicture: () => ({
    pipMode: false, pipControlsVisible: false, togglePip: nothing, exitPip: nothing, showPipControls: nothing,
  }),
  // The subtitle or the audio track dialog: ({ kind: 'subtitle' | 'audio', onClose }). Until it is provided the keys
  // and buttons that ask for it open nothing.
  TrackDialog: null,
  // Chooser for a widget's channel while a multiview layout is on: ({ channel, onPlayMain, onSendToSlot, onClose }).
  MultiviewChooser: null,

  // Pop-out player: one controller per app root, answering isOpen, content, isLoading, openPopout(item) (an item is
  // { type: 'channel', channel } or { type: 'vod', info }), closePopout() and the steering calls; and its floating
  // panel: ({ popout }).
  usePopout: () => ({ isOpen: false, content: null, isLoading: false, openPopout: unavailable('popout') }),
  PopoutController: null,

  // Cast manager.
  castLoad: unavailable('cast'),

  // Remote control and controllers: the phone remote is handed the app root's state and callbacks.
  useRemoteSync: () => ({ isRemoteClientConnected: false }),
  useLiveSports: () => ({ refresh: nothing }),
  // Remote-editable text fields by id, each with setValue(text) and commit(text).
  getRemoteField: () => null,
  // The TV focus: `hasFocus` (a field holds the keyboard), the guide's saved focus and rows, the default item, and
  // the restore after a view switch.
  spatialNavigation: {
    hasFocus: () => false, restoreSurfaceFocus: () => false, isGuideRowFocused: () => false, focusGuideRow: () => false,
    setDefaultFocus: nothing, restoreFocusSoon: nothing,
  },
  ControllerSearchDialog: null,
  LiveGameSidebar: null,

  // Guide and channel organisation.
  getFailoverPrimary: unavailable('failover'),
  resolvePlaybackUrl: unavailable('stream resolver'),
  addRecentChannel: unavailable('recent channels'),
  getCurrentProgram: unavailable('guide programmes'),
  // Short guides of Stalker channels: (source, channels, categoryId, onProgress(done, total)) -> rows stored.
  syncStalkerShortEpg: unavailable('stalker short guide'),
  openChannelProbe: nothing,
  useEnabledSourceIds: () => null,
  // The category list the guide shows (with its virtual entries); empty until the guide's data layer provides it.
  useCategories: () => [],
  // Advanced search: ({ initialQuery, onSearch(query, choice), onClose }).
  AdvancedSearchDialog: null,
  WatchlistNotifications: null,

  // On-demand pages: Stremio watch store and account, Nuvio account, addon subtitles, badges, playlists.
  stremioWatch: unavailableAll('stremio watch store', [
    'recordEpisodeStart', 'recordMovieWatch', 'updateEpisodeProgress', 'updateMovieProgress',
  ]),
  getStremioAccount: () => null,
  pushNuvioProgress: unavailable('nuvio account'),
  fetchAddonSubtitles: unavailable('addon subtitles'),
  normalizeBadgeSources: null,
  compileBadgeRules: () => [],
  getPlaylistQueue: () => null,
  // The playback queue as its panel edits it (a hook answering the queue's state and operations, or null), the
  // watch progress of its items by id, and the persisted playlists store the queue plays.
  usePlaylistQueue: () => null,
  useQueueProgress: () => ({}),
  getPlaylistsStore: () => null,
  adjacentLocalEpisode: unavailable('local library'),

  // Scrobbling and now-playing extras.
  scrobbler: unavailableAll('scrobbling', [
    'startScrobble', 'updateScrobble', 'pauseScrobble', 'stopScrobble', 'updateActiveMediaIds',
  ]),
  lookupTmdbPoster: unavailable('tmdb'),
  lookupTmdbId: unavailable('tmdb'),
  // Discord presence: follows the Discord settings and the view (settings, activeView), and the now-playing record.
  useDiscordPresence: nothing,
  setDiscordNowPlaying: unavailable('discord presence'),

  // Title bar indicators and pickers: DVR status (polled at the given interval), downloads, layouts, cast.
  useRecordingStatus: () => ({ isRecording: false }),
  DownloadIndicator: null,
  LayoutPicker: null,
  CastButton: null,

  // Full-screen views and home-screen widgets; null shows the "not built yet" placeholder.
  views: {
    guide: null, movies: null, series: null, dvr: null, sports: null, calendar: null, stremio: null, nuvio: null,
    jellyfin: null,
  },
  SettingsPopup: null,
  widgets: null,
};

export function provideAppSeams(implementations) {
  for (const [name, value] of Object.entries(implementations)) {
    if (name === 'views') Object.assign(appSeams.views, value);
    else appSeams[name] = value;
  }
}
