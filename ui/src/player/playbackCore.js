import { assessHealth, readHealthProperties } from './healthCheck.js';
import { createOnDemandPlayback } from './onDemand.js';
import { createTrackAutoSelect } from './trackAutoSelect.js';
import { alternativeStreamUrls, isLocalNetworkUrl, isYouTubeUrl } from './streamUrls.js';

export const HEALTH_INTERVAL_MS = 1000;
export const DEFAULT_GRACE_MS = 5000;
export const RETRY_GRACE_MS = 10000;
export const COUNTDOWN_TICK_MS = 1000;
export const STATUS_SUPPRESS_MS = 1500;

export const DEFAULT_RETRY_CONFIG = Object.freeze({
  maxRetries: 20, watchdogMs: 10000, eventReconnect: false, stallDetection: true, showLoadingScreen: false,
});

export const TEXTS = {
  resolveFailed: 'Failed to resolve Stalker link',
  loadFailed: 'Failed to load stream',
  gaveUp: 'Stream unavailable after maximum retry attempts',
  unknownError: 'Unknown error',
};

const quote = (name) => `"${name ?? ''}"`;
const enabledText = (on) => (on ? 'enabled' : 'disabled');
const loaded = (answer) => answer === undefined || answer === null || answer?.success !== false;

/**
 * The live playback road and its failure machinery, free of React: the hook
 * wraps it and mirrors `view` into component state.
 *
 * The on-demand, catch-up and recording road (onDemand.js) and the track
 * auto-selection (trackAutoSelect.js) share its play request sequence.
 *
 * deps: bridge (the player bridge), player() (the latest player state hook
 * result), services {resolvePlayUrl, getNextFailoverChannels,
 * getFailoverPrimary, addToRecentChannels, getSource, captureAndSaveMetadata,
 * translateBackendError, clearSubtitleChoice; for on-demand items
 * resolveItemUrl(sourceId, url, catchup?), history (the watch-history
 * functions), getDvrRecording(id), progressSinks, invoke(command, args)},
 * readSetting(key), publish(view), notifyMainLoaded(name, url, sourceName),
 * log {info, warn, error}.
 */
export function createPlaybackCore(deps) {
  const { bridge, player, services, readSetting = () => undefined, publish = () => {}, log } = deps;
  const notifyMainLoaded = (...args) => deps.notifyMainLoaded?.(...args);
  const now = () => Date.now();
  const translate = (text) => services.translateBackendError?.(text) || '';

  const config = { ...DEFAULT_RETRY_CONFIG };
  const view = {
    currentChannel: null, vodInfo: null, vodLoadingInfo: null, catchupInfo: null, loadingState: 'idle', retryState: null,
    failoverState: null, loadingChannel: false,
  };
  const r = {
    lastHealthPosition: 0, lastPosition: 0, lastCacheEnd: null, lastForwardBytes: null, lastProgressAt: now(),
    starveSince: null, healthCheckInFlight: false, graceUntil: 0,
    retryAttempt: 0, retryInProgress: false, failureDuringRetry: false, handlingFailure: false,
    playbackEstablished: false, intentionalStop: false, userPaused: false,
    failoverActive: false, failoverSwitchInProgress: false, failoverAttempt: 0, lastFailoverTarget: null,
    failoverAnchor: null, triedStreamIds: new Set(), failureDuringSwitch: false, rotatedToPrimary: false,
    playRequestSeq: 0, ignoreHttpErrors: false,
  };
  let healthTimer = null;
  let polledKey = null;
  let countdownTimer = null;
  let disposed = false;

  const set = (patch) => {
    Object.assign(view, patch);
    publish({ ...view });
  };
  const casting = () => Boolean(bridge.getIsCasting?.());
  const isLive = () => Boolean(view.currentChannel) && !view.vodInfo && !view.catchupInfo;
  const currentId = () => view.currentChannel?.stream_id ?? null;
  const stale = (seq) => disposed || seq !== r.playRequestSeq;
  const quietly = async (work) => {
    try {
      return await work();
    } catch {
      return undefined;
    }
  };

  function resetHealthBaseline(graceMs = DEFAULT_GRACE_MS) {
    const position = Number(player().position);
    const current = Number.isFinite(position) ? position : 0;
    r.lastPosition = current;
    r.lastHealthPosition = current;
    r.lastCacheEnd = null;
    r.lastForwardBytes = null;
    r.starveSince = null;
    r.lastProgressAt = now();
    r.healthCheckInFlight = false;
    r.graceUntil = now() + graceMs;
  }

  function resetFailoverWalk() {
    r.failoverActive = false;
    r.failoverSwitchInProgress = false;
    r.failoverAttempt = 0;
    r.lastFailoverTarget = null;
    r.failoverAnchor = null;
    r.triedStreamIds = new Set();
    r.failureDuringSwitch = false;
    r.rotatedToPrimary = false;
  }

  function clearCountdown() {
    clearTimeout(countdownTimer);
    countdownTimer = null;
  }

  function stopHealthPoll() {
    clearInterval(healthTimer);
    healthTimer = null;
  }

  // The poll follows what plays: it restarts when the live stream changes and
  // ends when nothing live plays. `force` restarts it for the same stream.
  function syncHealthPoll(force = false) {
    const key = isLive() ? currentId() : null;
    if (!force && key === polledKey) return;
    polledKey = key;
    stopHealthPoll();
    if (key === null || disposed) return;
    resetHealthBaseline();
    healthTimer = setInterval(healthTick, HEALTH_INTERVAL_MS);
  }

  function applyRetrySettings(source, { announce = false } = {}) {
    const has = (key) => source && Object.hasOwn(source, key);
    const take = (key, valid, apply, message) => {
      if (!has(key) || !valid(source[key])) return;
      apply(source[key]);
      if (announce) log.info(message(source[key]));
    };
    take('streamMaxRetries', (v) => typeof v === 'number' && v > 0, (v) => { config.maxRetries = v; },
      (v) => `[Retry] Max retries updated to ${v}`);
    take('streamWatchdogSeconds', (v) => typeof v === 'number' && v >= 3, (v) => { config.watchdogMs = v * 1000; },
      (v) => `[Retry] Watchdog threshold updated to ${v}s`);
    take('useEventBasedReconnect', (v) => typeof v === 'boolean', (v) => { config.eventReconnect = v; },
      (v) => `[Retry] Event-based reconnect ${enabledText(v)}`);
    take('stallDetectionEnabled', (v) => typeof v === 'boolean', (v) => { config.stallDetection = v; },
      (v) => `[Retry] Stall detection ${enabledText(v)}`);
    take('showLoadingScreen', (v) => typeof v === 'boolean', (v) => { config.showLoadingScreen = v; },
      (v) => `[Playback] Show loading screen option ${enabledText(v)}`);
  }

  async function loadUrlWithFallback(url, live, userAgent) {
    log.info('[Playback] Setting User-Agent:', userAgent || '(using default)');
    if (userAgent) {
      try {
        await bridge.setProperty('user-agent', userAgent);
      } catch (error) {
        log.warn('Failed to set user-agent:', error);
      }
    }
    const attempt = async (address) => {
      try {
        const answer = await bridge.loadVideo(address, userAgent);
        return loaded(answer) ? { ok: true } : { ok: false, error: answer.error };
      } catch (error) {
        return { ok: false, error: error?.message ?? error };
      }
    };
    log.info('[Playback] Loading URL:', url);
    const first = await attempt(url);
    if (first.ok) {
      log.info('[Playback] Successfully loaded:', url);
      return { success: true, url };
    }
    const text = translate(first.error) || TEXTS.unknownError;
    log.warn('[Playback] Failed to load:', url, 'Error:', text);
    const candidates = alternativeStreamUrls(url, live);
    if (candidates.length > 0) log.info('[Playback] Trying fallback URLs:', candidates);
    for (const candidate of candidates) {
      log.info('[Playback] Trying fallback:', candidate);
      if ((await attempt(candidate)).ok) {
        log.info('[Playback] Fallback succeeded:', candidate);
        return { success: true, url: candidate };
      }
      log.warn('[Playback] Fallback failed:', candidate);
    }
    log.error('[Playback] All URLs failed. Final error:', text);
    return { success: false, url, error: text };
  }

  async function restoreAudioDelay(channel) {
    const key = `${channel.source_id}_${channel.stream_id}`;
    const delays = readSetting('channelAudioDelays');
    const delay = Number(delays && typeof delays === 'object' ? delays[key] : 0) || 0;
    if (delay === 0) return;
    log.info(`[Playback] Restoring saved audio delay of ${delay}s for channel ${key}`);
    try {
      await bridge.setProperty('audio-delay', delay);
    } catch (error) {
      log.warn('Failed to restore audio-delay property:', error);
    }
  }

  // Loads a channel into the player; true when the player took an address.
  // A newer play request makes this one stale: it then stops touching anything.
  async function handleLoadStream(channel, { recoveryMode = false } = {}) {
    const seq = r.playRequestSeq;
    const listeners = player();
    listeners.setError?.(null);
    set({ currentChannel: channel });
    syncHealthPoll();
    if (config.showLoadingScreen) {
      set({ loadingState: 'loading' });
      listeners.suppressStatusUpdates?.(STATUS_SUPPRESS_MS);
      await quietly(() => bridge.stop());
      if (stale(seq)) return false;
      listeners.setPlaying?.(false);
      listeners.setPosition?.(0);
    }
    set({ loadingChannel: true });
    try {
      r.userPaused = false;
      if (recoveryMode) r.playbackEstablished = true;
      resetHealthBaseline();
      log.info('[Playback] Loading channel:', channel.name);
      log.info('[Playback] Raw URL:', channel.direct_url);

      let resolved;
      try {
        resolved = await services.resolvePlayUrl(channel.source_id, channel.direct_url, channel);
      } catch (error) {
        if (stale(seq)) return false;
        log.error('Stalker resolution failed:', error);
        player().setError?.(TEXTS.resolveFailed);
        return false;
      }
      if (stale(seq)) return false;
      const url = resolved?.url ?? channel.direct_url;
      const userAgent = resolved?.userAgent;
      log.info('[Playback] Resolved URL:', url);
      log.info('[Playback] User-Agent:', userAgent || '(default)');
      log.info('[Playback] Source:', resolved?.sourceName || channel.source_id);

      let source = null;
      try {
        source = await services.getSource(channel.source_id);
      } catch (error) {
        log.warn('Failed to look up source type for error suppression:', error);
      }
      if (stale(seq)) return false;

      r.ignoreHttpErrors = source?.type === 'stalker' || isLocalNetworkUrl(url) || channel.source_id === 'trailer'
        || isYouTubeUrl(url) || isYouTubeUrl(channel.direct_url);
      player().setIgnoreHttpErrors?.(r.ignoreHttpErrors);
      if (casting()) bridge.setCastMetadata?.(channel.name, 'Live TV');

      const result = await loadUrlWithFallback(url, true, userAgent);
      if (stale(seq)) return false;
      if (!result.success) {
        r.ignoreHttpErrors = false;
        player().setIgnoreHttpErrors?.(false);
        player().setError?.(translate(result.error) || TEXTS.loadFailed);
        return false;
      }
      // The channel keeps its stored reference, not the address it resolved to: a portal's
      // link expires, so a retry or a reload must resolve the reference again.
      player().setPlaying?.(true);
      resetHealthBaseline();
      r.playbackEstablished = true;
      quietly(() => tracks.applySubtitleStyle());
      if (!casting()) await quietly(() => bridge.play());
      await restoreAudioDelay(channel);
      notifyMainLoaded(channel.name, result.url, resolved?.sourceName ?? null);
      Promise.resolve()
        .then(() => services.captureAndSaveMetadata?.(channel.stream_id, channel.source_id, {
          isCurrent: () => !stale(seq) && currentId() === channel.stream_id,
        }))
        .catch((error) => log.warn('[Playback] Metadata capture failed:', error));
      return true;
    } finally {
      if (!stale(seq)) set({ loadingChannel: false });
    }
  }

  async function handlePlayChannel(channel, isRecovery = false, skipPrimary = false) {
    if (!channel) return false;
    onDemand.savePreviousItem();
    onDemand.dropPendingSeeks();
    tracks.reset();
    services.clearSubtitleChoice?.();
    clearCountdown();
    stopHealthPoll();
    polledKey = null;
    r.retryAttempt = 0;
    r.retryInProgress = false;
    r.failureDuringRetry = false;
    r.handlingFailure = false;
    r.userPaused = false;
    r.intentionalStop = false;
    r.playbackEstablished = isRecovery;
    resetFailoverWalk();
    resetHealthBaseline();
    set({ retryState: null, failoverState: null, vodInfo: null, vodLoadingInfo: null, catchupInfo: null });

    const seq = ++r.playRequestSeq;
    let target = channel;
    if (!isRecovery && !skipPrimary && readSetting('failoverAlwaysPlayPrimary')) {
      const primary = await Promise.resolve().then(() => services.getFailoverPrimary(channel.stream_id)).catch(() => null);
      if (primary) target = primary;
    }
    if (stale(seq)) return false;
    if (!isRecovery) Promise.resolve().then(() => services.addToRecentChannels?.(target)).catch(() => {});
    const started = await handleLoadStream(target);
    if (started && !stale(seq)) tracks.start();
    return started;
  }

  function giveUp() {
    log.error('[Retry] Max retries reached, giving up');
    player().setError?.(TEXTS.gaveUp);
    set({ retryState: null });
    r.retryInProgress = false;
    r.failureDuringRetry = false;
    clearCountdown();
    stopHealthPoll();
  }

  async function scheduleRetry() {
    const channel = view.currentChannel;
    if (!channel) return;
    if (r.retryAttempt >= config.maxRetries) {
      giveUp();
      return;
    }
    r.retryAttempt += 1;
    const attempt = r.retryAttempt;
    const limit = config.maxRetries;
    log.info(`[Retry] Attempt ${attempt}/${limit} — stopping MPV frame and starting countdown`);
    const seq = r.playRequestSeq;
    r.retryInProgress = true;
    let countdown = Math.min(attempt, 5);
    set({ retryState: { isRetrying: true, countdown, attempt, maxRetries: limit } });
    clearCountdown();
    const tick = async () => {
      countdownTimer = null;
      if (stale(seq)) return;
      countdown -= 1;
      set({ retryState: { isRetrying: true, countdown: Math.max(0, countdown), attempt, maxRetries: limit } });
      if (countdown > 0) {
        countdownTimer = setTimeout(tick, COUNTDOWN_TICK_MS);
        return;
      }
      resetHealthBaseline(RETRY_GRACE_MS);
      r.failureDuringRetry = false;
      let ok = false;
      try {
        ok = await handleLoadStream(channel, { recoveryMode: true });
      } catch (error) {
        if (stale(seq)) return;
        log.warn(`[Retry] handleLoadStream threw on attempt ${attempt}:`, error);
        r.failureDuringRetry = false;
        r.retryInProgress = false;
        if (r.retryAttempt >= config.maxRetries) giveUp();
        else await scheduleRetry();
        return;
      }
      if (stale(seq)) return;
      if (ok && !r.failureDuringRetry) {
        log.info(`[Retry] Stream accepted on attempt ${attempt}; waiting for playback progress`);
        set({ retryState: null });
        r.retryInProgress = false;
        return;
      }
      log.warn(`[Retry] Stream load failed on attempt ${attempt}`);
      r.retryInProgress = false;
      if (r.retryAttempt >= config.maxRetries) giveUp();
      else await scheduleRetry();
    };
    // The countdown starts at once; the player's frame is cleared meanwhile.
    countdownTimer = setTimeout(tick, COUNTDOWN_TICK_MS);
    await quietly(() => bridge.stop());
  }

  async function switchToFailoverCandidate(candidate) {
    if (!view.currentChannel || r.failoverSwitchInProgress) return false;
    const from = view.currentChannel;
    if (candidate.stream_id !== from.stream_id) services.clearSubtitleChoice?.();
    r.failoverAttempt += 1;
    const attempt = r.failoverAttempt;
    r.failoverActive = true;
    r.failoverSwitchInProgress = true;
    r.playbackEstablished = true;
    r.lastFailoverTarget = candidate.stream_id;
    r.triedStreamIds.add(candidate.stream_id);
    r.failureDuringSwitch = false;
    const seq = r.playRequestSeq;
    try {
      log.info(`[Failover] Switching from ${quote(from.name)} → ${quote(candidate.name)} (attempt ${attempt})`);
      player().setError?.(null);
      set({
        failoverState: { isFailingOver: true, fromChannelName: from.name, toChannelName: candidate.name, attempt },
      });
      await quietly(() => bridge.stop());
      if (stale(seq)) return false;
      set({ currentChannel: candidate });
      let ok;
      try {
        ok = await handleLoadStream(candidate, { recoveryMode: true });
      } catch {
        if (!stale(seq)) {
          log.warn(`[Failover] Backup ${quote(candidate.name)} threw while loading; trying next candidate`);
          set({ failoverState: null });
        }
        return false;
      }
      if (stale(seq)) return false;
      const success = ok && !r.failureDuringSwitch;
      r.failureDuringSwitch = false;
      set({ failoverState: null });
      if (success) {
        resetHealthBaseline();
        return true;
      }
      log.warn(`[Failover] Backup ${quote(candidate.name)} failed to load; trying next candidate`);
      return false;
    } finally {
      if (!stale(seq)) r.failoverSwitchInProgress = false;
    }
  }

  // Walks the anchor's group from the untried members on; true when one plays.
  async function walkCandidates(seq) {
    while (view.currentChannel && r.failoverAnchor) {
      const candidates = await Promise.resolve()
        .then(() => services.getNextFailoverChannels(r.failoverAnchor))
        .catch(() => []);
      if (stale(seq)) return true;
      const next = (candidates ?? []).find((channel) => !r.triedStreamIds.has(channel.stream_id));
      if (!next) return false;
      if (await switchToFailoverCandidate(next)) return true;
      if (stale(seq)) return true;
    }
    return false;
  }

  async function handleStreamFailure() {
    if (!view.currentChannel || view.vodInfo || view.catchupInfo) return;
    if (casting()) {
      log.info('[Retry] Ignoring stream failure — casting is active');
      return;
    }
    if (r.intentionalStop) {
      log.info('[Retry] Ignoring stream failure — main player was intentionally stopped');
      return;
    }
    if (r.userPaused) {
      log.info('[Retry] Ignoring stream failure while user-paused');
      return;
    }
    if (r.retryInProgress) {
      r.failureDuringRetry = true;
      return;
    }
    if (!r.playbackEstablished) {
      log.info('[Retry] Ignoring stream failure before playback was established');
      return;
    }
    if (r.handlingFailure) return;
    if (r.failoverSwitchInProgress) {
      r.failureDuringSwitch = true;
      return;
    }
    const seq = r.playRequestSeq;
    r.handlingFailure = true;
    try {
      const current = currentId();
      if (r.failoverActive) {
        r.triedStreamIds.add(current);
        if (r.lastFailoverTarget) r.triedStreamIds.add(r.lastFailoverTarget);
      } else {
        r.failoverAnchor = current;
        r.triedStreamIds = new Set([current]);
      }
      if (await walkCandidates(seq)) return;
      const primary = await Promise.resolve()
        .then(() => services.getFailoverPrimary(r.failoverAnchor ?? currentId()))
        .catch(() => null);
      if (stale(seq)) return;
      // One rotation per walk: a group whose members all load and then die
      // ends in counted retries instead of circling for ever.
      if (primary && !r.rotatedToPrimary) {
        log.warn('[Failover] End of group reached, rotating back to primary');
        r.rotatedToPrimary = true;
        r.failoverAnchor = primary.stream_id;
        r.triedStreamIds = new Set();
        r.lastFailoverTarget = null;
        r.failureDuringSwitch = false;
        set({ failoverState: null });
        if (await switchToFailoverCandidate(primary)) return;
        if (stale(seq)) return;
        if (await walkCandidates(seq)) return;
      }
      if (primary) {
        log.warn('[Failover] All backups exhausted, falling back to retry on current stream');
        resetFailoverWalk();
        set({ failoverState: null });
        await scheduleRetry();
        return;
      }
      if (r.retryAttempt >= config.maxRetries) giveUp();
      else await scheduleRetry();
    } finally {
      if (!stale(seq)) r.handlingFailure = false;
    }
  }

  async function healthTick() {
    if (r.healthCheckInFlight || r.retryInProgress || r.failoverSwitchInProgress || r.userPaused) return;
    if (now() < r.graceUntil || casting() || !config.stallDetection) return;
    const seq = r.playRequestSeq;
    const streamId = currentId();
    r.healthCheckInFlight = true;
    try {
      const readings = await readHealthProperties(bridge);
      if (stale(seq) || streamId !== currentId() || r.retryInProgress || r.failoverSwitchInProgress) return;
      const verdict = assessHealth(readings, r, { now: now(), watchdogMs: config.watchdogMs });
      if (verdict.retryReset) log.info('[Retry] Playback progress detected, resetting retry attempts');
      const failure = verdict.failure;
      if (!failure) return;
      if (failure.kind === 'idle') log.warn('[Health] MPV reported idle/eof during live playback, triggering failover/retry');
      else if (failure.kind === 'starved') log.warn(`[Health] MPV buffer starved for ${failure.ms}ms, triggering failover/retry`);
      else log.warn(`[Health] No playback or cache progress for ${failure.ms}ms, triggering failover/retry`);
      r.healthCheckInFlight = false;
      await handleStreamFailure();
    } catch (error) {
      log.warn('[Health] MPV health check failed:', error);
    } finally {
      r.healthCheckInFlight = false;
    }
  }

  function handlePlayerEvent(name) {
    if (!config.eventReconnect) {
      log.info(`[Retry] Ignoring ${name} event (event-based reconnect disabled)`);
      return Promise.resolve();
    }
    if (name === 'mpv-http-error' && r.ignoreHttpErrors) {
      log.info('[Retry] Ignoring mpv-http-error event for current stream');
      return Promise.resolve();
    }
    if (name === 'mpv-stream-ended' && view.vodInfo) return onDemand.retryTrailer();
    log.info(`[Retry] Received ${name} event`);
    return handleStreamFailure();
  }

  function handleIntentionalStop() {
    log.info('[Playback] Received intentional-stop signal — suppressing next stream-death retry');
    r.intentionalStop = true;
    clearCountdown();
    stopHealthPoll();
    player().setPlaying?.(false);
    set({ loadingState: 'idle' });
  }

  function handlePopoutClosed() {
    log.info('[Playback] Popout closed — clearing intentional-stop flag, resuming stream-death handling');
    r.intentionalStop = false;
  }

  async function handleTogglePlay() {
    if (player().playing) {
      r.userPaused = true;
      resetHealthBaseline(0);
      await quietly(() => bridge.pause());
      await onDemand.syncNuvioProgress(view.vodInfo, Number(player().position) || 0, Number(player().duration) || 0);
    } else {
      r.userPaused = false;
      r.intentionalStop = false;
      resetHealthBaseline();
      await quietly(() => bridge.resume());
    }
  }

  const tracks = createTrackAutoSelect({
    bridge,
    invoke: (...args) => services.invoke?.(...args),
    subtitleSettings: () => readSetting('subtitleSettings'),
    item: () => view.vodInfo,
    log,
  });

  const onDemand = createOnDemandPlayback({
    bridge, player, services, readSetting, log, translate, casting, view: () => view, set, r, stale, now, tracks,
    loadUrlWithFallback,
    syncHealthPoll: () => syncHealthPoll(),
    stopLive() {
      clearCountdown();
      stopHealthPoll();
      polledKey = null;
      resetFailoverWalk();
    },
  });

  // Stopping ends every kind of playback; a live retry countdown does not bring the channel back.
  async function handleStop() {
    onDemand.leaveItem();
    r.playRequestSeq += 1;
    onDemand.cancelLiveRetry();
    r.handlingFailure = false;
    r.failureDuringRetry = false;
    r.playbackEstablished = false;
    r.userPaused = false;
    tracks.stop();
    tracks.reset();
    services.clearSubtitleChoice?.();
    player().setPlaying?.(false);
    player().setError?.(null);
    set({
      currentChannel: null, vodInfo: null, vodLoadingInfo: null, catchupInfo: null, retryState: null, failoverState: null,
      loadingChannel: false, loadingState: 'idle',
    });
    syncHealthPoll();
    await quietly(() => bridge.stop());
  }

  function patchVodInfo(patch, accepts = () => true) {
    const current = view.vodInfo;
    if (!current || !accepts(current)) return;
    if (!Object.entries(patch ?? {}).some(([key, value]) => current[key] !== value)) return;
    set({ vodInfo: { ...current, ...patch } });
  }

  return {
    view: () => ({ ...view }),
    refs: r,
    config,
    userPausedRef: {
      get current() { return r.userPaused; },
      set current(on) { r.userPaused = Boolean(on); },
    },
    applyRetrySettings,
    handlePlayChannel,
    handleLoadStream,
    loadUrlWithFallback,
    handleStreamFailure,
    handlePlayerEvent,
    handleIntentionalStop,
    handlePopoutClosed,
    handleTogglePlay,
    handlePlayVod: onDemand.handlePlayVod,
    handlePlayCatchup: onDemand.handlePlayCatchup,
    handleCatchupSeek: onDemand.handleCatchupSeek,
    handlePlayRecording: onDemand.handlePlayRecording,
    handleRecordingEvent: onDemand.handleRecordingEvent,
    handleSeek: onDemand.handleSeek,
    handleStop,
    patchVodInfo,
    seekWithRetry: onDemand.seekWithRetry,
    firePendingSeeks: onDemand.firePendingSeeks,
    saveWatchProgress: onDemand.saveWatchProgress,
    pending: onDemand.pending,
    tracks,
    autoSelectSubtitle: tracks.autoSelectSubtitle,
    autoSelectAudio: tracks.autoSelectAudio,
    applySubtitleStyle: tracks.applySubtitleStyle,
    clearVodLoadingInfo: () => { if (view.vodLoadingInfo) set({ vodLoadingInfo: null }); },
    setLoadingState: (state) => set({ loadingState: state }),
    setCurrentChannel: (channel) => set({ currentChannel: channel }),
    isIgnoringHttpErrors: () => r.ignoreHttpErrors,
    dispose() {
      disposed = true;
      clearCountdown();
      stopHealthPoll();
      onDemand.dropPendingSeeks();
      tracks.dispose();
    },
  };
}
