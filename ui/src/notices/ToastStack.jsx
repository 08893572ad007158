import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useToastStore } from '../uiState/toasts.js';
import Icon, { LineIcon } from '../kit/icons.jsx';
import './notices.css';

export const TOAST_LEAVE_MS = 300;

const CIRCLE = 'M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0-18 0';
const ErrorIcon = () => <LineIcon className="toast-icon" size={20} d={`${CIRCLE}M9 9l6 6M15 9l-6 6`} />;
const CheckIcon = () => <LineIcon className="toast-icon" size={20} d={`${CIRCLE}M8 12.5l2.5 2.5L16 9.5`} />;

/** One notice. Its text is shown as text, line breaks kept; never read as markup. */
export function ToastItem({ id, message, type, count }) {
  const { t } = useTranslation('common');
  const removeToast = useToastStore((s) => s.removeToast);
  const [hiding, setHiding] = useState(false);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const close = () => {
    setHiding(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => removeToast(id), TOAST_LEAVE_MS);
  };
  const isError = type === 'error';
  const chip = isError && count > 1 ? t('errorCount', { count }) : null;
  return (
    <div className={['toast', type, hiding ? 'hiding' : ''].filter(Boolean).join(' ')} role={isError ? 'alert' : 'status'}>
      {isError ? <ErrorIcon /> : <CheckIcon />}
      <div className="toast-message">{String(message ?? '')}</div>
      {chip && <span className="toast-count" title={chip}>{chip}</span>}
      <button type="button" className="toast-close" aria-label={t('close')} title={t('close')} onClick={close}>
        <Icon name="close" size={14} />
      </button>
    </div>
  );
}

/** The page's notices, oldest first, in the bottom right corner. */
export default function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  if (toasts.length === 0) return null;
  return createPortal(
    <div className="toast-container" aria-live="polite">
      {toasts.map((toast) => <ToastItem key={toast.id} {...toast} />)}
    </div>,
    document.body,
  );
}
