import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import Icon from '../kit/icons.jsx';
import './watchlistNotifications.css';

export const COUNTDOWN_TICK_MS = 50;
const COUNTDOWN_STEP = 0.5;
export const EXIT_MS = 300;

/** A programme's start as local hour and minute, 24-hour only when the guide's clock is. */
export function startTimeText(startTime, language, clockFormat) {
  return new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' })
    .format(startTime);
}

/**
 * A due reminder or a made switch: offers the programme's channel and goes by
 * itself after a ten-second countdown.
 */
export function WatchlistNotificationToast({ notification, onSwitch, onDismiss }) {
  const { t, i18n } = useTranslation('common');
  const clockFormat = useEpgClockFormat();
  const [progress, setProgress] = useState(100);
  const [hiding, setHiding] = useState(false);
  const exit = useRef(null);
  const latest = useRef({ notification, onDismiss });
  latest.current = { notification, onDismiss };

  const close = useCallback(() => {
    if (exit.current) return;
    setHiding(true);
    exit.current = setTimeout(() => latest.current.onDismiss?.(latest.current.notification.id), EXIT_MS);
  }, []);

  useEffect(() => {
    let left = 100;
    const timer = setInterval(() => {
      if (left <= COUNTDOWN_STEP) {
        left = 0;
        clearInterval(timer);
        setProgress(0);
        close();
        return;
      }
      left -= COUNTDOWN_STEP;
      setProgress(left);
    }, COUNTDOWN_TICK_MS);
    return () => clearInterval(timer);
  }, [close]);
  useEffect(() => () => clearTimeout(exit.current), []);

  const reminder = notification.type === 'reminder';
  return (
    <div className={`watchlist-notification${hiding ? ' hiding' : ''}`} role="status">
      <div className="watchlist-notification-header">
        <span className="watchlist-notification-icon" aria-hidden="true">{reminder ? '🔔' : '🔄'}</span>
        <span className="watchlist-notification-title">{reminder ? t('programStarting') : t('autoSwitched')}</span>
        <button type="button" className="watchlist-notification-close" aria-label={t('dismiss')} onClick={close}>
          <Icon name="close" size={14} />
        </button>
      </div>
      <div className="watchlist-notification-body">
        <div className="watchlist-notification-program">{notification.programTitle}</div>
        <div className="watchlist-notification-channel">{notification.channelName}</div>
        <div className="watchlist-notification-time">
          {t('startsAt', { time: startTimeText(notification.startTime, i18n.language, clockFormat) })}
        </div>
      </div>
      <div className="watchlist-notification-actions">
        <button type="button" className="watchlist-notification-btn switch" onClick={() => { onSwitch?.(notification); close(); }}>
          <Icon name="play" size={14} /> {reminder ? t('switchNow') : t('stayHere')}
        </button>
        <button type="button" className="watchlist-notification-btn dismiss" onClick={close}>{t('dismiss')}</button>
      </div>
      <div className="watchlist-notification-progress" style={{ width: `${progress}%` }} />
    </div>
  );
}

/** The column of watchlist toasts at the top right, over everything. */
export default function WatchlistNotificationStack({ notifications, onSwitch, onDismiss }) {
  if (!notifications || notifications.length === 0) return null;
  return createPortal(
    <div className="watchlist-notification-container">
      {notifications.map((notification) => (
        <WatchlistNotificationToast key={notification.id} notification={notification} onSwitch={onSwitch} onDismiss={onDismiss} />
      ))}
    </div>,
    document.body,
  );
}
