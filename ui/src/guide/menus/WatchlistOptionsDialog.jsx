import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import DialogFrame, { ProgramSummary } from './DialogFrame.jsx';
import { AUTOSWITCH_MAX_SECONDS, REMINDER_MAX_MINUTES, clampedNumber } from './programActions.js';

const DEFAULT_OPTIONS = Object.freeze({
  reminder_enabled: true, reminder_minutes: 0, autoswitch_enabled: false, autoswitch_seconds_before: 0,
});

function Option({ label, checked, onToggle, children }) {
  return (
    <section className="dialog-card program-dialog-card">
      <label className="program-dialog-check">
        <input type="checkbox" checked={checked} onChange={(event) => onToggle(event.target.checked)} />
        <span className="program-dialog-label">{label}</span>
      </label>
      <fieldset className="program-dialog-fieldset" disabled={!checked}>{children}</fieldset>
    </section>
  );
}

function NumberLine({ before, after, value, max, onChange }) {
  return (
    <label className="program-dialog-row">
      <span>{before}</span>
      <input type="number" className="dialog-field" min="0" max={max} aria-label={before} value={value}
        onChange={(event) => onChange(clampedNumber(event.target.value, max))} />
      <span>{after}</span>
    </label>
  );
}

/**
 * Reminder and automatic switch of a watchlist entry; with `editing`, the
 * options of an existing item (`initial`). `onConfirm` receives the options.
 */
export default function WatchlistOptionsDialog({ program, channelName, clockFormat, initial, editing = false, onConfirm, onCancel }) {
  const { t } = useTranslation('epg');
  const [options, setOptions] = useState(() => {
    const start = { ...DEFAULT_OPTIONS, ...initial };
    return {
      reminder_enabled: Boolean(start.reminder_enabled),
      reminder_minutes: clampedNumber(start.reminder_minutes, REMINDER_MAX_MINUTES),
      autoswitch_enabled: Boolean(start.autoswitch_enabled),
      autoswitch_seconds_before: clampedNumber(start.autoswitch_seconds_before, AUTOSWITCH_MAX_SECONDS),
    };
  });
  const change = (changes) => setOptions((current) => ({ ...current, ...changes }));
  const seconds = options.autoswitch_seconds_before;
  return (
    <DialogFrame
      title={t(editing ? 'programMenu.watchlistDialog.editTitle' : 'programMenu.watchlistDialog.addTitle')}
      className="watchlist-options-dialog"
      onCancel={onCancel}
      footer={(
        <>
          <button type="button" className="btn-secondary" onClick={onCancel}>{t('programMenu.cancel')}</button>
          <button type="button" className="btn-primary" onClick={() => onConfirm(options)}>
            {t(editing ? 'programMenu.watchlistDialog.confirmEdit' : 'programMenu.watchlistDialog.confirmAdd')}
          </button>
        </>
      )}
    >
      <ProgramSummary program={program} channelName={channelName} clockFormat={clockFormat} />
      <Option label={t('programMenu.watchlistDialog.reminder')} checked={options.reminder_enabled}
        onToggle={(on) => change({ reminder_enabled: on })}>
        <NumberLine before={t('programMenu.watchlistDialog.remindMe')} after={t('programMenu.watchlistDialog.minutesBefore')}
          value={options.reminder_minutes} max={REMINDER_MAX_MINUTES} onChange={(n) => change({ reminder_minutes: n })} />
        {options.reminder_minutes === 0 && <div className="dialog-hint">{t('programMenu.watchlistDialog.atStart')}</div>}
      </Option>
      <Option label={t('programMenu.watchlistDialog.autoswitch')} checked={options.autoswitch_enabled}
        onToggle={(on) => change({ autoswitch_enabled: on })}>
        <NumberLine before={t('programMenu.watchlistDialog.autoswitchLabel')} after={t('programMenu.watchlistDialog.secondsBefore')}
          value={seconds} max={AUTOSWITCH_MAX_SECONDS} onChange={(n) => change({ autoswitch_seconds_before: n })} />
        <div className="dialog-hint">
          {seconds === 0
            ? t('programMenu.watchlistDialog.atStart')
            : t('programMenu.watchlistDialog.willSwitch', { name: channelName, seconds })}
        </div>
      </Option>
    </DialogFrame>
  );
}
