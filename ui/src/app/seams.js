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

export const appSeams = {
  // Player core: until it is provided, loads with window.mpv and follows the player's events.
  usePlayerCore: useFallbackPlayerCore,
  useMultiview: () => ({
    layout: 'main', slots: [], switchLayout: nothing, sendToSlot: nothing, syncMpvGeometry: nothing,
    notifyMainLoaded: nothing, isRestoring: false, engineMode: 'hls', setEngineMode: nothing,
  }),
  usePictureInPicture: () => ({ pipMode: false, pipControlsVisible: false, togglePip: nothing, showPipControls: nothing }),

  // Pop-out player.
  playInPopout: unavailable('popout'),
  usePopoutState: () => ({ open: false }),

  // Cast manager.
  castLoad: unavailable('cast'),

  // Remote control and controllers: the bridge is handed the app root's state.
  useRemoteBridge: nothing,

  // Guide and channel organisation.
  getFailoverPrimary: unavailable('failover'),
  resolvePlaybackUrl: unavailable('stream resolver'),
  addRecentChannel: unavailable('recent channels'),
  getCurrentProgram: unavailable('guide programmes'),
  openChannelProbe: nothing,

  // Jellyfin, Stremio and Nuvio.
  recordStremioWatch: unavailable('stremio watch store'),
  saveStremioProgress: unavailable('stremio watch store'),
  pushNuvioProgress: unavailable('nuvio account'),
  notifyJellyfinEnded: unavailable('jellyfin'),

  // Scrobbling and now-playing extras.
  scrobble: unavailable('scrobbling'),
  setNowPlaying: nothing,

  // DVR status for the recording indicator.
  getDvrStatus: unavailable('dvr status'),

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
