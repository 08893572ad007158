// The playback core's road for everything that is not a live channel:
// on-demand items, catch-up programmes and recordings. They resume where the
// user stopped, keep saving progress, retry a trailer that ended early and
// stop cleanly. Every load is a play request of the core: a newer request
// makes an older one stale, whatever its kind.
import { progressSinks } from './progressSinks.js';
import { isLocalNetworkUrl, isYouTubeUrl } from './streamUrls.js';
import {
  findNuvioEntry, isJellyfinItem, isRecordingItem, isSyncedFraction, isTrailerItem, nuvioProgressEntry, progressKey,
  saveHistoryProgress, shouldResume, shouldResumeFile, splitEpisodeKey,
} from './watchProgress.js';

export const SEEK_ATTEMPTS = 15;
export const SEEK_RETRY_MS = 500;
export const SEEKING_HOLD_MS = 200;
export const TRAILER_MAX_RETRIES = 2;
const TRAILER_UNKNOWN_THRESHOLD_S = 45;
const STALKER_HLS = /\.m3u8|\/hls\/|type=m3u8/;
const TICKS_PER_SECOND = 10_000_000;

export const VOD_TEXTS = {
  resolveFailed: 'Failed to resolve stream URL',
  torrent: 'Torrent playback requires TorrServer or a Debrid addon. Raw torrent streams cannot be played directly.',
  loadFailed: 'Failed to load stream',
  catchupResolveFailed: 'Failed to resolve catchup stream',
  catchupLoadFailed: 'Failed to load catchup stream',
  recordingLoadFailed: 'Failed to load recording',
  recordingFailed: 'Failed to play recording',
};

const loaded = (answer) => answer === undefined || answer === null || answer?.success !== false;
const oneDecimal = (value) => (Math.round(value * 10) / 10).toFixed(1);

/** A Jellyfin address with the item's subtitle and audio stream choice as query parameters. */
export function withJellyfinStreamIndexes(url, item) {
  if (!isJellyfinItem(item)) return url;
  const subtitle = item.jellyfinSubtitleStreamId;
  const audio = item.jellyfinAudioStreamId;
  if (subtitle == null && audio == null) return url;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return url;
  }
  if (subtitle != null) parsed.searchParams.set('SubtitleStreamIndex', String(subtitle));
  if (audio != null) parsed.searchParams.set('AudioStreamIndex', String(audio));
  return parsed.toString();
}

/** Where a Jellyfin address starts, in seconds, from its "startTimeTicks"; 0 when none. */
export function jellyfinStartSeconds(url) {
  try {
    const parsed = new URL(url);
    const ticks = Number(parsed.searchParams.get('startTimeTicks') ?? parsed.searchParams.get('StartTimeTicks'));
    return ticks > 0 ? ticks / TICKS_PER_SECOND : 0;
  } catch {
    return 0;
  }
}

/** The address a recording plays from: a file still being written is followed as it grows. */
export function recordingAddress(recording) {
  const path = String(recording?.file_path ?? '');
  if (recording?.status === 'recording') {
    return `appending://${path.replace(/\\/g, '/').replace(/^file:\/\/\/?/i, '/').replace(/^\/\//, '/')}`;
  }
  return path.startsWith('file://') ? path : `file://${path}`;
}

/** The number of a recording's stream id ("recording_<id>"); null for anything else. */
export function recordingNumber(streamId) {
  const match = /^recording_(\d+)$/.exec(String(streamId ?? ''));
  return match ? Number(match[1]) : null;
}

/**
 * ctx: the core's internals (bridge, player(), services, readSetting, log,
 * translate, casting(), view(), set(patch), refs r, stale(seq), now(),
 * loadUrlWithFallback, stopLive() (countdown, health poll and failover walk
 * off), syncHealthPoll(), tracks (the track auto-select)).
 */
export function createOnDemandPlayback(ctx) {
  const { bridge, player, services, readSetting, log, translate, casting, view, set, r, stale, now, tracks } = ctx;
  const pending = { catchupOffset: null, stremioFraction: null, resume: null, seekPending: false };
  const trailer = { startedAt: 0, retries: 0 };
  let cancelSeek = null;
  const history = services.history ?? {};
  const sinks = services.progressSinks ?? progressSinks;
  const resolveItemUrl = (...args) => (services.resolveItemUrl ?? services.resolvePlayUrl)(...args);

  const quietly = async (work) => {
    try {
      return await work();
    } catch {
      return undefined;
    }
  };
  const position = () => Number(player().position) || 0;
  const duration = () => Number(player().duration) || 0;

  function dropPendingSeeks() {
    pending.catchupOffset = null;
    pending.stremioFraction = null;
    pending.resume = null;
    pending.seekPending = false;
    cancelSeek?.();
    cancelSeek = null;
  }

  // A live channel's retry countdown never outlives a newer request.
  function cancelLiveRetry() {
    ctx.stopLive();
    r.retryInProgress = false;
    r.retryAttempt = 0;
    set({ retryState: null, failoverState: null });
  }

  const isActive = () => player().playing === true || pending.seekPending || Boolean(view().vodInfo) || Boolean(view().catchupInfo);

  function seekWithRetry(seconds, label, onDone) {
    cancelSeek?.();
    tracks.markSeekRestart();
    let cancelled = false;
    let timer = null;
    const cancel = () => {
      cancelled = true;
      clearTimeout(timer);
    };
    cancelSeek = cancel;
    const finish = () => {
      if (cancelSeek === cancel) cancelSeek = null;
      onDone?.();
    };
    const abort = () => {
      log.info(`[Playback] Aborting seek retry for ${label}: player is no longer active`);
      if (cancelSeek === cancel) cancelSeek = null;
    };
    const attempt = async (number) => {
      if (cancelled) return;
      if (!isActive()) {
        abort();
        return;
      }
      try {
        await bridge.seek(seconds);
        if (cancelled) return;
        log.info(`[Playback] Seek for ${label} succeeded at ${seconds}s (attempt ${number})`);
        finish();
      } catch (error) {
        if (cancelled) return;
        if (number >= SEEK_ATTEMPTS) {
          log.error(`[Playback] Seek for ${label} failed after ${SEEK_ATTEMPTS} attempts:`, error);
          finish();
          return;
        }
        if (!isActive()) {
          abort();
          return;
        }
        log.warn(`[Playback] Seek for ${label} failed (attempt ${number}): ${error?.message ?? error}. Retrying in ${SEEK_RETRY_MS}ms...`);
        timer = setTimeout(() => attempt(number + 1), SEEK_RETRY_MS);
      }
    };
    attempt(1);
  }

  const seekDone = () => { pending.seekPending = false; };

  /** Runs the pending seeks whose stream is ready: a known duration and a busy player. */
  function firePendingSeeks() {
    const total = duration();
    if (!(total > 0) || player().coreIdle === true) return;
    if (pending.catchupOffset !== null) {
      const seconds = pending.catchupOffset;
      pending.catchupOffset = null;
      player().setPosition?.(seconds);
      log.info(`[usePlayback] Seeking Catchup to position: ${seconds} seconds`);
      seekWithRetry(seconds, 'catchup', seekDone);
    }
    if (pending.stremioFraction !== null) {
      const fraction = pending.stremioFraction;
      pending.stremioFraction = null;
      const seconds = Math.floor(fraction * total);
      if (seconds > 0) {
        player().setPosition?.(seconds);
        log.info(`[usePlayback] Seeking Stremio VOD to synced fraction: ${fraction} at ${seconds} seconds`);
        seekWithRetry(seconds, 'Stremio synced fraction', seekDone);
      } else {
        seekDone();
      }
    }
    if (pending.resume !== null) {
      const seconds = pending.resume;
      pending.resume = null;
      player().setPosition?.(seconds);
      log.info(`[usePlayback] Seeking VOD to resume position: ${seconds} seconds`);
      seekWithRetry(seconds, 'database resume', seekDone);
    }
  }

  function setPendingResume(seconds) {
    player().setPosition?.(seconds);
    pending.resume = seconds;
    pending.seekPending = true;
    firePendingSeeks();
  }

  // The item's own saved position, else a synced position of its addon account.
  async function findResume(item, key) {
    const episode = splitEpisodeKey(key);
    if (episode) {
      const row = await quietly(() => history.getEpisodeProgress?.(episode.episodeId));
      if (row && shouldResume(row.progress_seconds, row.total_duration)) {
        log.info('[Playback] Resuming episode from:', row.progress_seconds);
        return Number(row.progress_seconds);
      }
    }
    const stored = await quietly(() => history.getVodWatchProgress?.(key, item.type));
    if (stored && shouldResume(stored.progress_seconds, stored.total_duration)) {
      log.info('[Playback] Resuming VOD at:', stored.progress_seconds);
      return Number(stored.progress_seconds);
    }
    if (item.source_id === 'stremio') {
      const fraction = sinks.stremioFraction(item.type === 'series' && item.episodeId != null
        ? { episodeId: item.episodeId } : { metaId: item.stremioId ?? item.mediaId });
      if (isSyncedFraction(fraction)) {
        log.info(`[Playback] Found Stremio synced progress fraction fallback: ${fraction}`);
        pending.stremioFraction = fraction;
        pending.seekPending = true;
      }
      return 0;
    }
    const profile = item.source_id === 'nuvio' ? sinks.nuvioProfile() : null;
    if (profile) {
      const entry = findNuvioEntry(await quietly(() => sinks.fetchNuvioProgress(profile)), item);
      const total = Number(entry?.duration) || 0;
      const at = Number(entry?.position) || 0;
      if (total > 0 && (at >= 10_000 || at / total > 0.01) && at / total < 0.95) {
        log.info('[Playback] Found Nuvio synced progress fallback:', at / 1000);
        return at / 1000;
      }
    }
    return 0;
  }

  async function syncNuvioProgress(item, at, total) {
    if (item?.source_id !== 'nuvio' || !(at > 0) || !(total > 0)) return;
    const profile = sinks.nuvioProfile();
    if (!profile) return;
    try {
      await sinks.pushNuvioProgress(profile, [nuvioProgressEntry(item, at, total, now())]);
      globalThis.window?.dispatchEvent(new CustomEvent('kemra:nuvio-sync-required'));
    } catch (error) {
      log.warn('[NuvioProgress] Failed to sync progress:', error);
    }
  }

  const savesProgress = (item) => Boolean(item) && !isTrailerItem(item) && !isJellyfinItem(item);

  /** The periodic save of the on-demand item that plays. */
  async function saveWatchProgress() {
    const item = view().vodInfo;
    const at = position();
    const total = duration();
    if (!savesProgress(item) || !(total > 0) || pending.seekPending) return;
    try {
      if (isRecordingItem(item)) {
        if (!(at > 0)) return;
        if (item.recordingId != null) await history.updateDvrRecordingProgress(item.recordingId, Math.floor(at), Math.floor(total));
        else await sinks.saveDownloadProgress(item.url, at, total);
        return;
      }
      await quietly(() => sinks.savePlaylistQueueProgress(item, at, total, now()));
      await saveHistoryProgress(item, at, total, history);
    } catch (error) {
      log.warn('[Playback] Failed to save watch progress:', error);
    }
  }

  // Before another item, a live channel or a catch-up programme replaces the item.
  function savePreviousItem() {
    const item = view().vodInfo;
    const at = position();
    const total = duration();
    if (!item || isJellyfinItem(item) || isRecordingItem(item) || !(at > 0) || !(total > 0)) return;
    saveHistoryProgress(item, at, total, history).catch((error) => log.warn('[Playback] Failed to save watch progress:', error));
  }

  function beginRequest() {
    const seq = ++r.playRequestSeq;
    player().setError?.(null);
    cancelLiveRetry();
    return seq;
  }

  function failVod(text) {
    player().setError?.(text);
    set({ vodLoadingInfo: null });
    return false;
  }

  async function handlePlayVod(descriptor, onLoaded) {
    if (!descriptor?.url) return false;
    const seq = beginRequest();
    if (!pending.seekPending) savePreviousItem();
    set({ catchupInfo: null, vodLoadingInfo: descriptor });
    dropPendingSeeks();
    player().setPosition?.(0);
    player().setDuration?.(0);
    r.userPaused = false;

    let source = null;
    if (descriptor.source_id !== 'stremio' && descriptor.source_id !== 'trailer') {
      source = await quietly(() => services.getSource(descriptor.source_id));
      if (stale(seq)) return false;
    }
    let resolved;
    try {
      resolved = await resolveItemUrl(descriptor.source_id, descriptor.url);
    } catch (error) {
      if (stale(seq)) return false;
      log.error('Failed to resolve Source info:', error);
      return failVod(VOD_TEXTS.resolveFailed);
    }
    if (stale(seq)) return false;
    let url = resolved?.url ?? descriptor.url;
    if (String(url).startsWith('infoHash:')) return failVod(VOD_TEXTS.torrent);

    const trailerItem = descriptor.source_id === 'trailer' || isYouTubeUrl(url) || isYouTubeUrl(descriptor.url);
    r.ignoreHttpErrors = source?.type === 'stalker' || isLocalNetworkUrl(url) || trailerItem;
    player().setIgnoreHttpErrors?.(r.ignoreHttpErrors);
    if (trailerItem) Object.assign(trailer, { startedAt: now(), retries: 0 });
    tracks.setStalkerHls(source?.type === 'stalker' && STALKER_HLS.test(url));
    if (casting()) bridge.setCastMetadata?.(descriptor.title, descriptor.type || 'VOD');
    url = withJellyfinStreamIndexes(url, descriptor);

    const result = await ctx.loadUrlWithFallback(url, false, resolved?.userAgent);
    if (stale(seq)) return false;
    if (!result.success) {
      r.ignoreHttpErrors = false;
      player().setIgnoreHttpErrors?.(false);
      return failVod(translate(result.error) || VOD_TEXTS.loadFailed);
    }

    const key = progressKey(descriptor);
    const recording = isRecordingItem(descriptor);
    const jellyfin = isJellyfinItem(descriptor);
    let resume = 0;
    if (key && !recording && !trailerItem && !jellyfin) {
      resume = await findResume(descriptor, key);
      if (stale(seq)) return false;
    }
    if (key && !recording && !jellyfin) {
      const baseKey = splitEpisodeKey(key)?.seriesId ?? key;
      quietly(() => history.recordVodWatch(baseKey, descriptor.type === 'series' ? 'series' : 'movie',
        descriptor.source_id || 'unknown', descriptor.title || 'Unknown', descriptor.posterUrl, descriptor.seasonNum,
        descriptor.episodeNum, descriptor.episodeInfo));
    }

    set({
      currentChannel: {
        stream_id: 'vod', name: descriptor.title ?? '', stream_icon: '', epg_channel_id: '', category_ids: [],
        direct_url: result.url, source_id: 'vod',
      },
      vodInfo: { ...descriptor, url: result.url },
    });
    ctx.syncHealthPoll();
    player().setPlaying?.(true);
    quietly(() => tracks.applySubtitleStyle());
    if (!casting()) await quietly(() => bridge.play());
    if (stale(seq)) return true;
    tracks.reset();
    tracks.start();
    const jellyfinStart = jellyfin ? jellyfinStartSeconds(result.url) : 0;
    if (jellyfin) quietly(() => tracks.loadJellyfinTracks(descriptor));
    const start = jellyfinStart || resume;
    if (start > 0) setPendingResume(start);
    onLoaded?.();
    return true;
  }

  async function handlePlayCatchup(channel, title, startMs, durationMinutes, description) {
    if (!channel) return false;
    const seq = beginRequest();
    if (pending.catchupOffset === null) dropPendingSeeks();
    savePreviousItem();
    set({ vodInfo: null, vodLoadingInfo: null });
    player().setPosition?.(0);
    player().setDuration?.(0);
    const { buildCatchupRequest } = await import('../sources/index.js');
    if (stale(seq)) return false;
    const request = buildCatchupRequest(channel, startMs, durationMinutes, {
      startPadding: Number(readSetting('catchupStartPadding')) || 0,
      endPadding: Number(readSetting('catchupEndPadding')) || 0,
      continuePlaying: readSetting('catchupContinuePlaying') === true,
      now: now(),
    });
    let resolved;
    try {
      resolved = await resolveItemUrl(channel.source_id, channel.direct_url, request);
    } catch (error) {
      if (stale(seq)) return false;
      log.error('[Catchup] Failed to resolve catchup stream:', error);
      player().setError?.(VOD_TEXTS.catchupResolveFailed);
      return false;
    }
    if (stale(seq)) return false;
    const url = resolved?.url ?? channel.direct_url;
    const local = isLocalNetworkUrl(url);
    if (local) {
      r.ignoreHttpErrors = true;
      player().setIgnoreHttpErrors?.(true);
    }
    const result = await ctx.loadUrlWithFallback(url, false, resolved?.userAgent);
    if (stale(seq)) return false;
    if (!result.success) {
      if (local) {
        r.ignoreHttpErrors = false;
        player().setIgnoreHttpErrors?.(false);
      }
      player().setError?.(translate(result.error) || VOD_TEXTS.catchupLoadFailed);
      return false;
    }
    set({
      currentChannel: channel,
      catchupInfo: {
        channelId: channel.stream_id, programTitle: title, startTime: request.startTimeMs,
        duration: request.durationMinutes, programDesc: description,
      },
    });
    ctx.syncHealthPoll();
    player().setPlaying?.(true);
    if (!casting()) await quietly(() => bridge.play());
    firePendingSeeks();
    return true;
  }

  async function handleCatchupSeek(channel, title, startMs, durationMinutes, offsetSeconds, description) {
    const seeking = player().seekingRef;
    if (seeking) seeking.current = true;
    tracks.markSeekRestart();
    dropPendingSeeks();
    pending.catchupOffset = Number(offsetSeconds) + (Number(readSetting('catchupStartPadding')) || 0) * 60;
    pending.seekPending = true;
    try {
      return await handlePlayCatchup(channel, title, startMs, durationMinutes, description);
    } finally {
      setTimeout(() => { if (seeking) seeking.current = false; }, SEEKING_HOLD_MS);
    }
  }

  async function recordingResume(recording) {
    if (recording.id != null) {
      const row = await quietly(() => services.getDvrRecording(recording.id));
      if (row && shouldResumeFile(row.progress_seconds, row.duration_sec)) {
        log.info(`[Playback] Resuming DVR recording at: ${row.progress_seconds} seconds`);
        return Number(row.progress_seconds);
      }
      return 0;
    }
    const download = sinks.findDownload(recording.file_path);
    if (download && shouldResumeFile(download.watchProgressSeconds, download.durationSecs, { isDownload: true })) {
      log.info(`[Playback] Resuming download at: ${download.watchProgressSeconds} seconds`);
      return Number(download.watchProgressSeconds);
    }
    return 0;
  }

  async function handlePlayRecording(recording, onLoaded) {
    if (!recording?.file_path) return false;
    const seq = beginRequest();
    dropPendingSeeks();
    set({ vodLoadingInfo: null });
    const path = recordingAddress(recording);
    const resume = await recordingResume(recording);
    if (stale(seq)) return false;
    if (casting()) bridge.setCastMetadata?.(recording.program_title, 'DVR Recording');
    let answer;
    try {
      answer = await bridge.loadVideo(path);
    } catch (error) {
      if (stale(seq)) return false;
      player().setError?.(translate(error?.message ?? error) || VOD_TEXTS.recordingFailed);
      return false;
    }
    if (stale(seq)) return false;
    if (!loaded(answer)) {
      player().setError?.(translate(answer.error) || VOD_TEXTS.recordingLoadFailed);
      return false;
    }
    set({
      currentChannel: {
        stream_id: recording.id != null ? `recording_${recording.id}` : 'download', name: recording.program_title ?? '',
        stream_icon: '', epg_channel_id: '', category_ids: [], direct_url: path, source_id: 'dvr',
      },
      vodInfo: {
        title: recording.program_title, url: path, type: 'recording', source_id: 'dvr',
        recordingStart: recording.actual_start, recordingStatus: recording.status, recordingId: recording.id,
      },
      catchupInfo: null,
    });
    ctx.syncHealthPoll();
    player().setPosition?.(0);
    player().setDuration?.(0);
    player().setPlaying?.(true);
    quietly(() => tracks.applySubtitleStyle());
    if (resume > 0) setPendingResume(resume);
    if (!casting()) await quietly(() => bridge.play());
    if (!stale(seq)) onLoaded?.();
    return true;
  }

  /** The recorder finished the recording that plays: it becomes an ordinary file. */
  function handleRecordingEvent(payload) {
    const type = payload?.event_type;
    if (type !== 'completed' && type !== 'failed') return false;
    const playing = recordingNumber(view().currentChannel?.stream_id);
    const ended = Number.parseInt(String(payload?.recording_id ?? ''), 10);
    if (playing === null || ended !== playing || view().vodInfo?.type !== 'recording') return false;
    log.info(`[Recording] Active recording ended (event: ${type}), transitioning to completed VOD`);
    set({ vodInfo: { ...view().vodInfo, recordingStatus: 'completed' } });
    return true;
  }

  async function retryTrailer() {
    const item = view().vodInfo;
    if (!item || !(item.source_id === 'trailer' || isYouTubeUrl(item.url))) return false;
    if (r.intentionalStop || r.userPaused || casting()) return false;
    const elapsed = (now() - trailer.startedAt) / 1000;
    const total = duration();
    const threshold = total > 0 ? Math.max(10, total - 5) : TRAILER_UNKNOWN_THRESHOLD_S;
    if (elapsed >= threshold) {
      log.info(`[Trailer] Stream ended after ${oneDecimal(elapsed)}s (>= ${oneDecimal(threshold)}s threshold), treating as natural end`);
      return false;
    }
    if (trailer.retries >= TRAILER_MAX_RETRIES) {
      log.info('[Trailer] Stream ended early; max retries reached, giving up');
      return false;
    }
    trailer.retries += 1;
    log.info(`[Trailer] Stream ended early (elapsed=${oneDecimal(elapsed)}s of ${total}s), retrying ${trailer.retries}/${TRAILER_MAX_RETRIES}`);
    const seq = r.playRequestSeq;
    try {
      const resolved = await resolveItemUrl(item.source_id, item.url);
      if (stale(seq)) return false;
      const url = resolved?.url ?? item.url;
      if (String(url).startsWith('infoHash:')) return false;
      r.ignoreHttpErrors = true;
      player().setIgnoreHttpErrors?.(true);
      player().setPosition?.(0);
      player().setDuration?.(0);
      pending.resume = null;
      const result = await ctx.loadUrlWithFallback(withJellyfinStreamIndexes(url, item), false, resolved?.userAgent);
      if (stale(seq)) return false;
      if (!result.success) {
        log.warn('[Trailer] Retry failed to load:', result.error);
        return false;
      }
      player().setPlaying?.(true);
      if (!casting()) await quietly(() => bridge.play());
      return true;
    } catch (error) {
      log.warn('[Trailer] Retry threw:', error);
      return false;
    }
  }

  async function handleSeek(seconds) {
    const seeking = player().seekingRef;
    if (seeking) seeking.current = true;
    tracks.markSeekRestart();
    player().setPosition?.(seconds);
    await quietly(() => bridge.seek(seconds));
    setTimeout(() => { if (seeking) seeking.current = false; }, SEEKING_HOLD_MS);
    await syncNuvioProgress(view().vodInfo, seconds, duration());
  }

  /** The stop's share of this road: the item's progress saved, pending seeks dropped. */
  function leaveItem() {
    if (!pending.seekPending) saveWatchProgress();
    dropPendingSeeks();
  }

  return {
    pending,
    trailer,
    handlePlayVod,
    handlePlayCatchup,
    handleCatchupSeek,
    handlePlayRecording,
    handleRecordingEvent,
    handleSeek,
    retryTrailer,
    seekWithRetry,
    firePendingSeeks,
    saveWatchProgress,
    savePreviousItem,
    syncNuvioProgress,
    dropPendingSeeks,
    leaveItem,
    cancelLiveRetry,
  };
}
