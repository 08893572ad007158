import { useId, useState } from 'react';
import { useEscapeKey } from '../../kit/useEscapeKey.js';

/**
 * Asks for one line of text: Enter or the confirm button answer `onConfirm`
 * with the typed text (possibly empty); Escape, Cancel and a press on the
 * backdrop answer `onCancel`.
 */
export default function TextEntryDialog({
  title, message, initial = '', placeholder, confirmLabel, cancelLabel, onConfirm, onCancel,
}) {
  const [text, setText] = useState(initial);
  const id = useId();
  useEscapeKey(onCancel, { first: true });
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onCancel}>
      <div className="modal confirm-dialog" role="dialog" aria-modal="true" aria-labelledby={`${id}-title`} onMouseDown={(event) => event.stopPropagation()}>
        <h2 id={`${id}-title`}>{title}</h2>
        {message && <p className="confirm-message">{message}</p>}
        <input
          className="settings-text-input vod-text-entry"
          type="text"
          value={text}
          placeholder={placeholder}
          aria-label={title}
          autoFocus
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onConfirm(text);
          }}
        />
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onCancel}>{cancelLabel}</button>
          <button type="button" className="btn-primary" onClick={() => onConfirm(text)}>{confirmLabel}</button>
        </div>
      </div>
    </div>
  );
}
