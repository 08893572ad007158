import { toEpochMs } from '../epg/index.js';

const CATCHUP_MATCH_MS = 60_000;

/**
 * The programme the information pane shows for the selected channel: while a
 * catch-up of it plays, the loaded programme starting within 60 s of the
 * catch-up start (else a record made from the catch-up); otherwise the one
 * running at `clock`.
 */
export function selectedProgram(programs, clock, catchupInfo, channelId) {
  const list = programs ?? [];
  if (catchupInfo && catchupInfo.channelId === channelId) {
    const start = Number(catchupInfo.startTime);
    const found = list.find((p) => Math.abs(toEpochMs(p.raw_start ?? p.start) - start) <= CATCHUP_MATCH_MS);
    if (found) return found;
    return {
      id: 'mock_catchup', title: catchupInfo.programTitle, start: new Date(start).toISOString(),
      end: new Date(start + Number(catchupInfo.duration) * 60_000).toISOString(), description: catchupInfo.programDesc,
    };
  }
  return list.find((p) => toEpochMs(p.start) <= clock && clock < toEpochMs(p.end)) ?? null;
}

const clampPercent = (value) => Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));

/** Progress in percent: catch-up by play position, live by the clock. */
export function programProgress(program, clock, catchup = null) {
  if (!program) return 0;
  if (catchup) {
    const duration = Number(catchup.durationSeconds);
    return duration > 0 ? clampPercent((Number(catchup.position) / duration) * 100) : 0;
  }
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  return clampPercent(((clock - start) / (end - start)) * 100);
}
