import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { invoke } from '../shell/core.js';
import { listen } from '../shell/event.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import Icon from '../kit/icons.jsx';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import './castControl.css';

export const INITIAL_STATUS = Object.freeze({
  connected: false, deviceName: '', playerState: 'IDLE', currentTime: 0, duration: 0, volume: 1, muted: false,
});

const ignored = (call) => Promise.resolve().then(call).catch(() => undefined);
const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? '');

// The device list and the session's status, from the Cast manager while Cast is on.
function useCastState(castEnabled) {
  const [devices, setDevices] = useState([]);
  const [status, setStatus] = useState(INITIAL_STATUS);
  const [connectingId, setConnectingId] = useState(null);
  const [error, setError] = useState(null);

  useEffect(() => {
    if (!castEnabled) {
      setDevices([]);
      setStatus((current) => ({ ...current, connected: false, deviceName: '' }));
      return undefined;
    }
    let active = true;
    const releases = [];
    const subscribe = (name, handler) => listen(name, (event) => { if (active) handler(event?.payload); }).then(
      (release) => {
        if (active) releases.push(release);
        else ignored(release);
      },
      () => {},
    );
    invoke('cast_get_devices').then((list) => {
      if (active && Array.isArray(list) && list.length > 0) setDevices(list);
    }, () => {});
    subscribe('cast-devices', (list) => setDevices(Array.isArray(list) ? list : []));
    subscribe('cast-status', (payload) => {
      const next = { ...INITIAL_STATUS, ...(payload && typeof payload === 'object' ? payload : {}) };
      setStatus(next);
      if (next.connected) {
        setConnectingId(null);
        setError(null);
      }
    });
    return () => {
      active = false;
      for (const release of releases) ignored(release);
    };
  }, [castEnabled]);

  return { devices, status, setStatus, connectingId, setConnectingId, error, setError };
}

function EnableDialog({ onCancel, onEnable }) {
  const { t } = useTranslation('cast');
  const enableRef = useRef(null);
  useEffect(() => enableRef.current?.focus(), []);
  useEscapeKey(onCancel, { first: true });
  // Over the whole page, outside the title bar: the bar hides with the controls and confines what it holds.
  return createPortal(
    <div
      className="modal-backdrop cast-enable-backdrop"
      role="presentation"
      onMouseDown={(event) => { if (event.target === event.currentTarget) onCancel(); }}
    >
      <div className="modal cast-enable-dialog" role="alertdialog" aria-modal="true" aria-labelledby="cast-enable-title">
        <div className="cast-enable-icon" aria-hidden="true"><Icon name="cast" size={28} /></div>
        <h2 id="cast-enable-title">{t('disabledHeading')}</h2>
        <p className="cast-enable-body">{t('disabledBody')}</p>
        <p className="cast-enable-warning">{t('disabledWarning')}</p>
        <div className="cast-enable-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>{t('cancel')}</button>
          <button type="button" className="btn-primary" ref={enableRef} onClick={onEnable}>{t('enable')}</button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

function SessionPanel({ status, onDisconnect, onCastCurrentStream }) {
  const { t } = useTranslation(['cast', 'player']);
  const playing = status.playerState === 'PLAYING';
  let stateLabel = t('cast:connected');
  if (playing) stateLabel = t('cast:playing');
  else if (status.playerState === 'PAUSED') stateLabel = t('cast:paused');
  const muteLabel = status.muted ? t('player:unmute') : t('player:mute');
  const reported = Math.round((Number(status.volume) || 0) * 100);
  // The thumb stays where the user put it until the device's next status.
  const [volume, setVolume] = useState(reported);
  useEffect(() => setVolume(reported), [status, reported]);
  return (
    <div className="cast-session">
      <div className="cast-session-head">
        <span className="cast-session-icon" aria-hidden="true"><Icon name="tv" size={18} /></span>
        <div className="cast-session-text">
          <span className="cast-session-device">{status.deviceName}</span>
          <span className={`cast-session-state${playing ? ' playing' : ''}`}>{stateLabel}</span>
        </div>
        <button type="button" className="cast-disconnect-btn" title={t('cast:disconnectCast')} onClick={onDisconnect}>
          {t('cast:disconnect')}
        </button>
      </div>
      <div className="cast-session-controls">
        <button
          type="button"
          className="cast-control-btn"
          title={playing ? t('player:pause') : t('player:play')}
          aria-label={playing ? t('player:pause') : t('player:play')}
          onClick={() => ignored(() => invoke(playing ? 'cast_pause' : 'cast_play'))}
        >
          <Icon name={playing ? 'pause' : 'play'} size={16} />
        </button>
        <button
          type="button"
          className="cast-control-btn"
          title={muteLabel}
          aria-label={muteLabel}
          onClick={() => ignored(() => invoke('cast_toggle_mute'))}
        >
          <Icon name={status.muted ? 'muted' : 'volume'} size={16} />
        </button>
        <input
          type="range"
          className="cast-volume-slider"
          min="0"
          max="100"
          value={volume}
          title={t('player:volume')}
          aria-label={t('player:volume')}
          onChange={(event) => {
            const value = Number(event.target.value);
            setVolume(value);
            ignored(() => invoke('cast_set_volume', { level: value / 100 }));
          }}
        />
      </div>
      {onCastCurrentStream && (
        <button type="button" className="cast-current-btn" onClick={() => onCastCurrentStream()}>
          <Icon name="cast" size={14} />
          <span>{t('cast:castCurrentVideo')}</span>
        </button>
      )}
    </div>
  );
}

function DeviceList({ devices, connectingId, onConnect }) {
  const { t } = useTranslation('cast');
  if (devices.length === 0) {
    return (
      <div className="cast-searching" role="status">
        <span className="spinner" aria-hidden="true" />
        <span>{t('searching')}</span>
      </div>
    );
  }
  return (
    <ul className="cast-device-list">
      {devices.map((device) => (
        <li key={device.id}>
          <button
            type="button"
            className={`cast-device-item${connectingId === device.id ? ' connecting' : ''}`}
            disabled={connectingId !== null}
            onClick={() => onConnect(device)}
          >
            <Icon name="tv" size={16} />
            <span className="cast-device-name">{device.name}</span>
            {connectingId === device.id && <span className="spinner cast-device-spinner" aria-hidden="true" />}
          </button>
        </li>
      ))}
    </ul>
  );
}

/**
 * The title bar's Cast button and its dropdown: the devices found on the
 * network, connecting to one, and the running session's controls. While Cast
 * is off the button is greyed and offers to turn it on.
 */
export default function CastControl({ castEnabled, onCastCurrentStream, onCastEnabledChange }) {
  const { t } = useTranslation('cast');
  const [open, setOpen] = useState(false);
  const [enableDialog, setEnableDialog] = useState(false);
  const {
    devices, status, setStatus, connectingId, setConnectingId, error, setError,
  } = useCastState(castEnabled);
  const rootRef = useRef(null);
  // A second click before the next render must already see the running attempt.
  const connecting = useRef(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event) => {
      if (!rootRef.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  useEffect(() => { connecting.current = connectingId; }, [connectingId]);
  useEffect(() => {
    if (!castEnabled) setOpen(false);
  }, [castEnabled]);

  if (!castEnabled) {
    return (
      <>
        <button
          type="button"
          className="titlebar-icon-btn title-bar-cast-btn disabled"
          title={t('disabledTitle')}
          aria-label={t('disabledTitle')}
          onClick={() => setEnableDialog(true)}
        >
          <Icon name="cast" />
        </button>
        {enableDialog && (
          <EnableDialog
            onCancel={() => setEnableDialog(false)}
            onEnable={() => {
              setEnableDialog(false);
              onCastEnabledChange?.(true);
            }}
          />
        )}
      </>
    );
  }

  const connect = async (device) => {
    if (connecting.current !== null) return;
    connecting.current = device.id;
    setConnectingId(device.id);
    setError(null);
    try {
      await invoke('cast_connect', { ip: device.ip, port: device.port, name: device.name });
    } catch (failure) {
      setError(mapBackendError(errorText(failure)) || t('failedToConnect'));
      connecting.current = null;
      setConnectingId(null);
    }
  };

  const disconnect = async () => {
    try {
      await invoke('cast_disconnect');
    } catch {
      return;
    }
    setStatus((current) => ({ ...current, connected: false, deviceName: '' }));
    connecting.current = null;
    setConnectingId(null);
    setError(null);
  };

  const classes = ['titlebar-icon-btn', 'title-bar-cast-btn'];
  if (status.connected) classes.push('connected');
  if (open) classes.push('active');
  const tooltip = status.connected ? t('castingTo', { device: status.deviceName }) : t('googleCast');

  return (
    <div className="cast-control" ref={rootRef}>
      <button
        type="button"
        className={classes.join(' ')}
        title={tooltip}
        aria-label={tooltip}
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        <Icon name="cast" />
        {status.connected && <span className="cast-indicator-dot" aria-hidden="true" />}
      </button>
      {open && (
        <div className="cast-dropdown" role="dialog" aria-label={t('googleCast')}>
          <div className="cast-dropdown-header">
            <span className="cast-pulse" aria-hidden="true" />
            <span>{t('googleCast')}</span>
          </div>
          {status.connected ? (
            <SessionPanel status={status} onDisconnect={disconnect} onCastCurrentStream={onCastCurrentStream} />
          ) : (
            <DeviceList devices={devices} connectingId={connectingId} onConnect={connect} />
          )}
          {error && <p className="cast-error" role="alert">{error}</p>}
        </div>
      )}
    </div>
  );
}
