import { useCallback, useEffect, useRef, useState } from 'react';
import { listen as shellListen } from '../shell/event.js';
import { getCurrentWindow } from '../shell/window.js';
import { useSettingsStore } from '../settings/store.js';
import { appZoom } from '../theme/zoom.js';
import { setJellyfinFrameFocus } from '../navigation/index.js';
import * as defaultBridge from './bridge.js';
import './jellyfinView.css';

// The tab's texts are fixed English, as the server's own web client beside them is.
export const TEXTS = Object.freeze({
  urlPlaceholder: 'Server URL — e.g. http://192.168.1.10:8096',
  userPlaceholder: 'Username (if required)',
  passwordPlaceholder: 'Password (if required)',
  connect: 'Connect',
  connecting: 'Connecting…',
  reload: 'Reload',
  disconnect: 'Disconnect',
  emptyTitle: 'Jellyfin',
  emptyText: 'Enter your Jellyfin server URL above and press Connect to load it here. Add a username and password when the server requires them.',
  noUrl: 'Enter the Jellyfin server URL first.',
  badUrl: 'That URL is not valid — include http:// or https:// (e.g. http://192.168.1.10:8096).',
  loginFailed: 'Login failed — double-check your username and password.',
  connectedAs: (name) => `Connected — authenticated as ${name}.`,
  connected: 'Connected.',
  handoffFailed: "Couldn't hand off to Kemra's player — switched back to the Jellyfin web player. Press play again on the item.",
});

// The tries of opening the embed, each this long after the one before (the host may not be laid out yet).
export const OPEN_RETRY_MS = [120, 400, 1000];

/**
 * The host element's rectangle in viewport pixels, the unit the child view is
 * placed in, whatever the UI scale: the page is scaled by a CSS zoom on its
 * root, and the web view reports boxes inside it in the root's unscaled
 * pixels, so they are scaled by the zoom. Null while the host has no size.
 */
export function hostRect(element, zoom = appZoom()) {
  if (!element) return null;
  const box = element.getBoundingClientRect();
  if (!(box.width > 0) || !(box.height > 0)) return null;
  return { x: box.left * zoom, y: box.top * zoom, width: box.width * zoom, height: box.height * zoom };
}

function validServerUrl(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

const ignore = (promise) => {
  Promise.resolve(promise).catch(() => {});
};

const pageStorage = () => window.storage;

/** The Jellyfin tab: the server fields and the area the server's own web client is laid over. */
export default function JellyfinView({
  visible = false, onPlay, bridge = defaultBridge, listen = shellListen, shellWindow = getCurrentWindow,
  storage = pageStorage, setChildFocus = setJellyfinFrameFocus, setTimer = setTimeout, clearTimer = clearTimeout,
}) {
  const [serverUrl, setServerUrl] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [status, setStatus] = useState('idle');
  const [displayName, setDisplayName] = useState(null);
  const [notice, setNotice] = useState('');
  const [error, setError] = useState('');
  const connectedRef = useRef(false);
  const mountedRef = useRef(false);
  const serverUrlRef = useRef('');
  const hostRef = useRef(null);
  const visibleRef = useRef(visible);
  const onPlayRef = useRef(onPlay);
  serverUrlRef.current = serverUrl;
  visibleRef.current = visible;
  onPlayRef.current = onPlay;

  const measure = useCallback(() => hostRect(hostRef.current), []);

  const openEmbed = useCallback(async (url, rect = measure()) => {
    if (!rect) return false;
    const debug = useSettingsStore.getState().jellyfinDebugLoggingEnabled === true;
    try {
      await bridge.openJellyfinEmbed(url, rect, debug);
      return true;
    } catch {
      return false;
    }
  }, [bridge, measure]);

  // Mount: the stored server, the play hand-off and the window's resizes.
  useEffect(() => {
    mountedRef.current = true;
    let released = false;
    const releases = [];
    const keep = (promise) => Promise.resolve(promise).then((release) => {
      if (released) release?.();
      else releases.push(release);
    }).catch(() => {});
    Promise.resolve().then(() => storage()?.getSettings?.()).then((answer) => {
      const settings = answer?.success ? answer.data : null;
      if (!mountedRef.current || !settings) return;
      const stored = String(settings.jellyfinServerUrl ?? '');
      if (stored) {
        setServerUrl(stored);
        serverUrlRef.current = stored;
        connectedRef.current = true;
        setStatus('connected');
      }
      if (settings.jellyfinUsername) setUsername(String(settings.jellyfinUsername));
    }).catch(() => {});
    keep(listen('jellyfin:bridge-diagnostic', () => {}));
    keep(listen('jellyfin:play', async (event) => {
      const payload = event?.payload ?? {};
      if (!payload.url) return;
      let started = false;
      try {
        started = onPlayRef.current ? Boolean(await onPlayRef.current(payload)) : false;
      } catch {
        started = false;
      }
      if (started) {
        ignore(bridge.setJellyfinEmbedVisible(false));
        ignore(bridge.confirmJellyfinPlayback(payload.url));
      } else {
        ignore(bridge.reenableJellyfinEmbed());
        if (mountedRef.current) setError(TEXTS.handoffFailed);
      }
    }));
    keep(shellWindow().onResized(() => {
      if (!connectedRef.current || !visibleRef.current) return;
      const rect = hostRect(hostRef.current);
      if (rect) ignore(bridge.resizeJellyfinEmbed(rect));
    }));
    return () => {
      mountedRef.current = false;
      released = true;
      ignore(bridge.closeJellyfinEmbed());
      for (const release of releases.splice(0)) ignore(Promise.resolve().then(() => release?.()));
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // Visibility: hide when left; when shown and connected, place the embed or open it.
  useEffect(() => {
    if (!visible) {
      try {
        setChildFocus(false);
      } catch {
        // Navigation keeps its own state.
      }
      ignore(bridge.setJellyfinEmbedVisible(false));
      return undefined;
    }
    if (status !== 'connected' || !serverUrlRef.current) return undefined;
    connectedRef.current = true;
    let cancelled = false;
    let timer = null;
    const current = () => !cancelled && mountedRef.current;
    const attempt = (index) => {
      if (index >= OPEN_RETRY_MS.length) return;
      timer = setTimer(async () => {
        timer = null;
        if (!current()) return;
        const opened = await openEmbed(serverUrlRef.current.trim());
        if (!opened && current()) attempt(index + 1);
      }, OPEN_RETRY_MS[index]);
    };
    bridge.isJellyfinEmbedOpen().then((open) => {
      if (!current()) return;
      if (open) {
        const rect = measure();
        if (rect) ignore(bridge.resizeJellyfinEmbed(rect));
        ignore(bridge.setJellyfinEmbedVisible(true));
      } else {
        attempt(0);
      }
    });
    return () => {
      cancelled = true;
      if (timer !== null) clearTimer(timer);
    };
  }, [visible, status, openEmbed, measure]); // eslint-disable-line react-hooks/exhaustive-deps

  const save = (patch) => ignore(Promise.resolve().then(() => storage()?.updateSettings?.(patch)));

  const connect = async () => {
    const url = serverUrl.trim();
    setNotice('');
    setError('');
    if (!url) {
      setError(TEXTS.noUrl);
      return;
    }
    if (!validServerUrl(url)) {
      setError(TEXTS.badUrl);
      return;
    }
    setStatus('connecting');
    const user = username.trim();
    if (user && password) {
      const login = await bridge.authenticateJellyfin(url, user, password);
      if (!mountedRef.current) return;
      if (!login || !login.token) {
        setError(TEXTS.loginFailed);
        setStatus('idle');
        return;
      }
      setDisplayName(login.displayName || user);
      if (login.userId) setUsername(user);
    }
    save({ jellyfinServerUrl: url });
    if (user) save({ jellyfinUsername: user });
    serverUrlRef.current = url;
    connectedRef.current = true;
    setStatus('connected');
    setNotice(user ? TEXTS.connectedAs(user) : TEXTS.connected);
  };

  const reload = () => {
    const url = serverUrl.trim() || String(useSettingsStore.getState().jellyfinServerUrl ?? '').trim();
    if (!url) return;
    setNotice('');
    setError('');
    openEmbed(url);
  };

  const disconnect = () => {
    setStatus('idle');
    connectedRef.current = false;
    setNotice('');
    setError('');
    setPassword('');
    setDisplayName(null);
    ignore(bridge.closeJellyfinEmbed());
    save({ jellyfinServerUrl: '' });
  };

  const line = error || notice;
  const connected = status === 'connected';
  return (
    <div className="jellyfin-page">
      <div className="jellyfin-toolbar">
        <div className="jellyfin-fields">
          <input
            className="jellyfin-input jellyfin-url" type="text" autoComplete="url" spellCheck={false}
            placeholder={TEXTS.urlPlaceholder} aria-label={TEXTS.urlPlaceholder} value={serverUrl}
            onChange={(event) => setServerUrl(event.target.value)}
            onKeyDown={(event) => { if (event.key === 'Enter' && !connected) connect(); }}
          />
          <input
            className="jellyfin-input" type="text" autoComplete="username" spellCheck={false}
            placeholder={TEXTS.userPlaceholder} aria-label={TEXTS.userPlaceholder} value={username}
            onChange={(event) => setUsername(event.target.value)}
          />
          <input
            className="jellyfin-input" type="password" autoComplete="current-password"
            placeholder={TEXTS.passwordPlaceholder} aria-label={TEXTS.passwordPlaceholder} value={password}
            onChange={(event) => setPassword(event.target.value)}
            onKeyDown={(event) => { if (event.key === 'Enter' && !connected) connect(); }}
          />
        </div>
        <div className="jellyfin-actions">
          {connected ? (
            <>
              <button type="button" className="jellyfin-btn jellyfin-btn-ghost" disabled={!connectedRef.current} onClick={reload}>{TEXTS.reload}</button>
              <button type="button" className="jellyfin-btn jellyfin-btn-ghost" onClick={disconnect}>{TEXTS.disconnect}</button>
            </>
          ) : (
            <button type="button" className="jellyfin-btn jellyfin-btn-primary" disabled={status === 'connecting'} onClick={connect}>
              {status === 'connecting' ? TEXTS.connecting : TEXTS.connect}
            </button>
          )}
          {displayName && <span className="jellyfin-user">{displayName}</span>}
        </div>
      </div>
      {line && <div className={`jellyfin-notice${error ? ' is-error' : ''}`} role={error ? 'alert' : 'status'}>{line}</div>}
      <div className="jellyfin-frame-wrap" ref={hostRef}>
        {status === 'idle' ? (
          <div className="jellyfin-empty">
            <div className="jellyfin-empty-title">{TEXTS.emptyTitle}</div>
            <div className="jellyfin-empty-text">{TEXTS.emptyText}</div>
          </div>
        ) : (
          <div className="jellyfin-embed-host" />
        )}
      </div>
    </div>
  );
}
