// The playback and time-shift cache settings screens.
export { default as PlaybackSettings, PLAYBACK_SUB_TABS, RECOMMENDED_MPV_PARAMS } from './PlaybackSettings.jsx';
export { default as CacheTimeshiftSettings } from './CacheTimeshiftSettings.jsx';
export {
  PopoutAndExternalPlayerSettings, SkipIntroSettings, CatchupSettings, VodPlaybackSettings,
} from './MoreSettings.jsx';
export { TIMESHIFT_CACHE_PRESETS, estimateRewindMinutes } from './values.js';
