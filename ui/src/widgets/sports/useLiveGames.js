import { useEffect, useRef } from 'react';
import { eventListsEqual, loadSportsSettings, useLiveSports } from '../../sports/index.js';
import { liveGames } from './rules.js';

const LIVE_GAMES_POLL_MS = 30_000;

/**
 * The games under way in the user's live leagues, polled every 30 seconds while `enabled`. The list keeps its
 * identity until a game's shown parts (id, status, scores, period, clock, league or team names) change.
 */
export function useLiveGames({ enabled = true, now = Date.now } = {}) {
  useEffect(() => {
    if (enabled) loadSportsSettings().catch(() => {});
  }, [enabled]);
  const { events, loading } = useLiveSports({ pollingInterval: LIVE_GAMES_POLL_MS, enabled });
  const kept = useRef([]);
  const fresh = liveGames(events, now());
  if (!eventListsEqual(kept.current, fresh)) kept.current = fresh;
  return { games: kept.current, loading };
}
