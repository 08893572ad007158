export const SAME_ITEM_WINDOW_MS = 10_000;

const nearEnd = (position, duration) => duration > 0 && (duration - position <= 5 || position / duration >= 0.9);

/** Whether an end-of-file report means the item was watched to its end. */
export function finishedByEndOfFile({ reason, position, duration }) {
  if (reason !== 'eof' || !(Number(duration) > 0)) return false;
  return nearEnd(Number(position) || 0, Number(duration)) || (Number(position) || 0) <= 1;
}

/** Whether playback that stopped by itself (not a user pause) ended the item. */
export function finishedByStop({ position, duration, userPaused }) {
  if (userPaused) return false;
  return nearEnd(Number(position) || 0, Number(duration) || 0);
}

/** Lets the same item's end through once within ten seconds. */
export function createEndOfItemGate(now = () => Date.now()) {
  let last = { key: null, at: -Infinity };
  return (key) => {
    const time = now();
    if (key === last.key && time - last.at < SAME_ITEM_WINDOW_MS) return false;
    last = { key, at: time };
    return true;
  };
}
