// What each changed setting does when a tab screen reports it: the panel's
// copy is updated first (the settings store, the app root's own settings or the
// panel's stored-only values), then the row of the table below runs.
import { SETTING_KEYS, setterName } from '../../settings/defaults.js';
import {
  clampMaxSearchResults, clampTransparentGuideHeight, clampTransparentGuideOpacity,
} from '../../settings/normalize.js';
import { mergeIntoMirror } from '../../platform/mirror.js';
import { APP_ROOT_SETTING_DEFAULTS } from '../appRootSettings.js';
import { GENERAL_OPTION_KEYS, OVERLAY_KEYS, normalizeDesign } from '../../settings/generalOptions.js';
import { SETTINGS_COMMANDS } from '../../settings/commands.js';

const STORE_KEYS = new Set(SETTING_KEYS);

const EPG_CLASSES = {
  epgDarkenCurrent: 'epg-darken-current',
  epgHighlightBorderCurrent: 'epg-highlight-border-current',
  epgBoldChannelNames: 'epg-bold-channel-names',
  epgBoldTopCategories: 'epg-bold-top-categories',
  epgBoldSourceCategories: 'epg-bold-source-categories',
};

const EPG_BADGE_KEYS = [
  ...SETTING_KEYS.filter((key) => key.startsWith('epgMetadataBadge')), 'epgResolutionFilterEnabled',
];

// The rows: each names its keys and the steps after the copy is updated.
// Steps: write (awaited), debounced, quietWrite (not awaited), parent, store (the
// key's own setter), or a function (key, value, deps).
const ROWS = [
  [['mpvParams', 'mpvHwdecEnabled'], ['write']],
  [['castRewriteTs', 'castEnabled'], ['write', 'parent']],
  [['streamWatchdogSeconds', 'streamMaxRetries', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'],
    [(key, value, d) => d.settings.getState().setRetrySettings({ [key]: value })]],
  [['catchupStartPadding', 'catchupEndPadding', 'catchupContinuePlaying'], ['store']],
  [['vodAutoPlayNextEpisode', 'vodShowSourceBadge', 'blurUnwatchedEpisodes', 'useScrollwheelSeek', 'useScrollwheelSeekInvert'],
    ['write', (key, value, d) => d.announce('kemra:vod-settings-changed', { [key]: value }), 'parent']],
  [['failoverGroupShowSource'], ['write', (key, value, d) => d.announce('kemra:livetv-settings-changed', { [key]: value }), 'parent']],
  [['stremioStreamPickerMode', 'showStremioStreamBadges', 'badgeSources', 'showFileSizeBadges', 'streamBadgePlacement',
    'stremioCacheFetchResults', 'stremioCacheFetchTimeout', 'showNuvioStreamBadges', 'nuvioBadgeSources',
    'nuvioShowFileSizeBadges', 'nuvioStreamBadgePlacement', 'showNuvioHoverDetails', 'nuvioCacheFetchResults',
    'nuvioCacheFetchTimeout'], ['parent', 'write']],
  [['showHoverDetails'], [(key, value, d) => {
    const root = d.document?.documentElement;
    if (!root) return;
    if (value === false) root.setAttribute('data-hover-details-disabled', 'true');
    else root.removeAttribute('data-hover-details-disabled');
  }, 'parent', 'write']],
  [['stremioBadgeSize', 'nuvioBadgeSize', 'transparentGuideOnZap'], ['store']],
  [['nuvioAutoPlayMode', 'nuvioAutoPlayTimeout', 'nuvioAutoPlaySourceScope', 'nuvioAutoPlayAllowedAddons',
    'nuvioAutoPlayAllowedPlugins', 'nuvioAutoPlayRegex'], ['write']],
  [['timeshiftEnabled', 'timeshiftCacheBytes', 'liveBufferOffset'],
    [(key, value, d) => d.settings.getState().setTimeshiftSettings({ [key]: value })]],
  [['showAllChannels', 'showFavorites', 'favoritesMode', 'alwaysSortFavoritesAlphabetically', 'showWatchlist',
    'showRecentlyViewed'], [(key, value, d) => d.settings.getState().setCategorySettings({ [key]: value })]],
  [['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'],
    [(key, value, d) => d.settings.getState().setVodNavigationSettings({ [key]: value })]],
  [Object.keys(EPG_CLASSES), [(key, value, d) => d.document?.documentElement.classList.toggle(EPG_CLASSES[key], Boolean(value)), 'write']],
  [EPG_BADGE_KEYS, ['parent', 'write']],
  [['epgView', 'epgThreeColumn', 'epgVisibleHours', 'epgClockFormat', 'epgShowDate', 'includeAllChannelsToPlaylist'],
    [(key, value, d) => d.ui.getState()[setterName(key)]?.(value), 'write']],
  [['epgTitleFontSize', 'epgBodyFontSize', 'epgProgramFontSize', 'channelFontSize', 'categoryFontSize', 'sourceFontSize',
    'allowLanSources', 'widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity', 'transparentGuideHideHeader'],
  ['store']],
  [['channelInfoOverlayEnabled', 'channelInfoOverlayHideDescription', 'channelInfoOverlayHideMetaBadge',
    'channelInfoOverlayHideLogo', 'channelInfoOverlayHideTimer', 'channelInfoOverlayPosition',
    'channelInfoOverlayLogoShape'], ['parent', 'write']],
  [['channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize', 'channelInfoOverlayBoxWidth', 'channelInfoOverlayOpacity'],
    ['parent', 'debounced']],
  [['popoutStopMain', 'popoutHwdecEnabled', 'popoutMpvParamsEnabled', 'externalPlayerReuse'], ['write']],
  [['popoutAlwaysOnTop'], ['write', async (key, value, d) => {
    try {
      if (await d.invoke(SETTINGS_COMMANDS.popoutIsRunning)) await d.invoke(SETTINGS_COMMANDS.popoutSetAlwaysOnTop, { onTop: Boolean(value) });
    } catch {
      // the pop-out picks the setting up when it opens next
    }
  }]],
  [['popoutMpvParams', 'externalPlayerPath'], ['debounced']],
  [['skipIntroTimerSeconds'], ['debounced', (key, value, d) => d.announce('kemra:skip-intro-settings-changed', { [key]: value })]],
  [['skipIntroAutoSkip'], ['write', (key, value, d) => d.announce('kemra:skip-intro-settings-changed', { [key]: value })]],
  [['shortcuts'], ['parent', 'write']],
  [['rememberLastChannels'], [(key, value, d) => {
    const partial = { rememberLastChannels: value };
    if (!value) {
      partial.reopenLastOnStartup = false;
      d.setCopy('reopenLastOnStartup', false);
    }
    return d.write(partial);
  }]],
  [['navHiddenTabs', 'epgHiddenButtons'], [(key, value, d) => d.ui.setState({ [key]: value }), 'write']],
  [['reopenLastOnStartup', 'startupView', 'includeSourceInSearch', 'includeSourceInVodSearch', 'searchResultsOrder',
    'categorySortOrder'], ['write']],
  [['discordRichPresence', 'discordHideTitle', 'discordShowWhenPaused', 'discordShowWhenBrowsing', 'discordShowPoster',
    'discordShowTimestamp'], ['parent', 'quietWrite']],
  [['logRetentionDays'], ['quietWrite']],
  [['debugLoggingEnabled', 'socks5ProxyEnabled', 'socks5ProxyServer', 'socks5ProxyUsername', 'socks5ProxyPassword',
    'socks5ProxyProfiles', 'socks5ProxyActiveProfileId', 'channelSortOrder'], []],
];

// Values brought into range before anything else sees them.
const CLAMPS = {
  transparentGuideHeight: clampTransparentGuideHeight,
  transparentGuideOverlayOpacity: clampTransparentGuideOpacity,
  transparentGuideSidebarOpacity: clampTransparentGuideOpacity,
  maxSearchResults: clampMaxSearchResults,
};
ROWS.push([['transparentGuideHeight', 'transparentGuideOverlayOpacity', 'transparentGuideSidebarOpacity'], ['store']]);
ROWS.push([['maxSearchResults'], ['write']]);

const TABLE = new Map();
for (const [keys, steps] of ROWS) for (const key of keys) TABLE.set(key, steps);

/** Every key the panel knows how to handle. */
export const HANDLED_KEYS = Object.freeze([...TABLE.keys()]);

/**
 * The change handler the panel hands to its screens. `deps`: the settings
 * store, the UI store and the app root's settings store (zustand stores),
 * `storage` (window.storage), `invoke`, `setStoredOnly(key, value)` for keys
 * the panel keeps itself, and `document`.
 */
export function createChangeHandler(deps) {
  const d = {
    document: globalThis.document,
    announce: (name, detail) => globalThis.window?.dispatchEvent(new CustomEvent(name, { detail })),
    ...deps,
  };
  d.write = async (partial) => {
    try {
      return await d.storage()?.updateSettings(partial);
    } catch (error) {
      // Callers that must know (a restart after the write) read the failure.
      return { success: false, error: String(error?.message ?? error) };
    }
  };
  d.setCopy = (key, value) => {
    if (STORE_KEYS.has(key)) d.settings.setState({ [key]: value });
    else if (key in APP_ROOT_SETTING_DEFAULTS) d.rootSettings.setState({ [key]: value });
    else d.setStoredOnly?.(key, value);
  };

  const runStep = async (step, key, value) => {
    if (typeof step === 'function') return step(key, value, d);
    switch (step) {
      case 'write': return d.write({ [key]: value });
      case 'quietWrite': d.write({ [key]: value }); return undefined;
      case 'debounced':
        try {
          d.storage()?.debouncedUpdateSettings({ [key]: value });
        } catch {
          // a failed write keeps the value in memory
        }
        return undefined;
      // The app root draws from the stores: its copy already follows the panel's.
      case 'parent': return undefined;
      case 'store': return d.settings.getState()[setterName(key)]?.(value);
      default: return undefined;
    }
  };

  return async function handleChange(key, rawValue) {
    const steps = TABLE.get(key);
    if (!steps) return;
    const value = CLAMPS[key] ? CLAMPS[key](rawValue) : rawValue;
    d.setCopy(key, value);
    // The answer is the last step's: for a written key, the write's outcome.
    let outcome;
    for (const step of steps) outcome = await runStep(step, key, value);
    return outcome;
  };
}

/**
 * The UI tab's general options: the whole set with the changed value in it is
 * laid over the copies and written in one go.
 */
export function createGeneralOptionsHandler(deps) {
  const d = { mirror: mergeIntoMirror, ...deps };
  return async function handleGeneralOptions(options) {
    const set = {};
    for (const key of GENERAL_OPTION_KEYS) if (options && Object.hasOwn(options, key)) set[key] = options[key];
    if (Object.hasOwn(set, 'modernUiEnabled')) set.modernUiEnabled = normalizeDesign(set.modernUiEnabled);
    const toStore = {};
    const storedOnly = {};
    for (const [key, value] of Object.entries(set)) {
      if (STORE_KEYS.has(key)) toStore[key] = value;
      else storedOnly[key] = value;
    }
    d.settings.setState(toStore);
    for (const [key, value] of Object.entries(storedOnly)) d.setStoredOnly?.(key, value);
    try {
      await d.storage()?.updateSettings(set);
    } catch {
      // the copies keep the new values
    }
    d.mirror(set);
  };
}

export { OVERLAY_KEYS };
