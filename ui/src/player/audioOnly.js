// Whether the playing stream has a picture, from the player's status: one
// reading per status, and a detector that wants two audio-only readings in a
// row before it says so (the track often shows as missing while a stream opens).

const NONE_TEXTS = new Set(['no', 'none', 'false']);

function fromTrackId(id) {
  if (id === undefined || id === null) return 'unknown';
  if (typeof id === 'boolean') return id ? 'video' : 'none';
  if (typeof id === 'number') {
    if (id === -2) return 'none';
    if (Number.isFinite(id) && id >= 1) return 'video';
    return 'unknown';
  }
  if (typeof id === 'string') {
    const text = id.trim().toLowerCase();
    if (text === '' || text === 'auto') return 'unknown';
    if (NONE_TEXTS.has(text)) return 'none';
    const number = Number(text);
    return Number.isNaN(number) ? 'video' : fromTrackId(number);
  }
  return 'unknown';
}

function fromFormat(format) {
  if (typeof format !== 'string' || format === '') return 'unknown';
  return format === 'no' || format === 'none' ? 'none' : 'video';
}

/** true (audio only), false (video) or null (cannot tell) for one status. */
export function audioOnlyReading(status) {
  if (status?.coreIdle === true) return null;
  let kind = fromTrackId(status?.videoTrackId);
  if (kind === 'unknown') kind = fromFormat(status?.videoFormat);
  if (kind === 'none') return true;
  return kind === 'video' ? false : null;
}

/** Turns readings into decisions: answers the decision, or undefined when there is none. */
export function createAudioOnlyDetector() {
  let count = 0;
  return {
    push(reading) {
      if (reading === true) {
        count += 1;
        return count >= 2 ? true : undefined;
      }
      count = 0;
      return reading === false ? false : undefined;
    },
    reset() {
      count = 0;
    },
  };
}
