import { useState } from 'react';

/**
 * Asks for a name: `onSave(name)` with the trimmed name; Save is offered only
 * for a non-empty one unless `allowEmpty`. A press outside cancels unless
 * `closeOnBackdrop` is false.
 */
export default function NameDialog({
  title, message, initial = '', placeholder, saveLabel, cancelLabel, onSave, onCancel, allowEmpty = false, closeOnBackdrop = true,
}) {
  const [name, setName] = useState(initial);
  const trimmed = name.trim();
  const savable = allowEmpty || Boolean(trimmed);
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={closeOnBackdrop ? onCancel : undefined}>
      <div className="modal confirm-dialog" role="dialog" aria-modal="true" aria-labelledby="name-dialog-title" onMouseDown={(event) => event.stopPropagation()}>
        <h2 id="name-dialog-title">{title}</h2>
        <label className="confirm-message" htmlFor="name-dialog-input">{message}</label>
        <input
          id="name-dialog-input"
          className="settings-text-input"
          type="text"
          value={name}
          placeholder={placeholder}
          autoFocus
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && savable) onSave(trimmed);
            if (event.key === 'Escape') onCancel();
          }}
        />
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>{cancelLabel}</button>
          <button type="button" className="btn-primary" disabled={!savable} onClick={() => onSave(trimmed)}>{saveLabel}</button>
        </div>
      </div>
    </div>
  );
}
