import { useCallback, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../../settings/store.js';
import { applyRemoteServerState, createServerRuns, initialServerStatus } from './remoteServer.js';
import { makeQrDataUrl } from './qr.js';

const wantedState = () => {
  const { remoteControlEnabled, remoteControlPort } = useSettingsStore.getState();
  return { enabled: remoteControlEnabled === true, port: remoteControlPort };
};

/**
 * The phone remote server as the screen shows it: applied when the screen
 * opens and whenever the switch or the port changes; `apply` runs it again
 * (Retry, Restart). Closing the screen ends its waits and its runs, and leaves
 * the server as last applied.
 */
export function useRemoteServer() {
  const enabled = useSettingsStore((state) => state.remoteControlEnabled === true);
  const port = useSettingsStore((state) => state.remoteControlPort);
  const [status, setStatus] = useState(() => initialServerStatus(port));
  const [error, setError] = useState(null);
  const [qr, setQr] = useState('');
  const runs = useRef(createServerRuns());
  const timers = useRef(new Set());

  const apply = useCallback(() => {
    const sleep = (ms) => new Promise((resolve) => {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        resolve();
      }, ms);
      timers.current.add(timer);
    });
    return applyRemoteServerState({
      runs: runs.current,
      ...wantedState(),
      isEnabled: () => wantedState().enabled,
      onStatus: (next) => { if (next && typeof next === 'object') setStatus(next); },
      onError: setError,
      sleep,
    });
  }, []);

  useEffect(() => {
    apply();
  }, [enabled, port, apply]);

  useEffect(() => {
    const pending = timers.current;
    const numbering = runs.current;
    return () => {
      numbering.latest += 1;
      pending.forEach((timer) => clearTimeout(timer));
      pending.clear();
    };
  }, []);

  const address = status.remote_url;
  useEffect(() => {
    let current = true;
    setQr('');
    makeQrDataUrl(address, 240).then((image) => { if (current) setQr(image); });
    return () => { current = false; };
  }, [address]);

  return { enabled, port, status, error, qr, apply };
}
