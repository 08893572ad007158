// What Kemra shows on the user's Discord profile: the settings, what plays and
// what the user browses become one presence record with a key, and the native
// side hears about it only when the key changes (or the time bar's start moves
// by more than a few seconds: a seek, a jump between programmes).
import i18n from '../i18n/index.js';
import { invoke } from '../shell/core.js';

export const SYNC_DELAY_MS = 800;
// The time bar's start drifts by a second now and then during playback; only
// a larger move is worth telling Discord.
const START_MOVE_SECS = 4;

/** The presence settings by their settings-store keys, with the values used when a key is missing. */
export const PRESENCE_SETTINGS = Object.freeze({
  enabled: ['discordRichPresence', false],
  hideTitle: ['discordHideTitle', false],
  showWhenPaused: ['discordShowWhenPaused', true],
  showWhenBrowsing: ['discordShowWhenBrowsing', true],
  showPoster: ['discordShowPoster', true],
  showTimestamp: ['discordShowTimestamp', true],
});

/** The presence settings read from a settings object, missing ones at their defaults. */
export function presenceSettingsFrom(settings = {}) {
  return Object.fromEntries(Object.entries(PRESENCE_SETTINGS).map(([name, [key, fallback]]) => (
    [name, typeof settings?.[key] === 'boolean' ? settings[key] : fallback])));
}

const DEFAULTS = presenceSettingsFrom();

const BROWSING_VIEW_TEXTS = {
  none: 'discord:browsingKemra',
  guide: 'discord:browsingLiveTv',
  movies: 'discord:browsingMovies',
  series: 'discord:browsingSeries',
  dvr: 'discord:checkingDvrRecordings',
  sports: 'discord:checkingSportsHub',
  calendar: 'discord:checkingTvCalendar',
  stremio: 'discord:browsingStremio',
  nuvio: 'discord:browsingNuvio',
  settings: 'discord:tweakingSettings',
};

const defaultT = (key, options) => i18n.t(key, options);
const present = (value) => value !== undefined && value !== null && value !== '';
const isNumber = (value) => typeof value === 'number' && Number.isFinite(value);

// The record without its absent fields.
function compact(record) {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => present(value)));
}

/** What the user looks at in a view: a selected movie or series by name, else the view's own line. */
export function browsingRecord(view, { movie = null, series = null } = {}, t = defaultT) {
  const item = view === 'movies' ? movie : view === 'series' ? series : null;
  if (item) {
    const kind = view === 'movies' ? 'movie' : 'series';
    const title = item.title || item.name || '';
    const image = [item.cover, item.stream_icon, item.poster, item.poster_path].find(present);
    return compact({
      details: t('discord:browsingItem', { title }),
      state: present(item.year) ? t(`discord:${kind}Year`, { year: item.year }) : t(`discord:${kind}`),
      largeImage: image,
      largeText: title,
    });
  }
  return { details: t(BROWSING_VIEW_TEXTS[view] ?? 'discord:browsingKemra') };
}

function playingPresence(record, settings, now, t) {
  const paused = record.paused === true;
  if (settings.hideTitle) {
    return {
      payload: compact({ details: t('discord:watchingSomething'), state: paused ? t('discord:paused') : null, paused }),
      key: `hide:${paused}`,
    };
  }
  const { startTs, endTs } = record;
  const position = Number(record.positionSec) || 0;
  const duration = Number(record.durationSec) || 0;
  const programmeWindow = isNumber(startTs) && isNumber(endTs) && endTs > startTs && startTs <= now && endTs > now;
  const remaining = duration - position;
  const showTime = !paused && (programmeWindow || (duration > 0 && remaining > 0));
  const second = paused ? t('discord:paused') : record.subtitle;
  const payload = {
    details: record.title,
    state: second,
    posterUrl: settings.showPoster ? record.posterUrl : null,
    largeText: record.title,
  };
  if (showTime && settings.showTimestamp) {
    payload.startTs = programmeWindow ? Math.floor(startTs) : now - Math.floor(position);
    payload.endTs = programmeWindow ? Math.floor(endTs) : now + Math.floor(remaining);
  }
  const key = ['play:' + record.title, second ?? '', paused, record.posterUrl ?? '', showTime ? 'ts' : 'nots'].join('|');
  return { payload: { ...compact(payload), paused }, key };
}

function browsingPresence(record, settings, t) {
  if (settings.hideTitle) return { payload: { details: t('discord:browsingKemra') }, key: 'browse:hide' };
  return {
    payload: compact({
      details: record.details || t('discord:browsingKemra'),
      state: record.state,
      posterUrl: settings.showPoster ? record.largeImage : null,
      largeText: record.largeText || record.details,
    }),
    key: `browse:${record.details ?? ''}|${record.state ?? ''}|${record.largeImage ?? ''}`,
  };
}

/**
 * The presence to show, as { payload, key }, or null when there is none.
 * `now` is the current time in whole Unix seconds.
 */
export function buildPresence({ settings = DEFAULTS, nowPlaying = null, browsing = null, now, t = defaultT }) {
  if (nowPlaying && !(nowPlaying.paused && !settings.showWhenPaused)) return playingPresence(nowPlaying, settings, now, t);
  if (browsing && settings.showWhenBrowsing) return browsingPresence(browsing, settings, t);
  return null;
}

const sendThroughBridge = (cmd, args) => Promise.resolve().then(() => invoke(cmd, args)).catch(() => undefined);

/**
 * One page's presence state. `send(cmd, args)` reaches the native side (its
 * failures are the caller's to swallow), `now()` answers milliseconds, and
 * `timers` schedules the coalescing timer.
 */
export function createDiscordPresence({
  send = sendThroughBridge, now = () => Date.now(), t = defaultT,
  timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (id) => clearTimeout(id) },
} = {}) {
  const state = {
    settings: DEFAULTS,
    nowPlaying: null,
    browsing: null,
    lastEnabledSent: null,
    lastSentKey: '',
    lastSentStartTs: null,
    syncTimer: null,
  };
  const command = (cmd, args = {}) => {
    try {
      Promise.resolve(send(cmd, args)).catch(() => undefined);
    } catch {
      // a refused command changes nothing here: the next change sends again
    }
  };
  const forget = () => {
    state.lastSentKey = '';
    state.lastSentStartTs = null;
  };

  function syncDiscordPresence() {
    const { enabled } = state.settings;
    if (enabled !== state.lastEnabledSent) {
      state.lastEnabledSent = enabled;
      if (!enabled) {
        command('discord_clear');
        command('discord_set_enabled', { on: false });
        forget();
        return;
      }
      command('discord_set_enabled', { on: true });
    }
    if (!enabled) {
      command('discord_clear');
      forget();
      return;
    }
    const built = buildPresence({
      settings: state.settings, nowPlaying: state.nowPlaying, browsing: state.browsing, now: Math.floor(now() / 1000), t,
    }) ?? { payload: null, key: 'clear' };
    const start = isNumber(built.payload?.startTs) ? built.payload.startTs : null;
    const moved = start !== null && isNumber(state.lastSentStartTs) && Math.abs(start - state.lastSentStartTs) > START_MOVE_SECS;
    if (built.key === state.lastSentKey && !moved) return;
    state.lastSentKey = built.key;
    state.lastSentStartTs = start;
    if (built.payload) command('discord_set_presence', { p: built.payload });
    else command('discord_clear');
  }

  function scheduleDiscordSync() {
    if (state.syncTimer !== null) return;
    state.syncTimer = timers.set(() => {
      state.syncTimer = null;
      syncDiscordPresence();
    }, SYNC_DELAY_MS);
  }

  return {
    applyDiscordSettings(settings) {
      state.settings = { ...DEFAULTS, ...settings };
      state.lastSentKey = '';
      if (state.syncTimer !== null) {
        timers.clear(state.syncTimer);
        state.syncTimer = null;
      }
      syncDiscordPresence();
    },
    setNowPlaying(record) {
      state.nowPlaying = record ?? null;
      scheduleDiscordSync();
    },
    setBrowsing(record) {
      state.browsing = record ?? null;
      scheduleDiscordSync();
    },
    syncDiscordPresence,
  };
}

let pagePresence = null;
/** The page's one presence state, made when first asked for. */
export function discordPresence() {
  pagePresence ??= createDiscordPresence();
  return pagePresence;
}

/** Hands the page's presence what plays now (null: nothing). */
export function setDiscordNowPlaying(record) {
  discordPresence().setNowPlaying(record);
}
