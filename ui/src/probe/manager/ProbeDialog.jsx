import { useEscapeKey } from '../../kit/useEscapeKey.js';

const ICONS = { success: '✓', warning: '⚠', info: 'ℹ', confirm: '?' };

/**
 * The manager's one dialog: { kind, title, message, preview, cancelLabel,
 * middle: { label, run }, confirm: { label, run, danger } }. A click
 * outside, Escape and the cancel button dismiss it.
 */
export default function ProbeDialog({ dialog, onDismiss, okLabel }) {
  useEscapeKey(onDismiss, { first: true });
  const confirm = dialog.confirm ?? { label: okLabel };
  const run = (action) => () => {
    onDismiss();
    action?.();
  };
  return (
    <div
      className="modal-backdrop probe-dialog-backdrop"
      role="presentation"
      onMouseDown={(event) => {
        // The manager's own backdrop lies behind: this click only dismisses the dialog.
        event.stopPropagation();
        onDismiss();
      }}
    >
      <div
        className={`modal probe-dialog is-${dialog.kind}`}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="probe-dialog-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="probe-dialog-head">
          <span className="probe-dialog-icon" aria-hidden="true">{ICONS[dialog.kind] ?? ICONS.info}</span>
          <h2 id="probe-dialog-title">{dialog.title}</h2>
        </div>
        {dialog.message && <p className="confirm-message">{dialog.message}</p>}
        {dialog.preview}
        {dialog.choices && (
          <div className="probe-dialog-choices">
            {dialog.choices.map((choice) => (
              <button key={choice.label} type="button" className="probe-dialog-choice" onClick={run(choice.run)}>
                <strong>{choice.label}</strong>
                <small>{choice.hint}</small>
              </button>
            ))}
          </div>
        )}
        <div className="confirm-buttons">
          {dialog.cancelLabel && <button type="button" className="btn-secondary" onClick={onDismiss}>{dialog.cancelLabel}</button>}
          {dialog.middle && <button type="button" className="btn-secondary" onClick={run(dialog.middle.run)}>{dialog.middle.label}</button>}
          {!dialog.choices && (
            <button type="button" className={confirm.danger ? 'btn-danger' : 'btn-primary'} onClick={run(confirm.run)}>
              {confirm.label}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
