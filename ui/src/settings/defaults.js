// The settings object: every key the settings store holds, its default, and how
// it behaves. Each key is declared once here; the store, the load and the
// normalisation read these tables.

export { DEFAULT_CUSTOM_THEME } from '../theme/defaultCustomTheme.js';
import { DEFAULT_CUSTOM_THEME } from '../theme/defaultCustomTheme.js';
import { BUILT_IN_KEYS } from './builtInKeys.js';

export const DEFAULT_SUBTITLE_SETTINGS = Object.freeze({
  subsourceApiKey: '',
  openSubtitlesToken: '',
  openSubtitlesUsername: '',
  openSubtitlesPassword: '',
  preferredProvider: 'subsource',
  defaultLanguage: 'en',
  defaultAudioLanguage: 'default',
  defaultSize: 35,
  subColor: '#FFFFFF',
  subBackgroundColor: '#000000',
  subBackgroundEnabled: false,
  subBackgroundOpacity: 80,
  subOutlineColor: '#000000',
  subDelay: 0,
  subVerticalOffset: 90,
  subAssOverride: 'yes',
  subAlign: 'center',
  audioDevice: 'auto',
  audioNormalize: false,
  audioProfile: 'off',
  audioDownmixStereo: false,
  audioMaxVolume: 100,
});

export const DEFAULT_CONTROLLER_MAPPINGS = Object.freeze({
  south: 'select',
  east: 'back',
  north: 'search',
  west: 'subtitles',
  dpad_up: 'nav_up',
  left_stick_up: 'nav_up',
  dpad_down: 'nav_down',
  left_stick_down: 'nav_down',
  dpad_left: 'nav_left',
  left_stick_left: 'nav_left',
  dpad_right: 'nav_right',
  left_stick_right: 'nav_right',
  left_bumper: 'prev_channel',
  right_bumper: 'next_channel',
  left_trigger: 'seek_backward',
  right_trigger: 'seek_forward',
  left_stick_click: 'toggle_fullscreen',
  right_stick_click: 'toggle_mute',
  start: 'play_pause',
  select: 'toggle_livetv',
  guide: 'toggle_livetv',
});

export const DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS = Object.freeze({
  ArrowUp: 'dpad_up',
  ArrowDown: 'dpad_down',
  ArrowLeft: 'dpad_left',
  ArrowRight: 'dpad_right',
  Enter: 'south',
  Escape: 'east',
});

export const DEFAULT_CONTROLLER_CHORDS = Object.freeze({
  'left_bumper+west': 'toggle_overlay',
  'right_bumper+west': 'toggle_transparent_overlay',
  'left_bumper+east': 'open_movies',
  'left_bumper+north': 'open_series',
  'right_bumper+east': 'open_sports',
  'left_trigger+north': 'open_settings',
  'left_trigger+east': 'toggle_live_game_sidebar',
  'right_trigger+south': 'search',
});

const button = (action, customLabel) => ({ enabled: true, action, customLabel });

export const DEFAULT_PHONE_REMOTE_CONFIG = Object.freeze({
  skin: 'modern',
  enabledTabs: ['remote', 'guide', 'sports', 'multiview'],
  cornerButtons: {
    topLeft: button('open_sections', 'Open'),
    topRight: button('toggle_fullscreen', 'Screen'),
    bottomLeft: button('seek_backward', '10s'),
    bottomRight: button('seek_forward', '10s'),
  },
  centerButtons: {
    top: button('back', 'Back'),
    bottom: button('play_pause', 'Play / Pause'),
    size: 'normal',
  },
  quickActions: [],
  layout: {
    showNowPlaying: true,
    showSearch: true,
    showVolumeRocker: true,
    showChannelRocker: true,
    showCenterStack: true,
    showQuickActions: true,
    buttonSize: 'normal',
    defaultTab: 'remote',
  },
});

export const DEFAULT_STREAMING_SERVICES = Object.freeze(
  ['netflix', 'disney', 'hulu', 'prime', 'apple', 'max', 'paramount', 'peacock'],
);

export const TIMESHIFT_DEFAULT_BYTES = 268435456;

// Flags in each entry: M = the value before the load comes from the mirror,
// D = its setter writes through the debounce.
const KEYS = {
  // Start-up, window and system
  rememberLastChannels: [false],
  reopenLastOnStartup: [false],
  savedLayoutState: [null],
  allowLanSources: [false, 'M'],
  externalPlayerPath: ['', 'D'],
  externalPlayerArgs: ['', 'D'],
  externalPlayerReuse: [false],
  layoutSettingsLoaded: [false],
  language: ['en'],
  startupView: ['none'],
  hardwareAcceleration: [true],
  collapseSourceCategoriesOnStartup: [true],

  // One-time migration markers
  v3DefaultMigrated: [false, 'M'],
  volumePercentDefaultMigrated: [false, 'M'],
  subAssOverrideDefaultMigrated: [false, 'M'],
  epgLazyLoadingDefaultMigrated: [false, 'M'],
  collapseSourceCategoriesOnStartupDefaultMigrated: [false, 'M'],

  // Interface and appearance
  savedCustomThemes: [[]],
  appCustomFontBase64: [''],
  appCustomFontFormat: [''],
  appCustomFontName: [''],
  oledBlack: [false, 'M'],
  disableThemeBackdropBlur: [false],
  reduceEffectsWhileScrolling: [false],
  flatChrome: [false],
  enableCustomScrollbarWidth: [false],
  overlayOnClickOnly: [false],
  shortcuts: [{}],
  navHiddenTabs: [[]],
  epgHiddenButtons: [[]],
  theme: ['dark-cyan'],
  customThemeConfig: [DEFAULT_CUSTOM_THEME],
  appFontFamily: ['inter'],
  modernUiEnabled: ['v3', 'M'],
  uiScale: [100, 'MD'],
  customScrollbarWidth: [12, 'D'],
  playerControlDesign: ['clean'],
  showVolumePercent: [true, 'M'],
  overlayAutohideTimer: [3, 'D'],
  widgetScale: [1, 'D'],
  widgetBgOpacity: [0.55, 'D'],
  sportsScale: [1, 'D'],
  sportsBgOpacity: [0.7, 'D'],

  // Live TV, guide, sidebar and logos
  transparentGuideHideHeader: [false, 'M'],
  transparentGuideOnZap: [false],
  categorySidebarAutohide: [false, 'M'],
  categoriesHidden: [false],
  categoriesHiddenTransparent: [false],
  includeAllChannelsToPlaylist: [false],
  channelInfoOverlayEnabled: [false],
  channelInfoOverlayHideDescription: [false],
  channelInfoOverlayHideMetaBadge: [false],
  channelInfoOverlayHideLogo: [false],
  channelInfoOverlayHideTimer: [false],
  disableEpgTransitions: [false],
  epgReduceGpuLayers: [false],
  epgDisableChannelFade: [false],
  epgPreferEpgLogos: [false],
  epgAutomatchCleanNames: [false, 'M'],
  epgAutomatchStripTags: [[], 'MD'],
  epgCatchupFilterEnabled: [false, 'M'],
  epgMetadataBadgeFhdLabels: [false, 'M'],
  epgMetadataBadgeBitrate: [false, 'M'],
  epgMetadataBadgeAudioBitrate: [false, 'M'],
  epgMetadataBadgeBitrateOverlay: [false, 'M'],
  epgMetadataBadgeAudioBitrateOverlay: [false, 'M'],
  epgMetadataBadgeBitrateSearch: [false, 'M'],
  epgMetadataBadgeAudioBitrateSearch: [false, 'M'],
  epgMetadataBadgeBitrateFailover: [false, 'M'],
  epgMetadataBadgeAudioBitrateFailover: [false, 'M'],
  epgMetadataBadgeBitrateSports: [false, 'M'],
  epgMetadataBadgeAudioBitrateSports: [false, 'M'],
  logoSmartTrim: [false, 'M'],
  sourceLogoDisplayOverrides: [{}, 'M'],
  sourceLogoBackgroundOverrides: [{}, 'M'],
  logoCacheEnabled: [false, 'M'],
  alwaysSortFavoritesAlphabetically: [false],
  globalEpgLinks: [[]],
  epgDarkenCurrent: [false],
  epgHighlightBorderCurrent: [false],
  epgBoldChannelNames: [false],
  epgBoldTopCategories: [false],
  epgBoldSourceCategories: [false],
  sourceFontSize: [12, 'D'],
  channelFontSize: [12, 'MD'],
  categoryFontSize: [13, 'MD'],
  epgTitleFontSize: [32, 'MD'],
  epgBodyFontSize: [16, 'MD'],
  epgProgramFontSize: [14, 'MD'],
  transparentGuideHeight: [40, 'M'],
  transparentGuideOverlayOpacity: [55, 'M'],
  transparentGuideSidebarOpacity: [55, 'M'],
  categorySortOrder: ['default'],
  channelInfoOverlayFontSize: [16, 'D'],
  channelInfoOverlayLogoSize: [42, 'D'],
  channelInfoOverlayBoxWidth: [350, 'D'],
  channelInfoOverlayOpacity: [70, 'D'],
  channelInfoOverlayPosition: ['left'],
  channelInfoOverlayLogoShape: ['square'],
  epgLazyLoadingEnabled: [true],
  epgLogoDisplay: ['square'],
  epgAutomatchEnabledOnly: [true, 'M'],
  channelLogoSize: [42, 'MD'],
  channelLogoRoundEdges: [true, 'M'],
  channelLogoPadding: ['padded', 'M'],
  logoLightBackgroundDetection: [true, 'M'],
  logoDefaultBackground: ['auto', 'M'],
  epgMetadataBadgeResolution: [true, 'M'],
  epgMetadataBadgeFps: [true, 'M'],
  epgMetadataBadgeFpsSuffix: [true, 'M'],
  epgResolutionFilterEnabled: [true, 'M'],
  epgMetadataBadgeSound: [true, 'M'],
  logoCacheMaxMb: [250, 'M'],
  logoCacheTtlDays: [30, 'M'],
  showAllChannels: [true],
  showFavorites: [true],
  showWatchlist: [true],
  showRecentlyViewed: [true],
  favoritesMode: ['global'],
  defaultCategory: ['__last__', 'MD'],

  // Search and channel organisation
  includeSourceInSearch: [false],
  includeSourceInVodSearch: [false],
  advancedSearchSourceIds: [[]],
  advancedSearchCategoryIds: [[]],
  useAdvancedSearchForRegular: [false],
  searchCustomPlaylists: [false],
  failoverGroupShowSource: [false],
  failoverAlwaysPlayPrimary: [false],
  failoverKeepView: [false],
  maxSearchResults: [1000],
  searchResultsOrder: ['default'],
  advancedSearchScope: ['both'],
  showFailoverLiveTvWidget: [true],
  showFailoverMediaBarWidget: [true],

  // Playback, pop-out player and cast
  liveBufferOffset: [0, 'D'],
  popoutAlwaysOnTop: [false],
  popoutMpvParamsEnabled: [false],
  popoutMpvParams: ['', 'D'],
  hdrTonemapToSdr: [false, 'M'],
  showHdrQuickToggle: [false, 'M'],
  catchupStartPadding: [0, 'D'],
  catchupEndPadding: [0, 'D'],
  catchupContinuePlaying: [false],
  useEventBasedReconnect: [false, 'D'],
  showLoadingScreen: [false, 'D'],
  channelAudioDelays: [{}],
  castEnabled: [false],
  // Only the in-process engine can draw video beneath the page in one X11
  // window; the sidecar engine's video always covers the page.
  playerEngine: ['libmpv', 'M'],
  mpvQuality: ['balanced', 'M'],
  timeshiftEnabled: [true, 'D'],
  timeshiftCacheBytes: [TIMESHIFT_DEFAULT_BYTES, 'M'],
  popoutStopMain: [true],
  popoutHwdecEnabled: [true],
  castRewriteTs: [true],
  streamMaxRetries: [20, 'D'],
  streamWatchdogSeconds: [10, 'D'],
  stallDetectionEnabled: [true, 'D'],
  skipIntroAutoSkip: [false],
  skipIntroTimerSeconds: [10, 'D'],

  // On-demand, metadata and addons
  vodShowSourceBadge: [false],
  blurUnwatchedEpisodes: [false],
  useScrollwheelSeek: [false],
  useScrollwheelSeekInvert: [false],
  tmdbApiKey: [''],
  posterDbApiKey: [''],
  rpdbBackdropsEnabled: [false],
  movieGenresEnabled: [[]],
  seriesGenresEnabled: [[]],
  vodAutoPlayNextEpisode: [true],
  streamingCatalogsEnabled: [true],
  streamingNuvioCatalogsEnabled: [true],
  enabledStreamingServices: [DEFAULT_STREAMING_SERVICES],
  trailerSource: ['source'],
  trailerPlayerMode: ['embedded'],
  tmdbLanguage: ['en-US', 'M'],
  stremioBadgeSize: [100, 'MD'],
  nuvioBadgeSize: [100, 'MD'],

  // Sources
  hideDisabledSources: [false],
  stalkerServerSearchEnabled: [false],
  globalLiveTvUserAgent: [''],
  stalkerVodPageConcurrency: [4],
  stalkerCategoryCacheMinutes: [5],
  vodRefreshHours: [24],
  epgRefreshHours: [6],
  // How many sources sync at once; 0 syncs them all together.
  epgSyncConcurrency: [0],

  // Diagnostics
  logRetentionDays: [7],

  // Updates: the key releases must be signed with; null is the build's own.
  // Only the settings file names another, no screen writes it.
  updatePublicKey: [null],

  // Subtitles and audio
  subtitleSettings: [DEFAULT_SUBTITLE_SETTINGS, 'D'],
  // The build's key unless the settings file names another.
  openSubtitlesConsumerKey: [BUILT_IN_KEYS.openSubtitlesConsumerKey],

  // Scrobbling accounts
  traktEnabled: [false],
  traktAccessToken: [null],
  traktRefreshToken: [null],
  traktTokenExpiresAt: [null],
  traktScrobbleEnabled: [false],
  traktSyncEnabled: [false],
  traktCatalogsEnabled: [{}],
  traktCatalogOrder: [[]],
  traktCatalogsBeforeAddon: [false],
  traktEnabledLists: [[]],
  traktNuvioCatalogsEnabled: [{}],
  traktNuvioCatalogOrder: [[]],
  traktNuvioCatalogsBeforeAddon: [false],
  traktNuvioEnabledLists: [[]],
  simklEnabled: [false],
  simklAccessToken: [null],
  simklScrobbleEnabled: [false],
  // The services' application credentials: the build's, unless the settings file names others.
  traktClientId: [BUILT_IN_KEYS.traktClientId],
  traktClientSecret: [BUILT_IN_KEYS.traktClientSecret],
  simklClientId: [BUILT_IN_KEYS.simklClientId],

  // Jellyfin
  jellyfinEnabled: [false],
  jellyfinServerUrl: [''],
  jellyfinTraktScrobbleEnabled: [false],
  jellyfinSimklScrobbleEnabled: [false],
  jellyfinDebugLoggingEnabled: [false],

  // TV calendar
  tvCalendarAutoSync: [true],

  // On-demand sidebar
  showVodAll: [true],
  showVodFavorites: [true],
  showVodPlaylists: [true],
  showVodLocal: [true],
  showVodRecent: [true],

  // Automatic backups
  autoBackupEnabled: [true],
  autoBackupIntervalHours: [24],
  autoBackupMaxBackups: [5],
  autoBackupDirectory: [''],

  // Controllers and phone remote
  controllerEnabled: [false, 'M'],
  controllerBackgroundListening: [false, 'M'],
  keyboardControllerEnabled: [false, 'M'],
  customGamepadProfiles: [{}, 'M'],
  remoteControlEnabled: [false, 'M'],
  controllerDeadzone: [0.45, 'MD'],
  controllerRepeatDelayMs: [350, 'MD'],
  controllerRepeatIntervalMs: [220, 'MD'],
  controllerVisualizerLayout: ['xbox', 'M'],
  remoteControlPort: [11470, 'M'],
  controllerMappings: [DEFAULT_CONTROLLER_MAPPINGS, 'M'],
  keyboardControllerMappings: [DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS, 'M'],
  controllerChords: [DEFAULT_CONTROLLER_CHORDS, 'M'],
  phoneRemoteConfig: [DEFAULT_PHONE_REMOTE_CONFIG, 'M'],

  // Discord presence
  discordRichPresence: [false],
  discordHideTitle: [false],
  discordShowWhenPaused: [true],
  discordShowWhenBrowsing: [true],
  discordShowPoster: [true],
  discordShowTimestamp: [true],
  // The build's application id unless the settings file names another.
  discordApplicationId: [BUILT_IN_KEYS.discordApplicationId],

  // Downloads
  downloadsPath: [''],
  separateDownloadFolders: [true],
};

/** A fresh copy of a default (lists and objects are never shared with the store). */
export function copyOf(value) {
  return value === null || typeof value !== 'object' ? value : structuredClone(value);
}

export const SETTING_KEYS = Object.keys(KEYS);
export const SETTINGS_DEFAULTS = Object.fromEntries(SETTING_KEYS.map((key) => [key, KEYS[key][0]]));
export const defaultOf = (key) => copyOf(SETTINGS_DEFAULTS[key]);

const flagged = (letter) => new Set(SETTING_KEYS.filter((key) => (KEYS[key][1] ?? '').includes(letter)));
export const MIRROR_FIRST_KEYS = flagged('M');
export const DEBOUNCED_KEYS = flagged('D');

/** Held at run time only, never written. */
export const RUNTIME_KEYS = new Set(['layoutSettingsLoaded']);

// Values before the load that differ from what the load falls back to.
export const PRELOAD_DEFAULTS = { channelInfoOverlayBoxWidth: 380, channelInfoOverlayOpacity: 55 };

// Mirror-first keys whose mirrored false or empty text also counts as "not there".
export const MIRROR_TRUTHY_KEYS = new Set([
  'playerEngine', 'mpvQuality', 'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat', 'appCustomFontName',
]);

export const APPEARANCE_MIRROR_KEYS = [
  'customThemeConfig', 'savedCustomThemes', 'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat',
  'appCustomFontName',
];

// Keys written only by the settings panel, the multiview layout saving and the load.
export const KEYS_WITHOUT_SETTER = new Set([
  'rememberLastChannels', 'reopenLastOnStartup', 'savedLayoutState', 'includeSourceInSearch',
  'includeSourceInVodSearch', 'maxSearchResults', 'searchResultsOrder', 'epgDarkenCurrent',
  'epgHighlightBorderCurrent', 'epgBoldChannelNames', 'epgBoldTopCategories', 'epgBoldSourceCategories',
  'layoutSettingsLoaded', 'v3DefaultMigrated', 'volumePercentDefaultMigrated', 'subAssOverrideDefaultMigrated',
  'epgLazyLoadingDefaultMigrated', 'collapseSourceCategoriesOnStartupDefaultMigrated',
  'traktClientId', 'traktClientSecret', 'simklClientId', 'updatePublicKey',
]);

export const setterName = (key) => `set${key.charAt(0).toUpperCase()}${key.slice(1)}`;
