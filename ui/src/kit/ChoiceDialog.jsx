import { useEffect, useRef } from 'react';
import { useEscapeKey } from './useEscapeKey.js';
import './dialog.css';

/**
 * A question with several answers over the whole page. `choices` are
 * { label, onSelect, kind } with kind "primary", "danger" or "secondary"
 * (the default), shown in order before the cancel button. Focus starts on
 * cancel, so Enter never picks a destructive answer by accident; Escape
 * answers with cancel too.
 */
export default function ChoiceDialog({ title, message, choices, cancelLabel, onCancel }) {
  const cancelRef = useRef(null);
  useEffect(() => cancelRef.current?.focus(), []);
  useEscapeKey(onCancel, { first: true });
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation">
      <div className="modal confirm-dialog choice-dialog" role="alertdialog" aria-modal="true" aria-labelledby="choice-dialog-title">
        <h2 id="choice-dialog-title">{title}</h2>
        <p className="confirm-message">{message}</p>
        <div className="confirm-buttons">
          {choices.map(({ label, onSelect, kind = 'secondary' }) => (
            <button key={label} type="button" className={`btn-${kind}`} onClick={onSelect}>{label}</button>
          ))}
          <button type="button" className="btn-secondary" ref={cancelRef} onClick={onCancel}>{cancelLabel}</button>
        </div>
      </div>
    </div>
  );
}
