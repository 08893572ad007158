// One look at the main player's health: the readings of a tick turned into
// progress bookkeeping and, when the stream is dead, the reason why.

export const HEALTH_PROPERTIES = [
  'time-pos', 'paused-for-cache', 'cache-buffering-state', 'demuxer-cache-state', 'eof-reached', 'core-idle', 'idle-active',
];
export const STARVE_FLOOR_MS = 3500;

const unwrap = (value) => (value && typeof value === 'object' && !Array.isArray(value) && 'data' in value ? value.data : value);
const finite = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

// The in-process engine answers flags as the texts "yes" and "no".
export function readFlag(value) {
  if (typeof value === 'boolean') return value;
  if (value === 'yes') return true;
  if (value === 'no') return false;
  return null;
}

const cacheState = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : null);

/** Reads the health properties in parallel; a failed read counts as missing. */
export async function readHealthProperties(bridge) {
  const answers = await Promise.all(HEALTH_PROPERTIES.map((name) => Promise.resolve()
    .then(() => bridge.getProperty(name))
    .then(unwrap, () => null)));
  const [timePos, pausedForCache, bufferingState, cache, eof, coreIdle, idleActive] = answers;
  return {
    timePos: finite(timePos),
    pausedForCache: readFlag(pausedForCache) === true,
    bufferingState: finite(bufferingState),
    cache: cacheState(cache),
    eof: readFlag(eof) === true,
    coreIdle: readFlag(coreIdle) === true,
    idleActive: readFlag(idleActive) === true,
  };
}

/** How long a starving buffer may last: half the watchdog, at least 3.5 s, at most the watchdog. */
export const starveLimitMs = (watchdogMs) => Math.min(Math.max(STARVE_FLOOR_MS, watchdogMs / 2), watchdogMs);

/**
 * Judges one tick. `refs` holds the health baseline and the retry count and
 * is updated in place. Answers {progress, retryReset, failure} where failure
 * is null, {kind: 'idle'}, {kind: 'starved', ms} or {kind: 'stalled', ms}.
 */
export function assessHealth(readings, refs, { now, watchdogMs }) {
  const pos = readings.timePos ?? refs.lastPosition;
  const cache = readings.cache ?? {};
  const cacheStart = finite(cache['cache-start']);
  const cacheEnd = finite(cache['cache-end']);
  const cacheDuration = finite(cache['cache-duration']);
  const readerPts = finite(cache['reader-pts']);
  const forwardBytes = finite(cache['fw-bytes']);
  let cached = cacheDuration;
  if (cached === null && cacheStart !== null && cacheEnd !== null) cached = Math.max(0, cacheEnd - cacheStart);

  const positionAdvanced = pos > refs.lastHealthPosition + 0.25;
  const cacheEndAdvanced = cacheEnd !== null && (refs.lastCacheEnd === null || cacheEnd > refs.lastCacheEnd + 0.25);
  const readerAhead = readerPts !== null && readerPts > pos + 0.5;
  const bytesGrew = forwardBytes !== null && (refs.lastForwardBytes === null || forwardBytes > refs.lastForwardBytes);
  const cacheHealthy = cached !== null && cached > 1.5;
  const cacheProgress = cacheEndAdvanced || readerAhead || bytesGrew;
  const buffering = readings.pausedForCache || (readings.bufferingState !== null && readings.bufferingState < 100);
  const progress = positionAdvanced || cacheProgress;

  if (positionAdvanced) {
    refs.lastHealthPosition = pos;
    refs.lastPosition = pos;
  }
  if (cacheEnd !== null) refs.lastCacheEnd = cacheEnd;
  if (forwardBytes !== null) refs.lastForwardBytes = forwardBytes;

  let retryReset = false;
  if (progress) {
    if (refs.retryAttempt > 0 && !refs.retryInProgress) {
      refs.retryAttempt = 0;
      retryReset = true;
    }
    refs.playbackEstablished = true;
    refs.lastProgressAt = now;
    refs.starveSince = null;
  }
  const answer = (failure) => ({ progress, retryReset, failure });
  if (!refs.playbackEstablished) return answer(null);
  if (readings.eof || ((readings.coreIdle || readings.idleActive) && !progress)) return answer({ kind: 'idle' });
  if (buffering && !cacheProgress && !cacheHealthy) {
    refs.starveSince = refs.starveSince ?? now;
    const starved = now - refs.starveSince;
    if (starved >= starveLimitMs(watchdogMs)) return answer({ kind: 'starved', ms: starved });
  } else {
    refs.starveSince = null;
  }
  const quiet = now - refs.lastProgressAt;
  if (quiet >= watchdogMs) return answer({ kind: 'stalled', ms: quiet });
  return answer(null);
}
