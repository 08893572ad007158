import { useId, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import SliderRow from '../../kit/SliderRow.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { recurrenceChoice, recurrenceText } from './recurrence.js';
import '../../kit/dialog.css';

export const PADDING_STEP_SEC = 30;
export const START_PADDING_MAX_SEC = 300;
export const END_PADDING_MAX_SEC = 600;
const DEFAULT_START_PADDING_SEC = 60;
const DEFAULT_END_PADDING_SEC = 300;
const KINDS = ['once', 'daily', 'weekly', 'every'];
const KIND_LABEL_KEYS = { once: 'dvr:once', daily: 'dvr:daily', weekly: 'dvr:weekly', every: 'dvr:everyXDays' };

// A stored padding in seconds; the default only where the schedule has none.
function paddingOf(value, fallback) {
  if (value === null || value === undefined || value === '') return fallback;
  const seconds = Number(value);
  return Number.isFinite(seconds) ? seconds : fallback;
}

function openingValues(schedule) {
  const start = paddingOf(schedule.start_padding_sec, DEFAULT_START_PADDING_SEC);
  const end = paddingOf(schedule.end_padding_sec, DEFAULT_END_PADDING_SEC);
  return {
    start,
    end,
    // A cushion set longer elsewhere stays reachable and is saved as it is until the slider moves.
    startMax: Math.max(START_PADDING_MAX_SEC, start),
    endMax: Math.max(END_PADDING_MAX_SEC, end),
    ...recurrenceChoice(schedule.recurrence),
  };
}

/**
 * The paddings and repetition of one schedule, over the whole page. `onSave`
 * gets { startPaddingSec, endPaddingSec, recurrence } (no recurrence for
 * "once") and answers a promise; `blocked` keeps Escape for a dialog above.
 */
export default function EditScheduleDialog({ schedule, formatWhen, onSave, onClose, blocked = false }) {
  const { t } = useTranslation('dvr');
  const [opening] = useState(() => openingValues(schedule));
  const [start, setStart] = useState(opening.start);
  const [end, setEnd] = useState(opening.end);
  const [kind, setKind] = useState(opening.kind);
  const [days, setDays] = useState(opening.days);
  const [saving, setSaving] = useState(false);
  const ids = useId();
  useEscapeKey(onClose, { first: true, active: !blocked });

  const save = async () => {
    setSaving(true);
    try {
      await onSave({
        startPaddingSec: start,
        endPaddingSec: end,
        recurrence: kind === 'once' ? undefined : recurrenceText(kind, days),
      });
    } finally {
      setSaving(false);
    }
  };

  return createPortal(
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal dvr-edit-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="dialog-head">
          <h3 id={`${ids}-title`}>{t('editRecording')}</h3>
          <button type="button" className="dialog-close" aria-label={t('dashboard.close')} onClick={onClose}>✕</button>
        </header>
        <div className="dvr-edit-summary">
          <div className="dvr-card-title">{schedule.program_title}</div>
          <div className="dialog-hint">{schedule.channel_name}</div>
          <div className="dialog-hint">{formatWhen(schedule.scheduled_start)}</div>
        </div>
        <SliderRow
          id={`${ids}-start`}
          label={t('startPadding')}
          hint={t('dashboard.startPaddingHint')}
          min={0}
          max={opening.startMax}
          step={PADDING_STEP_SEC}
          value={start}
          display={t('dashboard.seconds', { n: start })}
          onChange={setStart}
        />
        <SliderRow
          id={`${ids}-end`}
          label={t('dashboard.endPadding')}
          hint={t('dashboard.endPaddingHint')}
          min={0}
          max={opening.endMax}
          step={PADDING_STEP_SEC}
          value={end}
          display={t('dashboard.seconds', { n: end })}
          onChange={setEnd}
        />
        <div className="theme-field">
          <label className="theme-field-label" htmlFor={`${ids}-recurrence`}>{t('dashboard.recurrence')}</label>
          <select id={`${ids}-recurrence`} className="dialog-field" value={kind} onChange={(event) => setKind(event.target.value)}>
            {KINDS.map((option) => <option key={option} value={option}>{t(KIND_LABEL_KEYS[option])}</option>)}
          </select>
        </div>
        {kind === 'every' && (
          <div className="theme-field">
            <label className="theme-field-label" htmlFor={`${ids}-days`}>{t('days')}</label>
            <input
              id={`${ids}-days`}
              className="dialog-field dvr-days"
              type="number"
              min={1}
              value={days}
              onChange={(event) => setDays(Math.max(1, Number.parseInt(event.target.value, 10) || 1))}
            />
          </div>
        )}
        <footer className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('common:cancel')}</button>
          <button type="button" className="btn-primary" disabled={saving} onClick={save}>
            {saving ? t('dashboard.saving') : t('dashboard.saveChanges')}
          </button>
        </footer>
      </div>
    </div>,
    document.body,
  );
}
