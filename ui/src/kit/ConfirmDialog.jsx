import { useEffect, useRef } from 'react';
import { useEscapeKey } from './useEscapeKey.js';

/** A question over the whole page; Escape answers with the cancel button. */
export default function ConfirmDialog({ title, message, confirmLabel, cancelLabel, onConfirm, onCancel }) {
  const confirmRef = useRef(null);
  useEffect(() => confirmRef.current?.focus(), []);
  useEscapeKey(onCancel, { first: true });
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation">
      <div className="modal confirm-dialog" role="alertdialog" aria-modal="true" aria-labelledby="confirm-title">
        <h2 id="confirm-title">{title}</h2>
        <p className="confirm-message">{message}</p>
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>{cancelLabel}</button>
          <button type="button" className="btn-primary" ref={confirmRef} onClick={onConfirm}>{confirmLabel}</button>
        </div>
      </div>
    </div>
  );
}
