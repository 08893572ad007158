import { useTranslation } from 'react-i18next';
import Icon, { LineIcon } from '../../kit/icons.jsx';
import { formatBytes, formatSpeed } from '../formats.js';
import { describeRecurrence, isRecurring, nextRuns } from './recurrence.js';
import {
  durationText, isPastContentDownload, playRecordOf, progressPercent, progressTimeText,
} from './progress.js';

const EDIT_PATH = 'M4 20h4L19 9l-4-4L4 16zM14 6l4 4';

function CardButton({ title, onClick, danger = false, children }) {
  return (
    <button type="button" className={`dvr-card-btn${danger ? ' danger' : ''}`} title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

function RecurrenceBlock({ schedule, formatWhen }) {
  const { t } = useTranslation('dvr');
  if (!isRecurring(schedule.recurrence)) return null;
  const described = describeRecurrence(schedule.recurrence);
  let label = described.text;
  if (described.kind === 'every') label = t('dashboard.everyNDays', { days: described.days });
  else if (described.kind !== 'other') label = t(described.kind);
  return (
    <div className="dvr-recurrence">
      <div className="dvr-recurrence-label">{t('dashboard.recurrenceLine', { label })}</div>
      <div className="dvr-recurrence-runs-title">{`${t('nextRuns')}:`}</div>
      <ul className="dvr-recurrence-runs">
        {nextRuns(schedule.recurrence, schedule.scheduled_start).map((start) => (
          <li key={start}>{t('dashboard.runLine', { date: formatWhen(start) })}</li>
        ))}
      </ul>
    </div>
  );
}

function CardBody({ schedule, formatWhen }) {
  const { t } = useTranslation('dvr');
  return (
    <div className="dvr-card-body">
      <div className="dvr-card-title">{schedule.program_title}</div>
      <div className="dvr-card-channel">{schedule.channel_name}</div>
      <div className="dvr-card-times">
        <span>{formatWhen(schedule.scheduled_start)}</span>
        <span>{durationText(schedule, t('untilStopped'))}</span>
      </div>
    </div>
  );
}

function Progress({ schedule, running, download }) {
  const { t } = useTranslation('dvr');
  const percent = progressPercent(running, download);
  const speed = Number(running.speed_bytes);
  return (
    <div className={`dvr-progress${download ? ' is-download' : ''}`}>
      <div className="dvr-progress-head">
        <span>{t(download ? 'dashboard.downloadInProgress' : 'dashboard.recordingInProgress')}</span>
        <span className="dvr-progress-time">{progressTimeText(schedule, running, download, t('untilStopped'))}</span>
      </div>
      <div className="dvr-progress-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
        <div className="dvr-progress-fill" style={{ width: `${percent}%` }} />
      </div>
      {download && (
        <div className="dvr-progress-stats">
          <span>{t('dashboard.size', { size: formatBytes(running.progress_bytes) })}</span>
          {speed > 0 && <span>{t('dashboard.speed', { speed: formatSpeed(speed) })}</span>}
        </div>
      )}
    </div>
  );
}

/** A running schedule, with the recorder's progress when it reports one. */
export function RecordingCard({ schedule, running, nowSeconds, formatWhen, onPlay, onEdit, onStop }) {
  const { t } = useTranslation('dvr');
  const download = isPastContentDownload(schedule, nowSeconds);
  return (
    <article className="dvr-card is-recording" data-schedule-id={schedule.id}>
      <header className="dvr-card-head">
        <span className={`dvr-badge ${download ? 'is-download' : 'is-recording'}`}>
          {t(download ? 'dashboard.badgeDownload' : 'dashboard.badgeRecording')}
        </span>
        <div className="dvr-card-actions">
          {onPlay && running?.file_path && (
            <CardButton title={t('playWhileRecording')} onClick={() => onPlay(playRecordOf(schedule, running))}>
              <Icon name="play" size={14} />
            </CardButton>
          )}
          <CardButton title={t('editPadding')} onClick={() => onEdit(schedule)}>
            <LineIcon d={EDIT_PATH} size={14} />
          </CardButton>
          <CardButton title={t(download ? 'cancelDownload' : 'stopRecording')} danger onClick={() => onStop(schedule)}>
            <Icon name="stop" size={14} />
          </CardButton>
        </div>
      </header>
      <CardBody schedule={schedule} formatWhen={formatWhen} />
      {running && <Progress schedule={schedule} running={running} download={download} />}
      <RecurrenceBlock schedule={schedule} formatWhen={formatWhen} />
    </article>
  );
}

/** A schedule that waits for its start. */
export function ScheduledCard({ schedule, formatWhen, onEdit, onCancel }) {
  const { t } = useTranslation('dvr');
  const start = Number(schedule.start_padding_sec) || 0;
  const end = Number(schedule.end_padding_sec) || 0;
  return (
    <article className="dvr-card" data-schedule-id={schedule.id}>
      <header className="dvr-card-head">
        <span className="dvr-badge">{t('scheduled')}</span>
        <div className="dvr-card-actions">
          <CardButton title={t('editPadding')} onClick={() => onEdit(schedule)}>
            <LineIcon d={EDIT_PATH} size={14} />
          </CardButton>
          <CardButton title={t('cancelRecording')} danger onClick={() => onCancel(schedule)}>
            <Icon name="close" size={14} />
          </CardButton>
        </div>
      </header>
      <CardBody schedule={schedule} formatWhen={formatWhen} />
      {(start > 0 || end > 0) && (
        <div className="dvr-card-padding">{`${t('padding')}: ${t('dashboard.paddingLine', { start, end })}`}</div>
      )}
      <RecurrenceBlock schedule={schedule} formatWhen={formatWhen} />
    </article>
  );
}
