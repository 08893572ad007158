import { INSTALLED_AT_KEY, LAST_BACKUP_KEY, readStoredTime, writeStoredTime } from './autoBackup.js';

export const SETTINGS_CHANGED_EVENT = 'kemra:auto-backup-settings-changed';

const SECOND = 1000;
const HOUR = 3600 * SECOND;
export const FIRST_TRY_DELAY_MS = 5 * SECOND;
export const QUIET_CHECK_MS = 3 * SECOND;
export const QUIET_AFTER_MS = 30 * SECOND;
export const MAX_QUIET_WAIT_MS = 30 * 60 * SECOND;

const syncActive = (state) => Boolean(state?.channelSyncing || state?.vodSyncing || state?.tmdbMatching);

export const systemClock = {
  now: () => Date.now(),
  setTimeout: (work, ms) => globalThis.setTimeout(work, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
};

/**
 * The timed backups. `backupNow()` writes one; `settings()` answers
 * { enabled, intervalHours }; `syncStore` is the UI state store (getState,
 * subscribe), whose channel sync, on-demand sync and TMDB matching flags make
 * a timed backup wait for a quiet moment; `events` is where the settings'
 * change event arrives; `clock` answers now() and runs the timers.
 */
export function createBackupScheduler({ backupNow, settings, storage, syncStore, events, clock = systemClock }) {
  // One object per start: a run still busy when the scheduler stops, or starts
  // again, leaves the timers of the later start alone.
  let run = null;

  function cancel() {
    if (run?.timer != null) clock.clearTimeout(run.timer);
    if (run) run.timer = null;
  }

  function delayFor(intervalMs) {
    const reference = readStoredTime(storage, LAST_BACKUP_KEY) ?? readStoredTime(storage, INSTALLED_AT_KEY);
    if (reference === null) return FIRST_TRY_DELAY_MS;
    const elapsed = clock.now() - reference;
    if (elapsed >= intervalMs) return FIRST_TRY_DELAY_MS;
    // A reference in the future (the clock was set back) waits one interval, not longer.
    return Math.min(intervalMs, Math.max(SECOND, intervalMs - elapsed));
  }

  function schedule(current = run) {
    if (!current || current !== run) return;
    cancel();
    current.token += 1;
    const { enabled, intervalHours } = settings();
    if (enabled === false) return;
    const intervalMs = Math.max(1, Number(intervalHours) || 0) * HOUR;
    const token = current.token;
    current.timer = clock.setTimeout(() => waitForQuiet(current, token), delayFor(intervalMs));
  }

  function quiet(current) {
    if (syncActive(syncStore.getState())) {
      current.lastActivity = clock.now();
      return false;
    }
    return clock.now() - current.lastActivity >= QUIET_AFTER_MS;
  }

  function waitForQuiet(current, token) {
    const began = clock.now();
    const check = () => {
      if (current !== run || current.token !== token) return;
      current.timer = null;
      if (quiet(current) || clock.now() - began >= MAX_QUIET_WAIT_MS) {
        backUp(current);
        return;
      }
      current.timer = clock.setTimeout(check, QUIET_CHECK_MS);
    };
    check();
  }

  async function backUp(current) {
    try {
      // Its answer is not shown: a failure leaves the last success in place,
      // and the next timer counts from that.
      await backupNow();
    } catch {
      // as a failed run
    }
    // Also after a settings change during the run, which scheduled from the
    // last time before it.
    schedule(current);
  }

  function stop() {
    if (!run) return;
    cancel();
    run.unsubscribe?.();
    events?.removeEventListener(SETTINGS_CHANGED_EVENT, run.onSettingsChanged);
    run = null;
  }

  /** Starts once; a later call while started does nothing. Answers stop(). */
  function start() {
    if (run) return stop;
    if (readStoredTime(storage, INSTALLED_AT_KEY) === null) writeStoredTime(storage, INSTALLED_AT_KEY, clock.now());
    const current = { timer: null, token: 0, lastActivity: clock.now(), unsubscribe: null, onSettingsChanged: null };
    run = current;
    current.unsubscribe = syncStore.subscribe((state, previous) => {
      // A sync that starts, runs on or ends is activity.
      if (syncActive(state) || syncActive(previous)) current.lastActivity = clock.now();
    });
    current.onSettingsChanged = () => schedule(current);
    events?.addEventListener(SETTINGS_CHANGED_EVENT, current.onSettingsChanged);
    schedule(current);
    return stop;
  }

  return { start, stop, isStarted: () => run !== null };
}
