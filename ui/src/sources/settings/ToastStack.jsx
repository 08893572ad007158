import { useToastStore } from '../../epg/toasts.js';

/** The page's short messages, over the settings while they are open. */
export default function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const removeToast = useToastStore((s) => s.removeToast);
  if (toasts.length === 0) return null;
  return (
    <div className="settings-toasts" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <button key={toast.id} type="button" className={`settings-toast ${toast.type}`} onClick={() => removeToast(toast.id)}>
          {toast.message}
        </button>
      ))}
    </div>
  );
}
