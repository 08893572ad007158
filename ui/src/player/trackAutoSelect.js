// Picks the subtitle and audio tracks of the user's languages while the
// player's track list fills in, maps a Jellyfin item's own track choice onto
// the player's tracks, and keeps the subtitle picture right after seeks and
// reloads. A subtitle the user chose by hand is never overridden.
import {
  clearUserSubtitleChoice, decideSubtitleAutoSelect, getUserSubtitleChoice, userSubtitleChoiceTrackId,
} from '../platform/subtitleChoice.js';
import { isClosedCaptionTrack, isForcedTrack, normalizeLanguageCode, trackLanguage } from './trackLanguage.js';

export const POLL_MS = 500;
export const SETTLE_POLLS = 15;
export const MAX_POLLS = 40;
export const RESTORE_TRIES = 10;
export const RESTORE_GAP_MS = 100;
const JELLYFIN_SETTLE_POLLS = 4;
const OFF_SETTLE_POLLS = 5;

const ofType = (tracks, type) => (tracks ?? []).filter((track) => track?.type === type);
const lower = (text) => String(text ?? '').trim().toLowerCase();
const fileKey = (text) => lower(String(text ?? '').replace(/\\/g, '/'));
const byId = (a, b) => Number(a.id) - Number(b.id);
const isJellyfin = (item) => item?.source_id === 'jellyfin';
const hasId = (value) => value !== undefined && value !== null;
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/**
 * deps: bridge (getTrackList, setSubtitleTrack, setAudioTrack,
 * getSubtitleTrackId, addSubtitleFile and the subtitle style setters),
 * invoke(command, args), subtitleSettings() (the settings object's
 * `subtitleSettings`), item() (the on-demand descriptor playing, or null),
 * log {info, warn}.
 */
export function createTrackAutoSelect({ bridge, invoke, subtitleSettings = () => undefined, item = () => null, log }) {
  const s = {
    subtitleDone: false, audioDone: false, subtitleSettled: false, attempts: 0, lastSubtitleCount: 0,
    lastAudioCount: 0, stalkerHls: false, cycleOnRestart: false,
  };
  const deliveredFiles = new Map();
  let pollGeneration = 0;
  let pollTimer = null;
  let restoreGeneration = 0;

  const preferences = () => subtitleSettings() ?? {};
  const quietly = async (work) => {
    try {
      return await work();
    } catch {
      return undefined;
    }
  };
  const trackList = async () => (await quietly(() => bridge.getTrackList())) ?? [];
  const selectSubtitle = (id) => quietly(() => bridge.setSubtitleTrack(id));

  async function applySubtitleStyle() {
    const style = subtitleSettings();
    if (!style) return;
    await quietly(() => bridge.setSubtitleSize(style.defaultSize || 35));
    await quietly(() => bridge.setSubAssOverride(style.subAssOverride));
    await quietly(() => bridge.setProperty('sub-ass-scale-with-window', true));
    await quietly(() => bridge.setSubtitleAlign(style.subAlign || 'center'));
    if (style.subColor) await quietly(() => bridge.setSubtitleColor(style.subColor));
    if (style.subBackgroundEnabled === true && style.subBackgroundColor) {
      await quietly(() => bridge.setSubtitleBackColor(style.subBackgroundColor, style.subBackgroundOpacity || 80));
      await quietly(() => bridge.setSubtitleBorderStyle('background-box'));
    } else if (style.subBackgroundEnabled === false) {
      await quietly(() => bridge.setSubtitleBackColor(style.subBackgroundColor || '#000000', 0));
      await quietly(() => bridge.setSubtitleBorderStyle('outline-and-shadow'));
    }
    if (style.subOutlineColor) await quietly(() => bridge.setSubtitleBorderColor(style.subOutlineColor));
    if (Number(style.subDelay)) await quietly(() => bridge.setSubtitleDelay(style.subDelay));
    if (hasId(style.subVerticalOffset)) {
      const offset = Math.min(100, Math.max(0, Number(style.subVerticalOffset) || 0));
      await quietly(() => bridge.setSubtitlePos(offset));
    }
    if (style.audioDevice) await quietly(() => bridge.setProperty('audio-device', style.audioDevice));
  }

  async function selectJellyfinSubtitle(entry, deliveryMap = deliveredFiles) {
    if (!isJellyfin(entry)) return false;
    const id = entry.jellyfinSubtitleStreamId;
    if (id === -1) {
      log.info('[Jellyfin] Subtitle explicitly set to None (-1). Disabling subtitles in MPV.');
      await selectSubtitle(0);
      return true;
    }
    if (!hasId(id)) return false;
    const listed = entry.jellyfinSubtitleTracks ?? [];
    const wanted = listed.find((track) => track.index === id) ?? listed.find((track) => track.selected || track.default);
    const subs = ofType(await trackList(), 'sub');
    if (wanted?.isExternal && wanted.deliveryUrl) {
      const localFile = deliveryMap.get(wanted.deliveryUrl) ?? deliveredFiles.get(wanted.deliveryUrl) ?? wanted.deliveryUrl;
      const externals = subs.filter((track) => track.external);
      const found = externals.find((track) => {
        const name = fileKey(track['external-filename']);
        return (name !== '' && (name === fileKey(localFile) || name === fileKey(wanted.deliveryUrl)))
          || (lower(wanted.title) !== '' && lower(track.title) === lower(wanted.title));
      }) ?? (externals.length === 1 ? externals[0] : null);
      if (!found) return false;
      log.info(`[Jellyfin] Selected external subtitle track ${found.id} (${found.title || found.lang || 'external'})`);
      await selectSubtitle(found.id);
      return true;
    }
    const internal = subs.filter((track) => !track.external);
    const embedded = listed.filter((track) => !track.isExternal);
    const rank = embedded.findIndex((track) => track.index === id) + 1;
    if (rank > 0 && internal[rank - 1]) {
      const track = internal[rank - 1];
      log.info(`[Jellyfin] Selected embedded subtitle track by relative index: track ${track.id} (relIndex ${rank}, stream ${id})`);
      await selectSubtitle(track.id);
      return true;
    }
    const byMetadata = wanted && internal.find((track) => (lower(wanted.lang) !== '' && lower(track.lang) === lower(wanted.lang))
      || (lower(wanted.title) !== '' && lower(track.title) === lower(wanted.title)));
    if (byMetadata) {
      log.info(`[Jellyfin] Selected embedded subtitle track by metadata match: track ${byMetadata.id} (${byMetadata.lang || byMetadata.title})`);
      await selectSubtitle(byMetadata.id);
      return true;
    }
    if (id > 0 && id <= internal.length) {
      const track = internal[id - 1];
      log.info(`[Jellyfin] Selected embedded subtitle track by direct index fallback: track ${track.id} (relIndex ${id})`);
      await selectSubtitle(track.id);
      return true;
    }
    return false;
  }

  async function selectJellyfinAudio(entry) {
    const id = entry?.jellyfinAudioStreamId;
    const listed = entry?.jellyfinAudioTracks ?? [];
    const wanted = listed.find((track) => track.index === id);
    if (!isJellyfin(entry) || !wanted) return false;
    const audios = ofType(await trackList(), 'audio');
    const code = normalizeLanguageCode(wanted.lang);
    const title = lower(wanted.title);
    const sameLang = (track) => code !== '' && normalizeLanguageCode(track.lang) === code;
    const sameTitle = (track) => title !== '' && lower(track.title) === title;
    const choose = async (track, message) => {
      log.info(message);
      await quietly(() => bridge.setAudioTrack(track.id));
      return true;
    };
    let track = audios.find((entryTrack) => sameLang(entryTrack) && sameTitle(entryTrack));
    if (track) return choose(track, `[Jellyfin] Selected audio track by lang+title match: track ${track.id} (${code}, ${track.title})`);
    track = audios.find(sameLang);
    if (track) return choose(track, `[Jellyfin] Selected audio track by language match: track ${track.id} (${code})`);
    track = audios.find(sameTitle);
    if (track) return choose(track, `[Jellyfin] Selected audio track by title match: track ${track.id} (${track.title})`);
    const rank = listed.indexOf(wanted) + 1;
    track = audios[rank - 1];
    if (track) return choose(track, `[Jellyfin] Selected audio track by relative index fallback: track ${track.id} (relIndex ${rank}, stream ${id})`);
    return false;
  }

  function settleSubtitle() {
    s.subtitleDone = true;
    s.subtitleSettled = true;
  }

  async function autoSelectSubtitle(tracks) {
    if (getUserSubtitleChoice() !== null) {
      settleSubtitle();
      return;
    }
    const entry = item();
    if (isJellyfin(entry)) {
      const ok = await selectJellyfinSubtitle(entry);
      const id = entry.jellyfinSubtitleStreamId;
      if (ok || id === -1 || !hasId(id)) {
        s.subtitleDone = true;
        if (s.attempts >= JELLYFIN_SETTLE_POLLS) s.subtitleSettled = true;
      }
      return;
    }
    const lang = preferences().defaultLanguage || 'en';
    const subs = tracks ?? ofType(await trackList(), 'sub');
    const candidates = subs.filter((track) => !isClosedCaptionTrack(track));
    if (lang === 'off') {
      log.info(`[Playback] Subtitle language set to off. Disabling subtitles. (found ${subs.length} tracks, attempt ${s.attempts})`);
      await selectSubtitle(0);
      if (subs.length > 0 || s.attempts >= OFF_SETTLE_POLLS) settleSubtitle();
      return;
    }
    const code = normalizeLanguageCode(lang);
    if (code === '') return;
    const matches = candidates.filter((track) => trackLanguage(track) === code);
    const regular = matches.filter((track) => !isForcedTrack(track));
    const chosen = (regular.length > 0 ? regular : matches)
      .sort((a, b) => Number(Boolean(a.external)) - Number(Boolean(b.external)) || byId(a, b));
    if (chosen.length > 0) {
      const [track] = chosen;
      log.info(`[Playback] Auto-selecting subtitle track: ${track.id} language: ${code} external: ${Boolean(track.external)} title: ${track.title ?? ''}`);
      await selectSubtitle(track.id);
      settleSubtitle();
      return;
    }
    if (subs.length === 0) return;
    const internal = candidates.filter((track) => !track.external);
    const fallback = internal.find((track) => track.default === true)
      ?? internal.find((track) => /default|forced|forçado/.test(lower(track.title)))
      ?? (candidates.length === 1 && !candidates[0].external ? candidates[0] : null);
    if (fallback) {
      log.info(`[Playback] No ${code} match (${subs.length} tracks); falling back to embedded subtitle track: ${fallback.id} title: ${fallback.title ?? ''}`);
      await selectSubtitle(fallback.id);
    } else {
      await applySubtitleStyle();
    }
    settleSubtitle();
  }

  async function autoSelectAudio(tracks) {
    const entry = item();
    if (isJellyfin(entry) && hasId(entry.jellyfinAudioStreamId) && await selectJellyfinAudio(entry)) {
      s.audioDone = true;
      return;
    }
    const lang = preferences().defaultAudioLanguage || 'default';
    if (lang === 'default') {
      log.info('[Playback] Audio language set to default. Keeping player default audio track.');
      s.audioDone = true;
      return;
    }
    const code = normalizeLanguageCode(lang);
    if (code === '') return;
    const audios = tracks ?? ofType(await trackList(), 'audio');
    const matches = audios.filter((track) => normalizeLanguageCode(track.lang) === code)
      .sort((a, b) => Number(b.default === true) - Number(a.default === true) || byId(a, b));
    if (matches.length === 0) return;
    log.info(`[Playback] Auto-selecting audio track: ${matches[0].id} language: ${code}`);
    await quietly(() => bridge.setAudioTrack(matches[0].id));
    s.audioDone = true;
  }

  async function poll() {
    s.attempts += 1;
    try {
      const tracks = await trackList();
      const subs = ofType(tracks, 'sub');
      const audios = ofType(tracks, 'audio');
      const entry = item();
      const countChanged = subs.length !== s.lastSubtitleCount;
      const decision = decideSubtitleAutoSelect({
        intent: getUserSubtitleChoice() !== null,
        trackCountChanged: countChanged,
        jellyfinWantsSubtitle: isJellyfin(entry) && hasId(entry.jellyfinSubtitleStreamId) && entry.jellyfinSubtitleStreamId !== -1,
        hasSubtitleTracks: subs.length > 0,
        anySubtitleSelected: subs.some((track) => track.selected),
        attempts: s.attempts,
        autoSelectSettled: s.subtitleSettled,
      });
      if (countChanged) {
        log.info(decision.resetSubtitleAutoSelect
          ? `[Playback] Subtitle track count changed from ${s.lastSubtitleCount} to ${subs.length}. Resetting auto-select state.`
          : `[Playback] Subtitle track count changed from ${s.lastSubtitleCount} to ${subs.length}; keeping the current subtitle selection.`);
        s.lastSubtitleCount = subs.length;
      }
      if (decision.settleSubtitleAutoSelect) settleSubtitle();
      else if (decision.resetSubtitleAutoSelect) s.subtitleDone = false;
      if (audios.length !== s.lastAudioCount) {
        log.info(`[Playback] Audio track count changed from ${s.lastAudioCount} to ${audios.length}. Resetting auto-select state.`);
        s.audioDone = false;
        s.lastAudioCount = audios.length;
      }
      if (!s.subtitleDone) await autoSelectSubtitle(subs);
      if (!s.audioDone) await autoSelectAudio(audios);
    } catch (error) {
      log.warn('[Playback] Error during auto-selection polling:', error);
    }
    return (s.subtitleDone && s.audioDone && s.attempts >= SETTLE_POLLS) || s.attempts >= MAX_POLLS;
  }

  function stop() {
    pollGeneration += 1;
    clearTimeout(pollTimer);
    pollTimer = null;
  }

  // One poll after another, 500 ms apart; a restart leaves the old chain behind.
  function start() {
    stop();
    s.attempts = 0;
    const generation = pollGeneration;
    const next = () => {
      pollTimer = setTimeout(async () => {
        if (generation !== pollGeneration) return;
        const finished = await poll();
        if (generation !== pollGeneration) return;
        if (finished) pollTimer = null;
        else next();
      }, POLL_MS);
    };
    next();
  }

  /** A new item: every pick open again, the user's choice forgotten. */
  function reset() {
    Object.assign(s, { subtitleDone: false, audioDone: false, subtitleSettled: false, lastSubtitleCount: 0, lastAudioCount: 0 });
    deliveredFiles.clear();
    clearUserSubtitleChoice();
  }

  /** Playback became playing: picks that are still open are polled for again. */
  function resumeIfOpen() {
    if (pollTimer === null && (!s.subtitleDone || !s.audioDone)) start();
  }

  /** A Jellyfin item's external subtitles go to the player first, then its own track choice is applied. */
  async function loadJellyfinTracks(entry) {
    const id = entry.jellyfinSubtitleStreamId;
    for (const track of entry.jellyfinSubtitleTracks ?? []) {
      if (!track.isExternal || !track.deliveryUrl) continue;
      try {
        const local = await bridge.addSubtitleFile(track.deliveryUrl, track.index === id ? 'select' : 'cached', track.title, track.lang);
        if (local) deliveredFiles.set(track.deliveryUrl, local);
      } catch (error) {
        log.warn('[Jellyfin] Failed to load external subtitle:', error);
      }
    }
    if (id === -1) {
      await selectJellyfinSubtitle(entry);
      settleSubtitle();
    } else if (await selectJellyfinSubtitle(entry)) {
      s.subtitleDone = true;
    }
    if (hasId(entry.jellyfinAudioStreamId) && await selectJellyfinAudio(entry)) s.audioDone = true;
  }

  async function onPlaybackRestart() {
    const cycle = s.cycleOnRestart;
    s.cycleOnRestart = false;
    if (cycle) {
      const lastSet = bridge.getSubtitleTrackId?.();
      const id = hasId(lastSet) ? Number(lastSet) : Number(ofType(await trackList(), 'sub').find((track) => track.selected)?.id ?? 0);
      if (id > 0) {
        log.info(`[Subtitle] Playback-restart after seek — cycling subtitle track ${id} to clear libass/CC decoder cache`);
        await quietly(() => invoke('mpv_set_subtitle', { id: 0 }));
        await selectSubtitle(id);
        return;
      }
    }
    if (s.stalkerHls && !s.subtitleSettled) {
      log.info('[Subtitle] Stalker VOD playback-restart — re-running subtitle auto-select');
      s.subtitleDone = false;
      s.lastSubtitleCount = 0;
      await autoSelectSubtitle();
    }
  }

  /** After a stream reload the user's own subtitle track is selected again when it comes back within a second. */
  async function onFileLoaded() {
    const id = userSubtitleChoiceTrackId();
    if (id === null) return;
    const generation = ++restoreGeneration;
    for (let tries = 0; tries < RESTORE_TRIES; tries += 1) {
      if (generation !== restoreGeneration || userSubtitleChoiceTrackId() !== id) return;
      const present = ofType(await trackList(), 'sub').some((track) => Number(track.id) === id);
      if (generation !== restoreGeneration || userSubtitleChoiceTrackId() !== id) return;
      if (present) {
        log.info(`[Subtitle] Restoring track ${id} after a stream reload`);
        await selectSubtitle(id);
        return;
      }
      await sleep(RESTORE_GAP_MS);
    }
    log.info(`[Subtitle] Track ${id} is not present after the reload; leaving subtitles as mpv loaded them`);
  }

  return {
    state: s,
    autoSelectSubtitle,
    autoSelectAudio,
    selectJellyfinSubtitle,
    selectJellyfinAudio,
    loadJellyfinTracks,
    applySubtitleStyle,
    start,
    stop,
    reset,
    resumeIfOpen,
    onPlaybackRestart,
    onFileLoaded,
    setStalkerHls(on) { s.stalkerHls = Boolean(on); },
    markSeekRestart() { s.cycleOnRestart = true; },
    dispose() {
      stop();
      restoreGeneration += 1;
    },
  };
}
