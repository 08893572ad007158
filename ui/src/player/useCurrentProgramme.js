import { useEffect, useState } from 'react';
import { appSeams } from '../app/seams.js';

/** The programme a live channel shows now, through the guide's seam; null while none is known. */
export function useCurrentProgramme(streamId, skip) {
  const [programme, setProgramme] = useState(null);
  useEffect(() => {
    let active = true;
    setProgramme(null);
    if (!streamId || skip) return undefined;
    Promise.resolve()
      .then(() => appSeams.getCurrentProgram(streamId))
      .then((row) => { if (active) setProgramme(row ?? null); }, () => {});
    return () => { active = false; };
  }, [streamId, skip]);
  return programme;
}
