import { useCallback, useEffect, useRef, useState } from 'react';

export const SUCCESS_SHOWN_MS = 2000;

/**
 * Links an account with a code the user enters elsewhere: asks for the code,
 * counts its lifetime down once a second and polls until the service answers.
 * `requestCode()` -> the code answer; `poll(answer)` -> {success, slowDown,
 * error}; `intervalOf(answer)` the seconds between polls. Phases: idle,
 * polling, success (for two seconds), error with {kind: "request" | "poll" |
 * "expired", message}. A poll answered after a cancel is ignored.
 */
export function useCodeLink({ requestCode, poll, intervalOf }) {
  const [phase, setPhase] = useState('idle');
  const [code, setCode] = useState(null);
  const [remaining, setRemaining] = useState(0);
  const [error, setError] = useState(null);
  const run = useRef({ generation: 0, countdown: null, poller: null, done: null });

  const stopTimers = useCallback(() => {
    const now = run.current;
    clearInterval(now.countdown);
    clearTimeout(now.poller);
    now.countdown = null;
    now.poller = null;
  }, []);
  const cancel = useCallback(() => {
    run.current.generation += 1;
    stopTimers();
    clearTimeout(run.current.done);
    setPhase('idle');
    setCode(null);
    setError(null);
  }, [stopTimers]);
  useEffect(() => () => {
    run.current.generation += 1;
    stopTimers();
    clearTimeout(run.current.done);
  }, [stopTimers]);

  const start = useCallback(async () => {
    const generation = run.current.generation + 1;
    run.current.generation = generation;
    stopTimers();
    setError(null);
    const current = () => run.current.generation === generation;
    const fail = (kind, message) => {
      if (!current()) return;
      stopTimers();
      setPhase('error');
      setError({ kind, message });
    };
    let answer;
    try {
      answer = await requestCode();
    } catch (failure) {
      fail('request', failure?.message ?? '');
      return;
    }
    if (!current()) return;
    let left = Math.max(0, Math.floor(Number(answer?.expires_in) || 0));
    let interval = intervalOf(answer);
    setCode(answer);
    setRemaining(left);
    setPhase('polling');
    run.current.countdown = setInterval(() => {
      left -= 1;
      setRemaining(Math.max(0, left));
      if (left <= 0) fail('expired', '');
    }, 1000);
    const next = () => {
      run.current.poller = setTimeout(async () => {
        const result = await poll(answer).catch((failure) => ({ success: false, error: failure?.message ?? '' }));
        if (!current() || run.current.countdown === null) return;
        if (result?.success) {
          stopTimers();
          setPhase('success');
          setCode(null);
          run.current.done = setTimeout(() => {
            if (current()) setPhase('idle');
          }, SUCCESS_SHOWN_MS);
          return;
        }
        if (result?.error) {
          fail('poll', result.error);
          return;
        }
        if (result?.slowDown) interval += 5;
        next();
      }, interval * 1000);
    };
    next();
  }, [intervalOf, poll, requestCode, stopTimers]);

  return { phase, code, remaining, error, start, cancel };
}
