// Starting and stopping the phone remote's server from the settings screen.
import { invoke } from '../../shell/core.js';

// A port just freed by a stop can take a moment before it binds again.
export const START_WAITS_MS = Object.freeze([0, 600, 1600]);
export const START_FAILED = 'Failed to start server';

/** The status shown before the server has answered: the loopback address on the chosen port. */
export const initialServerStatus = (port) => ({
  running: false,
  remote_url: `http://127.0.0.1:${port}/remote`,
  local_ip: '127.0.0.1',
});

/** The numbering of `applyRemoteServerState` runs; one per screen. */
export const createServerRuns = () => ({ latest: 0 });

const defaultSleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/**
 * Brings the server to the wanted state: started on `port` (three tries) or
 * stopped. Each run takes the next number of `runs`; a run that is no longer
 * the newest (the port changed, the switch was turned off and on, the screen
 * closed) stops where it is, so that it never starts a port nobody wants any
 * more, nor shows its status or error over the newer run's.
 */
export async function applyRemoteServerState({
  runs, enabled, port, isEnabled = () => enabled, onStatus, onError, call = invoke, sleep = defaultSleep,
}) {
  runs.latest += 1;
  const run = runs.latest;
  const current = () => run === runs.latest;
  const readStatus = async () => {
    try {
      const status = await call('web_serve_status');
      if (current()) onStatus(status);
    } catch {
      // the status stays as last shown
    }
  };

  try {
    if (!enabled) {
      await call('web_serve_stop');
      if (!current()) return;
      onError(null);
      await readStatus();
      return;
    }
    let lastError = null;
    for (const wait of START_WAITS_MS) {
      await sleep(wait);
      if (!current() || !isEnabled()) return;
      try {
        const status = await call('web_serve_start', { port });
        if (!current()) return;
        onStatus(status);
        onError(null);
        return;
      } catch (error) {
        lastError = error;
      }
    }
    if (!current()) return;
    onError(typeof lastError === 'string' && lastError !== '' ? lastError : START_FAILED);
    await readStatus();
  } catch {
    if (current()) await readStatus();
  }
}
