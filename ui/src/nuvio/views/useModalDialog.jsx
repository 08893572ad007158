import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

const ICONS = { info: 'ℹ', success: '✓', error: '!', confirm: '?' };

function ModalDialog({ dialog, onClose }) {
  const { t } = useTranslation('common');
  const [text, setText] = useState(dialog.initialValue ?? '');
  const confirmRef = useRef(null);
  const inputRef = useRef(null);
  const isConfirm = dialog.type === 'confirm';
  const finish = useCallback((handler, ...args) => {
    onClose();
    handler?.(...args);
  }, [onClose]);
  const confirm = () => finish(dialog.onConfirm, dialog.prompt ? text : undefined);
  const cancel = () => finish(dialog.onCancel);
  useEffect(() => (inputRef.current ?? confirmRef.current)?.focus(), []);
  const keyDown = (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    } else if (event.key === 'Enter' && isConfirm) {
      event.preventDefault();
      confirm();
    }
  };
  const backdrop = dialog.closeOnBackdrop === false ? undefined : cancel;
  return (
    <div className="modal-backdrop confirm-backdrop nuvio-modal" role="presentation" onMouseDown={backdrop} onKeyDown={keyDown}>
      <div className={`modal confirm-dialog nuvio-modal__box is-${dialog.type}`} role={isConfirm ? 'alertdialog' : 'dialog'}
        aria-modal="true" aria-labelledby="nuvio-modal-title" onMouseDown={(event) => event.stopPropagation()}>
        <div className="nuvio-modal__head">
          <span className="nuvio-modal__icon" aria-hidden="true">{ICONS[dialog.type] ?? ICONS.info}</span>
          <h2 id="nuvio-modal-title">{dialog.title}</h2>
        </div>
        {dialog.message && <p className="confirm-message">{dialog.message}</p>}
        {dialog.prompt && (
          <input ref={inputRef} className="settings-text-input" type="text" value={text} placeholder={dialog.placeholder}
            aria-label={dialog.title} onChange={(event) => setText(event.target.value)} />
        )}
        <div className="confirm-buttons">
          {isConfirm && <button type="button" className="btn-secondary" onClick={cancel}>{dialog.cancelText ?? t('cancel')}</button>}
          {isConfirm && dialog.onThird && (
            <button type="button" className="btn-secondary" onClick={() => finish(dialog.onThird)}>{dialog.thirdText ?? t('ignore')}</button>
          )}
          <button type="button" className="btn-primary" ref={confirmRef} onClick={isConfirm ? confirm : cancel}>
            {dialog.confirmText ?? (isConfirm && !dialog.prompt ? t('confirm') : t('ok'))}
          </button>
        </div>
      </div>
    </div>
  );
}

/**
 * One page dialog for a view's questions and notices: `showInfo`,
 * `showSuccess`, `showError` (title, message, button text), `showConfirm`
 * (title, message, onConfirm, onCancel, texts), `showConfirmThree` (adds a
 * middle button), `showPrompt` (answers the typed text), `showModal` (any
 * settings at once), `closeModal`, `isOpen` and `ModalComponent`, which draws
 * the open dialog.
 */
export function useModalDialog() {
  const [dialog, setDialog] = useState(null);
  const closeModal = useCallback(() => setDialog(null), []);
  const api = useMemo(() => {
    const notice = (type) => (title, message, buttonText) => setDialog({ type, title, message, confirmText: buttonText });
    return {
      showModal: (settings) => setDialog({ type: 'info', ...settings }),
      showInfo: notice('info'),
      showSuccess: notice('success'),
      showError: notice('error'),
      showConfirm: (title, message, onConfirm, onCancel, confirmText, cancelText) => setDialog({
        type: 'confirm', title, message, onConfirm, onCancel, confirmText, cancelText,
      }),
      showConfirmThree: (title, message, onConfirm, onThird, onCancel, texts = {}) => setDialog({
        type: 'confirm', title, message, onConfirm, onThird, onCancel, ...texts,
      }),
      showPrompt: (title, message, onConfirm, onCancel, { placeholder, initialValue, confirmText, cancelText, closeOnBackdrop } = {}) => setDialog({
        type: 'confirm', prompt: true, title, message, onConfirm: (value) => onConfirm?.(value ?? ''), onCancel, placeholder, initialValue,
        confirmText, cancelText, closeOnBackdrop,
      }),
    };
  }, []);
  const ModalComponent = useCallback(
    () => (dialog ? <ModalDialog key={`${dialog.type}:${dialog.title}`} dialog={dialog} onClose={closeModal} /> : null),
    [dialog, closeModal],
  );
  return { ...api, closeModal, isOpen: dialog !== null, ModalComponent };
}
