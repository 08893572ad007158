// What the loading screen shows. A state other than "idle" that lasts more
// than 12 s in "loading" or "buffering" turns into "unavailable".

export const LOADING_GIVE_UP_MS = 12000;
export const LOADING_CHECK_MS = 1000;

/** The next state from the inputs; `current` when nothing decides. */
export function nextLoadingState(input, current) {
  if (!input.showLoadingScreen) return 'idle';
  if (input.loadingChannel) return 'loading';
  if (!input.currentChannel || input.vodInfo || input.catchupInfo || input.casting) return 'idle';
  if (input.error) return 'idle';
  if (input.playing && input.position > 0 && !input.pausedForCache) return 'idle';
  if (input.pausedForCache) return 'buffering';
  return current;
}

export const timedOut = (state, since, now) => (state === 'loading' || state === 'buffering') && now - since > LOADING_GIVE_UP_MS;
