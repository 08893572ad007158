import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import DialogFrame, { ProgramSummary } from './DialogFrame.jsx';
import { wholeNumber } from './programActions.js';

function MinutesField({ label, hint, value, onChange }) {
  return (
    <label className="program-dialog-field">
      <span className="program-dialog-label">{label}</span>
      <input type="number" className="dialog-field" min="0" aria-label={label} value={value}
        onChange={(event) => onChange(event.target.value === '' ? '' : String(wholeNumber(event.target.value)))}
        onBlur={() => { if (value === '') onChange('0'); }} />
      <span className="dialog-hint">{hint}</span>
    </label>
  );
}

/**
 * The paddings of a catch-up recording, in minutes, starting from the
 * catch-up settings. `onConfirm` receives { startPadding, endPadding }.
 */
export default function CatchupDownloadDialog({ program, channelName, clockFormat, startPadding = 0, endPadding = 0, onConfirm, onCancel }) {
  const { t } = useTranslation('epg');
  const [start, setStart] = useState(String(wholeNumber(startPadding)));
  const [end, setEnd] = useState(String(wholeNumber(endPadding)));
  return (
    <DialogFrame
      title={t('programMenu.catchupDialog.title')}
      className="catchup-download-dialog"
      onCancel={onCancel}
      footer={(
        <>
          <button type="button" className="btn-secondary" onClick={onCancel}>{t('programMenu.cancel')}</button>
          <button type="button" className="btn-primary"
            onClick={() => onConfirm({ startPadding: wholeNumber(start), endPadding: wholeNumber(end) })}>
            {t('programMenu.catchupDialog.confirm')}
          </button>
        </>
      )}
    >
      <ProgramSummary program={program} channelName={channelName} clockFormat={clockFormat} />
      <MinutesField label={t('programMenu.catchupDialog.startPadding')} hint={t('programMenu.catchupDialog.startPaddingHint')}
        value={start} onChange={setStart} />
      <MinutesField label={t('programMenu.catchupDialog.endPadding')} hint={t('programMenu.catchupDialog.endPaddingHint')}
        value={end} onChange={setEnd} />
    </DialogFrame>
  );
}
