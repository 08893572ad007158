import { invoke } from '../shell/core.js';
import { getCurrentWindow } from '../shell/window.js';
import i18n from '../i18n/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { guessCastMimeType, looksLikeTsStream, rewriteTsToM3u8 } from './castMedia.js';
import { debouncedUpdateSettings, readCurrentSettings, readStoredSetting } from './settingsFile.js';
import {
  audioProperties, buildAudioFilterString, colourText, hdrProperties, resolveSubAssOverride, subtitleAlignX,
  subtitleSizeProperties, subtitleStyleProperties,
} from './subtitleStyle.js';
import { setUserSubtitleChoice } from './subtitleChoice.js';
import { initWindowSync, syncWindow } from './windowSync.js';
import { ASPECT_PRESETS } from './aspect.js';

export const REDIRECT_CONTROLS_TO_CAST = true;
export const VOLUME_STORAGE_KEY = 'kemra_volume';
const CAST_LOAD_POLL_MS = 50;
const DEFAULT_CAST_METADATA = { title: 'Kemra Stream', subtitle: '' };

const state = {
  casting: false,
  castMetadata: { ...DEFAULT_CAST_METADATA },
  castGeneration: 0,
  castLoadInProgress: false,
  subtitleTrackId: null,
  maximizedBeforeFullscreen: false,
};

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const ignoreErrors = async (call, fallback = undefined) => {
  try {
    return await call();
  } catch {
    return fallback;
  }
};
const mainWindow = () => getCurrentWindow();

// The text a failed player call answers: the command's own error text, else
// the translation of what was thrown, else a general message.
function failureText(error, fallbackKey) {
  if (typeof error === 'string' && error !== '') return error;
  return mapBackendError(error?.message ?? '') || i18n.t(fallbackKey);
}

// Transport controls go to the Cast device while casting and fall back to the
// local player when the device refuses.
async function castOr(castCommand, castArgs, playerCommand, playerArgs = {}) {
  if (state.casting && REDIRECT_CONTROLS_TO_CAST) {
    try {
      return await invoke(castCommand, castArgs);
    } catch {
      // fall back to the local player
    }
  }
  return invoke(playerCommand, playerArgs);
}

const setPlayerProperty = (name, value) => invoke('mpv_set_property', { name, value });

async function setPropertiesIgnoringErrors(pairs) {
  for (const [name, value] of pairs) await ignoreErrors(() => setPlayerProperty(name, value));
}

async function currentSubtitleSettings() {
  const settings = await ignoreErrors(readCurrentSettings, {});
  const subtitles = settings?.subtitleSettings;
  return subtitles && typeof subtitles === 'object' ? subtitles : {};
}

export function readStoredVolume() {
  let text = null;
  try {
    text = globalThis.localStorage?.getItem(VOLUME_STORAGE_KEY);
  } catch {
    return null;
  }
  if (typeof text !== 'string' || !/^\d{1,3}$/.test(text)) return null;
  const volume = Number(text);
  return volume <= 100 ? volume : null;
}

function rememberVolume(volume) {
  const level = Number(volume);
  if (!Number.isFinite(level)) return;
  try {
    globalThis.localStorage?.setItem(VOLUME_STORAGE_KEY, String(Math.round(Math.min(100, Math.max(0, level)))));
  } catch {
    // the volume is also kept in the settings
  }
  // A dragged volume slider sends many changes; the file gets one write per pause.
  try {
    debouncedUpdateSettings({ savedVolume: level });
  } catch {
    // errors ignored
  }
}

async function castRewriteEnabled() {
  try {
    return (await readStoredSetting('castRewriteTs')) !== false;
  } catch {
    return false;
  }
}

async function castLoad(url, userAgent) {
  if (!/^https?:\/\//i.test(url)) {
    return { success: false, error: 'Local files cannot be cast. Only remote streams are supported.' };
  }
  const rewrite = (await castRewriteEnabled()) || looksLikeTsStream(url);
  const target = rewrite ? rewriteTsToM3u8(url) : url;

  state.castGeneration += 1;
  const generation = state.castGeneration;
  while (state.castLoadInProgress) await sleep(CAST_LOAD_POLL_MS);
  // A newer load started while this one waited: it alone touches the device.
  if (generation !== state.castGeneration) return { success: true };

  state.castLoadInProgress = true;
  try {
    try {
      await invoke('cast_stop');
    } catch {
      await ignoreErrors(() => invoke('cast_pause'));
    }
    let resolved = target;
    try {
      const answer = await invoke('cast_resolve_url', { url: target, userAgent });
      if (typeof answer === 'string' && answer !== '') resolved = rewrite ? rewriteTsToM3u8(answer) : answer;
    } catch {
      // the unresolved address may still play
    }
    await invoke('cast_load_media', {
      url: resolved,
      title: state.castMetadata.title,
      subtitle: state.castMetadata.subtitle,
      mimeType: guessCastMimeType(resolved, target),
    });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, 'player:failedToCastMedia') };
  } finally {
    state.castLoadInProgress = false;
  }
}

async function load(url, userAgent) {
  if (state.casting) return castLoad(url, userAgent);
  state.subtitleTrackId = null;
  try {
    await invoke('mpv_load', { url });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, 'player:unknownError') };
  }
}

async function init(cacheEnabled, backBytes) {
  const args = [];
  if (cacheEnabled && Number(backBytes) > 0) args.push('--cache=yes', `--demuxer-max-back-bytes=${backBytes}`);
  const volume = readStoredVolume();
  if (volume !== null) args.push(`--volume=${volume}`);
  const result = await invoke('init_mpv', { args });
  initWindowSync();
  return result;
}

async function enterFullscreen() {
  const win = mainWindow();
  state.maximizedBeforeFullscreen = await ignoreErrors(() => win.isMaximized(), false);
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized: false });
  } catch {
    await ignoreErrors(() => win.setFullscreen(true));
  }
}

async function leaveFullscreen(restoreMaximized) {
  const win = mainWindow();
  state.maximizedBeforeFullscreen = false;
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized: restoreMaximized });
  } catch {
    await ignoreErrors(() => win.setFullscreen(false));
    if (restoreMaximized) await ignoreErrors(() => win.maximize());
  }
}

const isFullscreen = () => ignoreErrors(() => mainWindow().isFullscreen(), false);
const isMaximized = () => ignoreErrors(() => mainWindow().isMaximized(), false);

async function toggleFullscreen() {
  if (await isFullscreen()) await leaveFullscreen(state.maximizedBeforeFullscreen);
  else await enterFullscreen();
}

async function setFullscreen(on, options = {}) {
  const wanted = Boolean(on);
  if ((await isFullscreen()) === wanted) return;
  if (wanted) {
    await enterFullscreen();
    return;
  }
  const restore = options.restoreMaximized ?? state.maximizedBeforeFullscreen;
  await leaveFullscreen(restore);
  if (!restore) {
    await sleep(50);
    if (await isMaximized()) await ignoreErrors(() => mainWindow().unmaximize());
  }
}

async function setSubtitleTrack(id, options = {}) {
  state.subtitleTrackId = id;
  if (options?.userInitiated === true) setUserSubtitleChoice({ id });
  await invoke('mpv_set_subtitle', { id });
  if (Number(id) > 0) await setPropertiesIgnoringErrors(subtitleStyleProperties(await currentSubtitleSettings()));
  else await ignoreErrors(() => setPlayerProperty('sub-visibility', false));
}

async function setSubtitleSize(size) {
  const { subAssOverride } = await currentSubtitleSettings();
  await setPropertiesIgnoringErrors(subtitleSizeProperties(size, subAssOverride));
}

async function withCurrentOverride(name, value) {
  const { subAssOverride } = await currentSubtitleSettings();
  await ignoreErrors(() => setPlayerProperty('sub-ass-override', resolveSubAssOverride(subAssOverride)));
  return setPlayerProperty(name, value);
}

const noop = async () => {};

/** The page's player: the main player, the pop-out player, casting and the window's full screen. */
export const Bridge = {
  isDesktopShell: true,

  setIsCasting(on) { state.casting = Boolean(on); },
  getIsCasting: () => state.casting,
  setCastMetadata(title, subtitle) {
    state.castMetadata = { title: title ?? DEFAULT_CAST_METADATA.title, subtitle: subtitle ?? '' };
  },
  getCastMetadata: () => ({ ...state.castMetadata }),

  init,
  initMpv: init,
  load,
  loadVideo: load,
  play: () => castOr('cast_play', {}, 'mpv_play'),
  pause: () => castOr('cast_pause', {}, 'mpv_pause'),
  resume: () => castOr('cast_play', {}, 'mpv_resume'),
  stop() {
    state.subtitleTrackId = null;
    return castOr('cast_pause', {}, 'mpv_stop');
  },
  stopLocalVideo: () => invoke('mpv_stop'),
  seek(seconds) {
    const value = Number.parseFloat(seconds);
    return castOr('cast_seek', { seconds: value }, 'mpv_seek', { seconds: value });
  },
  setVolume(volume) {
    rememberVolume(volume);
    return castOr('cast_set_volume', { level: Number(volume) / 100 }, 'mpv_set_volume', { volume });
  },
  toggleMute: () => castOr('cast_toggle_mute', {}, 'mpv_toggle_mute'),
  cycleAudio: () => invoke('mpv_cycle_audio'),
  toggleStats: () => invoke('mpv_toggle_stats'),
  cycleSubtitle() {
    setUserSubtitleChoice({ id: null });
    return invoke('mpv_cycle_sub');
  },

  toggleFullscreen,
  setFullscreen,
  isFullscreen,
  isMaximized,
  minimize: () => mainWindow().minimize(),
  async toggleMaximize() {
    if (await isMaximized()) return mainWindow().unmaximize();
    return mainWindow().maximize();
  },
  close: () => mainWindow().close(),
  startDragging: () => mainWindow().startDragging(),
  syncWindow,

  async getTrackList() {
    const tracks = await ignoreErrors(() => invoke('mpv_get_track_list'), null);
    return tracks ?? [];
  },
  setAudioTrack: (id) => invoke('mpv_set_audio', { id }),
  setSubtitleTrack,
  getSubtitleTrackId: () => state.subtitleTrackId,
  addSubtitleFile: (filePath, flag, title, lang) => invoke('mpv_add_subtitle', { filePath, flag, title, lang }),
  removeSubtitleFile: (filePath) => invoke('mpv_remove_subtitle', { filePath }),
  setSubtitleDelay: (value) => setPlayerProperty('sub-delay', value),
  setSubtitleScale: (value) => setPlayerProperty('sub-scale', value),
  setSubtitleColor: (value) => setPlayerProperty('sub-color', value),
  setSubtitleBorderColor: (value) => setPlayerProperty('sub-border-color', value),
  setSubtitleBorderStyle: (value) => setPlayerProperty('sub-border-style', value),
  setSubtitleSize,
  setSubAssOverride: (value) => setPlayerProperty('sub-ass-override', resolveSubAssOverride(value)),
  setSubtitleBackColor(hex, opacity = 100) {
    const colour = colourText(hex, opacity);
    if (colour === null) return Promise.reject(`Invalid colour: ${hex}`);
    return setPlayerProperty('sub-back-color', colour);
  },
  setSubtitleBackOpacity: noop,
  setSubtitlePos: (value) => withCurrentOverride('sub-pos', value),
  setSubtitleAlign: (value) => withCurrentOverride('sub-align-x', subtitleAlignX(value)),

  buildAudioFilterString,
  applyAudioSettings: (settings) => setPropertiesIgnoringErrors(audioProperties(settings)),
  applyHdrSettings: (on) => setPropertiesIgnoringErrors(hdrProperties(on)),

  setProperty(name, value) {
    if (name === 'volume' && typeof value === 'number') rememberVolume(value);
    return setPlayerProperty(name, value);
  },
  setProperties: (object) => invoke('mpv_set_properties', { properties: Object.entries(object ?? {}) }),
  getProperty: (name) => invoke('mpv_get_property', { name }),
  getMpvLog: (tail = 400) => invoke('mpv_get_log', { tail }),
  setMpvVerboseLogging: (enabled) => invoke('mpv_set_verbose_logging', { enabled }),

  popoutOpen: (url, alwaysOnTop = false, customParams = '') => invoke('popout_open', { url, alwaysOnTop, customParams }),
  popoutLoad: (url) => invoke('popout_load', { url }),
  popoutStop: () => invoke('popout_stop'),
  popoutClose: () => invoke('popout_close'),
  popoutSetProperty: (property, value) => invoke('popout_set_property', { property, value }),
  popoutSetAlwaysOnTop: (onTop) => invoke('popout_set_always_on_top', { onTop }),
  popoutIsRunning: () => invoke('popout_is_running'),
  popoutTogglePause: () => invoke('popout_toggle_pause'),
  popoutToggleFullscreen: () => invoke('popout_toggle_fullscreen'),
  popoutSeek: (seconds) => invoke('popout_seek', { seconds }),
  popoutGetParamsDebug: () => invoke('popout_get_params_debug'),

  openExternalPlayer: (playerPath, url) => invoke('spawn_external_player', { playerPath, url }),
  openExternalPlayerWithArgs: (playerPath, args) => invoke('spawn_external_player_with_args', { playerPath, args }),
  openExternalPlayerReuse: (playerPath, url) => invoke('spawn_external_player_reuse', { playerPath, url }),
  killExternalPlayer: () => invoke('kill_external_player'),

  // The player's state arrives as events; these members exist for callers
  // written against a polling player.
  destroy: noop,
  onError: noop,
  removeAllListeners: noop,
  on: noop,
  off: noop,
  getDuration: async () => 0,
  getPosition: async () => 0,
  getVolume: async () => 100,
  getMuted: async () => false,
  getPaused: async () => false,
};

/** Sets the picture shape through the player's properties; unknown modes change nothing. */
export async function applyAspectRatio(mode) {
  if (!Object.hasOwn(ASPECT_PRESETS, mode)) return;
  await Bridge.setProperties(ASPECT_PRESETS[mode]);
}
