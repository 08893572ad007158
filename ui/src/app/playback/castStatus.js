// The app root's copy of the cast device's state, from "cast-status" reports.

export const INITIAL_CAST_STATE = Object.freeze({
  connected: false, deviceName: null, playing: false, position: 0, duration: 0, volume: 100, muted: false, active: false,
});

/**
 * The next copy after one report. The position is kept while the user seeks
 * and the volume while the user drags it, so the device does not fight them.
 */
export function mirrorCastStatus(previous, payload, { seeking = false, volumeDragging = false } = {}) {
  const report = payload && typeof payload === 'object' ? payload : {};
  const next = {
    ...previous,
    connected: Boolean(report.connected),
    deviceName: report.deviceName ?? (report.connected ? previous.deviceName : null),
    playing: report.playerState === 'PLAYING' || report.playerState === 'BUFFERING',
    muted: Boolean(report.muted),
  };
  if (!seeking && Number.isFinite(Number(report.currentTime))) next.position = Number(report.currentTime);
  if (Number.isFinite(Number(report.duration))) next.duration = Number(report.duration);
  if (!volumeDragging && Number.isFinite(Number(report.volume))) next.volume = Math.round(Number(report.volume) * 100);
  if (!next.connected) next.active = false;
  return next;
}

/** A session that just connected while something plays here takes over the current stream. */
export const castsOnConnect = (previous, next, playingLocally) => !previous.connected && next.connected
  && playingLocally && !previous.active;
