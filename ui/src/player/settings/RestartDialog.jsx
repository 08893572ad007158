import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { relaunch } from '../../shell/process.js';

const failureOf = (answer) => {
  if (answer && answer.success !== false) return null;
  return String(answer?.error ?? '') || 'not saved';
};

/**
 * Asks whether to restart now. `onSave` stores what the dialog stands for and
 * answers the write's outcome (or a list of them); "Restart Now" restarts
 * only after every write succeeded, else the dialog stays and names the
 * failure: a restart would start the player on the old values. A click on the
 * dim background closes it without saving.
 */
export default function RestartDialog({ message, laterLabel, onSave, onClose }) {
  const { t } = useTranslation('settings');
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);
  const restartRef = useRef(null);
  useEffect(() => restartRef.current?.focus(), []);
  useEscapeKey(onClose, { first: true });

  const answer = async (restart) => {
    setBusy(true);
    const outcome = await onSave();
    const answers = Array.isArray(outcome) ? outcome : [outcome];
    const failure = answers.map(failureOf).find((text) => text !== null);
    if (!restart) {
      onClose();
      return;
    }
    if (failure !== undefined) {
      setBusy(false);
      setError(failure);
      return;
    }
    onClose();
    try {
      await relaunch();
    } catch {
      // the values are saved: they apply at the next start
    }
  };

  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="restart-dialog-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <h2 id="restart-dialog-title">{t('playbackSettings.restart.title')}</h2>
        <p className="confirm-message">{message}</p>
        <p className="confirm-message">{t('playbackSettings.restart.question')}</p>
        {error !== null && <p className="playback-settings-error" role="alert">{t('playbackSettings.restart.saveFailed', { error })}</p>}
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => answer(false)}>{laterLabel}</button>
          <button type="button" className="btn-primary" ref={restartRef} disabled={busy} onClick={() => answer(true)}>
            {t('playbackSettings.restart.now')}
          </button>
        </div>
      </div>
    </div>
  );
}
