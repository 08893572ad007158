// Hold-to-repeat of the native d-pad: after the hold delay the button repeats
// at once, then ever faster down to a floor.

/** The gaps between repeats after the first: from max(F, V - I) down by I to F. */
export function repeatRhythm(intervalMs) {
  const interval = Math.max(40, Math.round(Number(intervalMs) || 0));
  const step = Math.max(5, Math.round((interval * 15) / 220));
  const floor = Math.max(step, Math.round((interval * 60) / 220));
  return { first: Math.max(floor, interval - step), step, floor };
}

/** Holds per button; `repeat(button)` runs on each repeat. Settings are read when a hold starts. */
export function createHolds({ repeat, delayMs, intervalMs }) {
  const holds = new Map();

  const stop = (button) => {
    const hold = holds.get(button);
    if (!hold) return;
    clearTimeout(hold.timer);
    holds.delete(button);
  };

  const start = (button) => {
    stop(button);
    const rhythm = repeatRhythm(intervalMs());
    const hold = { timer: null };
    let gap = rhythm.first;
    const tick = () => {
      repeat(button);
      hold.timer = setTimeout(tick, gap);
      gap = Math.max(rhythm.floor, gap - rhythm.step);
    };
    hold.timer = setTimeout(tick, Math.max(0, Number(delayMs()) || 0));
    holds.set(button, hold);
  };

  const stopAll = () => [...holds.keys()].forEach(stop);
  return { start, stop, stopAll, holding: (button) => holds.has(button) };
}
