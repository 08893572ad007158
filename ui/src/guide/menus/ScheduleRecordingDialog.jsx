import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import DialogFrame, { ProgramSummary } from './DialogFrame.jsx';
import {
  DEFAULT_REPEAT_DAYS, END_PRESETS, FALLBACK_PADDINGS, START_PRESETS, paddingSeconds, recurrenceOf, splitSeconds, wholeNumber,
} from './programActions.js';

const RECURRENCES = ['once', 'daily', 'weekly', 'every'];

/** A number of seconds written as "1m 30s", zero parts left out, "0s" for none. */
export function useDurationText() {
  const { t } = useTranslation('epg');
  return (total) => {
    const { minutes, seconds } = splitSeconds(total);
    const parts = [];
    if (minutes > 0) parts.push(t('programMenu.duration.minutes', { minutes }));
    if (seconds > 0) parts.push(t('programMenu.duration.seconds', { seconds }));
    return parts.length ? parts.join(' ') : t('programMenu.duration.zero');
  };
}

/** A typed field: may stay empty while typing, else a non-negative whole number. */
const typed = (text) => (text === '' ? '' : String(wholeNumber(text)));

function PaddingCard({ id, label, hint, value, presets, tagKey, onChange }) {
  const { t } = useTranslation('epg');
  const duration = useDurationText();
  const total = paddingSeconds(value);
  const tag = total === 0
    ? t('programMenu.scheduleDialog.onTime', { duration: duration(0) })
    : t(`programMenu.scheduleDialog.${tagKey}`, { duration: duration(total) });
  const field = (part, unit) => (
    <label className="program-dialog-unit">
      <input
        type="number"
        className="dialog-field"
        min="0"
        inputMode="numeric"
        aria-label={`${label} ${unit}`}
        value={value[part]}
        onChange={(event) => onChange({ ...value, [part]: typed(event.target.value) })}
        onBlur={() => { if (value[part] === '') onChange({ ...value, [part]: '0' }); }}
      />
      <span>{unit}</span>
    </label>
  );
  return (
    <section className="dialog-card program-dialog-card" aria-labelledby={`${id}-label`}>
      <div className="program-dialog-card-head">
        <span id={`${id}-label`} className="program-dialog-label">{label}</span>
        <span className="program-dialog-tag" data-testid={`${id}-tag`}>{tag}</span>
      </div>
      <div className="dialog-hint">{hint}</div>
      <div className="program-dialog-row">
        {field('minutes', t('programMenu.scheduleDialog.min'))}
        {field('seconds', t('programMenu.scheduleDialog.sec'))}
      </div>
      <div className="program-dialog-presets">
        {presets.map((seconds) => (
          <button
            key={seconds}
            type="button"
            className={`program-dialog-preset${seconds === total ? ' is-active' : ''}`}
            aria-pressed={seconds === total}
            onClick={() => {
              const split = splitSeconds(seconds);
              onChange({ minutes: String(split.minutes), seconds: String(split.seconds) });
            }}
          >
            {duration(seconds)}
          </button>
        ))}
      </div>
    </section>
  );
}

const fields = (seconds) => {
  const { minutes, seconds: rest } = splitSeconds(seconds);
  return { minutes: String(minutes), seconds: String(rest) };
};

/**
 * The options of a recording: title, recurrence and paddings. `onConfirm`
 * receives { title, recurrence, startPadding, endPadding } (seconds).
 */
export default function ScheduleRecordingDialog({ program, channelName, clockFormat, defaults = FALLBACK_PADDINGS, onConfirm, onCancel }) {
  const { t } = useTranslation('epg');
  const [title, setTitle] = useState(program.title ?? '');
  const [kind, setKind] = useState('once');
  const [days, setDays] = useState(String(DEFAULT_REPEAT_DAYS));
  const [start, setStart] = useState(() => fields(defaults.start));
  const [end, setEnd] = useState(() => fields(defaults.end));
  const confirm = () => onConfirm({
    title: title.trim() || program.title,
    recurrence: recurrenceOf(kind, days),
    startPadding: paddingSeconds(start),
    endPadding: paddingSeconds(end),
  });
  return (
    <DialogFrame
      title={t('programMenu.scheduleDialog.title')}
      subtitle={t('programMenu.scheduleDialog.subtitle')}
      className="schedule-recording-dialog"
      onCancel={onCancel}
      footer={(
        <>
          <button type="button" className="btn-secondary" onClick={onCancel}>{t('programMenu.cancel')}</button>
          <button type="button" className="btn-primary" onClick={confirm}>{t('programMenu.scheduleDialog.confirm')}</button>
        </>
      )}
    >
      <ProgramSummary program={program} channelName={channelName} clockFormat={clockFormat} badges />
      <label className="program-dialog-field">
        <span className="program-dialog-label">{t('programMenu.scheduleDialog.recordingTitle')}</span>
        <span className="program-dialog-row">
          <input type="text" className="dialog-field" value={title} onChange={(event) => setTitle(event.target.value)} />
          {title !== program.title && (
            <button type="button" className="btn-secondary" title={t('programMenu.scheduleDialog.resetHint')}
              onClick={() => setTitle(program.title ?? '')}>
              {t('programMenu.scheduleDialog.reset')}
            </button>
          )}
        </span>
      </label>
      <div className="program-dialog-field">
        <span className="program-dialog-label">{t('programMenu.scheduleDialog.recurrence')}</span>
        <div className="program-dialog-presets" role="radiogroup" aria-label={t('programMenu.scheduleDialog.recurrence')}>
          {RECURRENCES.map((value) => (
            <button key={value} type="button" role="radio" aria-checked={kind === value}
              className={`program-dialog-preset${kind === value ? ' is-active' : ''}`} onClick={() => setKind(value)}>
              {t(`programMenu.scheduleDialog.${value}`)}
            </button>
          ))}
        </div>
        {kind === 'every' && (
          <label className="program-dialog-row">
            <span>{t('programMenu.scheduleDialog.repeatEvery')}</span>
            <input type="number" className="dialog-field" min="1" max="365" aria-label={t('programMenu.scheduleDialog.repeatEvery')} value={days} onChange={(event) => setDays(event.target.value)} />
            <span>{t('programMenu.scheduleDialog.days')}</span>
          </label>
        )}
      </div>
      <div className="program-dialog-field">
        <span className="program-dialog-label">{t('programMenu.scheduleDialog.paddingSettings')}</span>
        <div className="program-dialog-cards">
          <PaddingCard id="start-padding" label={t('programMenu.scheduleDialog.startPadding')}
            hint={t('programMenu.scheduleDialog.startPaddingHint')} value={start} presets={START_PRESETS} tagKey="early"
            onChange={setStart} />
          <PaddingCard id="end-padding" label={t('programMenu.scheduleDialog.endPadding')}
            hint={t('programMenu.scheduleDialog.endPaddingHint')} value={end} presets={END_PRESETS} tagKey="cushion"
            onChange={setEnd} />
        </div>
      </div>
    </DialogFrame>
  );
}
