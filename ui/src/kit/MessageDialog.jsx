import { useEffect, useRef } from 'react';

/** A message over the whole page with one button; Escape and Enter close it too. */
export default function MessageDialog({ title, message, buttonLabel, onClose, tone = 'info' }) {
  const buttonRef = useRef(null);
  useEffect(() => {
    buttonRef.current?.focus();
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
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
