import { create } from 'zustand';

export const TOAST_LIFETIME_MS = 6_000;

let nextId = 1;
const timers = new Map();

/** Short messages shown over the page; repeated errors fold into the latest error toast. */
export const useToastStore = create((set, get) => {
  const schedule = (id) => {
    clearTimeout(timers.get(id));
    timers.set(id, setTimeout(() => get().removeToast(id), TOAST_LIFETIME_MS));
  };
  return {
    toasts: [],
    addToast(message, type = 'info') {
      const text = typeof message === 'string' ? message : String(message?.message ?? message ?? '');
      const { toasts } = get();
      if (type === 'error') {
        const latest = [...toasts].reverse().find((toast) => toast.type === 'error');
        if (latest) {
          set({
            toasts: toasts.map((toast) => (toast.id === latest.id
              ? { ...toast, message: `${toast.message}\n${text}`, count: toast.count + 1 }
              : toast)),
          });
          schedule(latest.id);
          return latest.id;
        }
      }
      const id = nextId++;
      set({ toasts: [...toasts, { id, message: text, type, ...(type === 'error' ? { count: 1 } : {}) }] });
      schedule(id);
      return id;
    },
    removeToast(id) {
      clearTimeout(timers.get(id));
      timers.delete(id);
      set({ toasts: get().toasts.filter((toast) => toast.id !== id) });
    },
  };
});
