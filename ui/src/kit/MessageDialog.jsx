import { useEffect, useRef } from 'react';
import { useEscapeKey } from './useEscapeKey.js';

/** A message over the whole page with one button; Escape and Enter close it too. */
export default function MessageDialog({ title, message, buttonLabel, onClose, tone = 'info' }) {
  const buttonRef = useRef(null);
  useEffect(() => buttonRef.current?.focus(), []);
  useEscapeKey(onClose, { first: true });
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className={`modal confirm-dialog message-dialog is-${tone}`}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="message-dialog-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        {title && <h2 id="message-dialog-title">{title}</h2>}
        <p className="confirm-message">{message}</p>
        <div className="confirm-buttons">
          <button type="button" className="btn-primary" ref={buttonRef} onClick={onClose}>{buttonLabel}</button>
        </div>
      </div>
    </div>
  );
}
