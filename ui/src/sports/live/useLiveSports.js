import { useSportsSettingsStore } from '../settings/store.js';
import { LIVE_POLL_MS, useLiveScores } from './useLiveScores.js';

/** The live scores of the user's live leagues, enabled once the preferences are loaded. */
export function useLiveSports({ pollingInterval = LIVE_POLL_MS, enabled = true } = {}) {
  const loaded = useSportsSettingsStore((state) => state.loaded);
  const leagues = useSportsSettingsStore((state) => state.liveLeagues);
  return useLiveScores({ pollingInterval, enabled: enabled && loaded, leagues });
}
