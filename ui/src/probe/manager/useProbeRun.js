import { useCallback, useEffect, useRef, useState } from 'react';
import { mergeResults } from './results.js';

/**
 * A probe run's state: results, progress and summary, running and paused,
 * and the handle of the native scan. Removing the view cancels the scan.
 */
export function useProbeRun(client) {
  const [results, setResults] = useState([]);
  const [progress, setProgress] = useState(null);
  const [summary, setSummary] = useState(null);
  const [running, setRunning] = useState(false);
  const [paused, setPaused] = useState(false);
  const handleRef = useRef(null);

  useEffect(() => () => {
    handleRef.current?.cancel().catch(() => {});
    handleRef.current = null;
  }, []);

  const start = useCallback(async (inputs, options, { keepResults = false } = {}) => {
    setRunning(true);
    setPaused(false);
    if (!keepResults) {
      setProgress(null);
      setSummary(null);
      setResults([]);
    }
    const previous = handleRef.current;
    handleRef.current = null;
    await previous?.cleanup().catch(() => {});
    try {
      handleRef.current = await client.runChannelProbe(inputs, options, {
        onProgress: setProgress,
        onBatch: (batch) => setResults((current) => mergeResults(current, batch)),
        onFinished: (finished) => {
          setSummary(finished);
          setRunning(false);
          setPaused(false);
        },
        onError: () => setRunning(false),
      });
    } catch {
      setRunning(false);
    }
  }, [client]);

  const pause = useCallback(async () => {
    await handleRef.current?.pause().catch(() => {});
    setPaused(true);
  }, []);

  const resume = useCallback(async () => {
    await handleRef.current?.resume().catch(() => {});
    setPaused(false);
  }, []);

  const stop = useCallback(async () => {
    const handle = handleRef.current;
    handleRef.current = null;
    setRunning(false);
    setPaused(false);
    await handle?.cancel().catch(() => {});
  }, []);

  const replaceResult = useCallback((result) => setResults((current) => mergeResults(current, [result])), []);

  return { results, progress, summary, running, paused, start, pause, resume, stop, replaceResult };
}
