import { useEffect, useRef } from 'react';
import { gameSearchQueries, prefetchGameStreams } from '../../sports/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { GAME_STREAM_LIMIT } from './LiveGameCard.jsx';

export const PREFETCH_DELAY_MS = 15_000;

/**
 * Fifteen seconds after `shown` first turns on, and once no channel sync runs, queues the stream search of
 * every game in `games` so their cards answer at once. Runs once per mount.
 */
export function usePrefetchGames(shown, games, { uiStore = useUIStore, prefetch = prefetchGameStreams } = {}) {
  const latest = useRef(games);
  latest.current = games;
  const started = useRef(false);
  useEffect(() => {
    if (!shown || started.current) return undefined;
    started.current = true;
    let release = () => {};
    const run = () => {
      for (const event of latest.current) {
        const league = event.league?.id;
        prefetch(event.id, gameSearchQueries(event.homeTeam?.name, event.awayTeam?.name, league, event.title), league,
          GAME_STREAM_LIMIT);
      }
    };
    const timer = setTimeout(() => {
      if (!uiStore.getState().channelSyncing) {
        run();
        return;
      }
      release = uiStore.subscribe((state) => {
        if (state.channelSyncing) return;
        release();
        run();
      });
    }, PREFETCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      release();
    };
  }, [shown, uiStore, prefetch]);
}
