import { useEffect, useState } from 'react';

/**
 * The programme a live channel shows now, as `getCurrentProgram(streamId)`
 * (the guide data's, handed in by the host) answers it; null while none is known.
 */
export function useCurrentProgramme(streamId, skip, getCurrentProgram) {
  const [programme, setProgramme] = useState(null);
  useEffect(() => {
    let active = true;
    setProgramme(null);
    if (!streamId || skip || !getCurrentProgram) return undefined;
    Promise.resolve()
      .then(() => getCurrentProgram(streamId))
      .then((row) => { if (active) setProgramme(row ?? null); }, () => {});
    return () => { active = false; };
  }, [streamId, skip, getCurrentProgram]);
  return programme;
}
