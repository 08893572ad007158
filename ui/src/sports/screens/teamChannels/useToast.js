import { useCallback, useEffect, useRef, useState } from 'react';

export const TOAST_MS = 4000;

/** One toast at a time ({text, kind}); each shows for four seconds unless a newer one replaces it. */
export function useToast() {
  const [toast, setToast] = useState(null);
  const timer = useRef(null);
  const show = useCallback((text, kind = 'info') => {
    clearTimeout(timer.current);
    setToast({ text, kind });
    timer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [toast, show];
}
