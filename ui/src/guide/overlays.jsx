import { useTranslation } from 'react-i18next';
import './overlays.css';

const classes = (base, small, extra = '') => [base, extra, small ? 'small' : ''].filter(Boolean).join(' ');

const ERROR_KINDS = [
  { test: (text) => text.includes('401'), icon: '🔒', title: 'errorUnauthorizedTitle', advice: 'errorUnauthorizedAdvice' },
  { test: (text) => text.includes('403'), icon: '🚫', title: 'errorForbiddenTitle', advice: 'errorForbiddenAdvice' },
  { test: (text) => text.includes('404'), icon: '🔍', title: 'errorNotFoundTitle', advice: 'errorNotFoundAdvice' },
  {
    test: (text) => text.includes('network') || text.includes('connection'),
    icon: '📡', title: 'errorConnectionTitle', advice: 'errorConnectionAdvice',
  },
];

/** The kind of a playback error text: icon, title key and advice key (null for none). */
export function classifyPlaybackError(text) {
  const value = String(text ?? '');
  return ERROR_KINDS.find((kind) => kind.test(value)) ?? { icon: '⚠️', title: 'errorPlaybackTitle', advice: null };
}

export function PlaybackErrorOverlay({ error, onDismiss, small = false }) {
  const { t } = useTranslation('player');
  const kind = classifyPlaybackError(error);
  return (
    <div className={classes('video-error-overlay', small)} role="alert">
      <div className="video-error-icon" aria-hidden="true">{kind.icon}</div>
      <div className="video-error-title">{t(kind.title)}</div>
      <div className="video-error-message">{String(error ?? '')}</div>
      {kind.advice && <div className="video-error-advice">{t(kind.advice)}</div>}
      {onDismiss && <button type="button" className="video-error-dismiss" onClick={onDismiss}>{t('dismiss')}</button>}
    </div>
  );
}

export function StreamRetryOverlay({ retryState, small = false }) {
  const { t } = useTranslation('player');
  const { countdown = 0, attempt = 1, maxRetries = 1 } = retryState ?? {};
  return (
    <div className={classes('stream-retry-overlay', small)} role="status">
      <div className="stream-retry-icon pulsing" aria-hidden="true">📶</div>
      <div className="stream-retry-title">{t('streamDisconnected')}</div>
      <div className="stream-retry-countdown">
        {countdown === 0 ? t('reconnecting') : t('retryingIn', { seconds: countdown })}
      </div>
      <div className="stream-retry-attempt">{t('retryAttempt', { attempt, max: maxRetries })}</div>
    </div>
  );
}

export function FailoverOverlay({ failoverState, small = false }) {
  const { t } = useTranslation('player');
  const { toChannelName = '', attempt = 1 } = failoverState ?? {};
  return (
    <div className={classes('failover-overlay', small)} role="status">
      <div className="failover-title">
        {t('switchingToBackup')}
        <span className="failover-dots" aria-hidden="true">…</span>
      </div>
      <div className="failover-target">{`↳ ${toChannelName}`}</div>
      {attempt > 1 && <div className="failover-attempt">{t('backupNumber', { number: attempt })}</div>}
    </div>
  );
}

const LOADING_TEXT = { loading: 'channelWorking', buffering: 'channelBuffering', unavailable: 'channelUnavailable' };

export function ChannelLoadingOverlay({ state, channelName, small = false }) {
  const { t } = useTranslation('player');
  if (!LOADING_TEXT[state]) return null;
  return (
    <div className={classes('channel-loading-overlay', small, `state-${state}`)} role="status">
      {state === 'unavailable'
        ? <div className="channel-loading-warning" aria-hidden="true">⚠️</div>
        : <div className="channel-loading-spinner spinner" aria-hidden="true" />}
      <div className="channel-loading-text">{t(LOADING_TEXT[state], { channel: channelName })}</div>
      {state === 'unavailable' && <div className="channel-loading-below">{t('unableToReachStream')}</div>}
    </div>
  );
}

/**
 * Which overlay the player shows, in the guide's preview (small) and over the full-window video: the error
 * whenever there is one, then retry, failover, loading.
 */
export function PreviewOverlays({ error, onDismissError, retryState, failoverState, loadingState, channelName, small = true }) {
  const retrying = Boolean(retryState?.isRetrying);
  const failingOver = Boolean(failoverState?.isFailingOver);
  return (
    <>
      {error && <PlaybackErrorOverlay error={error} onDismiss={onDismissError} small={small} />}
      {retrying && <StreamRetryOverlay retryState={retryState} small={small} />}
      {failingOver && <FailoverOverlay failoverState={failoverState} small={small} />}
      {loadingState && loadingState !== 'idle' && !retrying && !failingOver && (
        <ChannelLoadingOverlay state={loadingState} channelName={channelName} small={small} />
      )}
    </>
  );
}
