import { useEffect, useState } from 'react';
import { getCurrentProgram } from '../epg/index.js';

/** The programme a live channel shows now, from the guide data; null while none is known. */
export function useCurrentProgramme(streamId, skip) {
  const [programme, setProgramme] = useState(null);
  useEffect(() => {
    let active = true;
    setProgramme(null);
    if (!streamId || skip) return undefined;
    Promise.resolve()
      .then(() => getCurrentProgram(streamId))
      .then((row) => { if (active) setProgramme(row ?? null); }, () => {});
    return () => { active = false; };
  }, [streamId, skip]);
  return programme;
}
