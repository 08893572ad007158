import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import Icon, { LineIcon } from '../../kit/icons.jsx';
import {
  captureKeys, playTitleKey, recordingMinutes, recordingTime, statusKey, stopReasonKey, watchedPercent,
} from './recordingFields.js';

const TRASH = 'M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3';
const PENCIL = 'M4 20h4L19 9l-4-4L4 16zM14 6l4 4';
const CONVERT = 'M4 8h13l-3-3M20 16H7l3 3';

/**
 * One recording: its thumbnail (`thumbnailUrl`) or a play icon, what it is
 * and how it was captured, and its actions. `onPlay` is left out for a
 * recording that cannot be played, `onConvert` (called with the button) for
 * one that cannot be converted now. `formatWhen` gives a date its text. A
 * card draws again only when one of these changes, not each time another
 * card's thumbnail arrives.
 */
function RecordingCard({
  recording, thumbnailUrl, converting, formatWhen, onPlay, onDelete, onRename, onConvert,
}) {
  const { t } = useTranslation('dvr');
  const playTitle = playTitleKey(recording);
  const watched = watchedPercent(recording);
  const badge = statusKey(recording.status);
  const time = recordingTime(recording);
  const minutes = recordingMinutes(recording);
  const pills = captureKeys(recording);
  const stopReason = stopReasonKey(recording.stop_reason);
  return (
    <article className={`recording-card is-${recording.status}`}>
      <div className="recording-thumb">
        {thumbnailUrl
          ? <img src={thumbnailUrl} alt="" draggable={false} />
          : <span className="recording-thumb-icon"><Icon name="play" size={28} /></span>}
        {watched !== null && (
          <div className="recording-watched" aria-hidden="true"><div style={{ width: `${watched}%` }} /></div>
        )}
        {playTitle && onPlay && (
          <button type="button" className="recording-play" title={t(playTitle)} onClick={() => onPlay(recording)}>
            <Icon name="play" size={22} />
          </button>
        )}
      </div>
      <div className="recording-body">
        <div className="recording-head">
          <span className={`recording-badge is-${recording.status}`}>{badge ? t(badge) : recording.status}</span>
          <div className="recording-actions">
            {onConvert && (
              <button type="button" className="recording-action" title={t('recordingsTab.convert')}
                onClick={(event) => onConvert(recording, event.currentTarget)}>
                <LineIcon d={CONVERT} />
              </button>
            )}
            <button type="button" className="recording-action" title={t('recordingsTab.rename')} onClick={() => onRename(recording)}>
              <LineIcon d={PENCIL} />
            </button>
            <button type="button" className="recording-action is-danger" title={t('common:delete')} onClick={() => onDelete(recording)}>
              <LineIcon d={TRASH} />
            </button>
          </div>
        </div>
        <h3 className="recording-title">{recording.program_title}</h3>
        <div className="recording-channel">{recording.channel_name}</div>
        <div className="recording-meta">
          <span>{time ? formatWhen(time) : t('recordingsTab.unknownDate')}</span>
          {minutes !== null && <span>{t('recordingsTab.minutes', { minutes })}</span>}
        </div>
        {pills.length > 0 && (
          <div className="recording-capture" title={t('recordingsTab.capturedHow')}>
            {pills.map((key) => <span key={key} className="recording-pill">{t(key)}</span>)}
          </div>
        )}
        {stopReason && (
          <div className="recording-stop-reason" title={recording.error_message || undefined}>{t(stopReason)}</div>
        )}
        {converting && (
          <div className="recording-converting" role="status">
            <span className="recording-spinner" aria-hidden="true" />
            {t('converting')}
          </div>
        )}
      </div>
    </article>
  );
}

export default memo(RecordingCard);
