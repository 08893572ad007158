import { useEffect, useRef, useState } from 'react';

/** A short-lived text (a confirmation on a button): `flash(text, ms)` shows it, then it goes. */
export function useFlash() {
  const [text, setText] = useState(null);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = (next, ms) => {
    clearTimeout(timer.current);
    setText(next);
    timer.current = setTimeout(() => setText(null), ms);
  };
  return [text, flash];
}
