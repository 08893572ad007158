import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { clampShift, formatShift, SHIFT_LIMIT } from './classify.js';
import '../../kit/dialog.css';
import './header.css';

/**
 * Steps a source's EPG shift an hour at a time; each press applies at once.
 * `onApply(hours)` answers { ok }; a refused value goes back to the last good one.
 */
export default function EpgShiftDialog({ initialHours = 0, onApply, onClose }) {
  const { t } = useTranslation('epg');
  const [hours, setHours] = useState(() => clampShift(initialHours));
  useEscapeKey(onClose, { first: true });
  const step = async (delta) => {
    const previous = hours;
    const next = clampShift(previous + delta);
    if (next === previous) return;
    setHours(next);
    const result = await onApply(next);
    if (!result?.ok) setHours(previous);
  };
  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal epg-shift-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('header.shiftDialog.title')}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="dialog-head">
          <h3>{t('header.shiftDialog.title')}</h3>
        </div>
        <div className="epg-shift-controls">
          <button type="button" aria-label={t('header.shiftDialog.decrease')} title={t('header.shiftDialog.decrease')}
            disabled={hours <= -SHIFT_LIMIT} onClick={() => step(-1)}>−</button>
          <output className="epg-shift-value" aria-live="polite">{formatShift(hours)}</output>
          <button type="button" aria-label={t('header.shiftDialog.increase')} title={t('header.shiftDialog.increase')}
            disabled={hours >= SHIFT_LIMIT} onClick={() => step(1)}>+</button>
        </div>
        <p className="dialog-hint">{t('header.shiftDialog.hint')}</p>
        <div className="epg-shift-buttons">
          <button type="button" className="btn-primary" onClick={onClose}>{t('header.shiftDialog.close')}</button>
        </div>
      </div>
    </div>
  );
}
