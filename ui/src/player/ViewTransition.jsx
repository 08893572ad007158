import { useEffect, useState } from 'react';

export const ENTER_DELAY_MS = 10;
export const EXIT_DURATION_MS = 220;

/** Mounts a full-screen view with an enter step and keeps it for its exit step. */
export default function ViewTransition({ visible, children, keepMounted = false }) {
  const [mounted, setMounted] = useState(visible);
  const [phase, setPhase] = useState(visible ? 'enter' : 'idle');

  useEffect(() => {
    let timer;
    if (visible) {
      setMounted(true);
      timer = setTimeout(() => setPhase('enter'), ENTER_DELAY_MS);
    } else {
      setPhase((current) => (current === 'idle' ? current : 'exit'));
      if (!keepMounted) timer = setTimeout(() => setMounted(false), EXIT_DURATION_MS);
    }
    return () => clearTimeout(timer);
  }, [visible, keepMounted]);

  if (!mounted) return null;
  let stateClass = '';
  if (phase === 'enter' && visible) stateClass = ' view-enter-active';
  else if (phase === 'exit') stateClass = ' view-exit-active';
  return (
    <div className={`view-transition-container${stateClass}`} aria-hidden={visible ? undefined : true} inert={!visible}>
      {children}
    </div>
  );
}
