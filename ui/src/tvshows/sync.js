import { invoke } from '../shell/core.js';

/**
 * Runs the native TV sync and hands the episodes it picked to the watchlist.
 * Answers { synced, added }: shows refreshed, watchlist rows added.
 */
export async function runTvSync({ handOver, call = invoke } = {}) {
  const result = await call('sync_tvmaze_shows');
  const episodes = Array.isArray(result?.episodes_to_add) ? result.episodes_to_add : [];
  let added = 0;
  if (episodes.length > 0 && handOver) {
    const answer = await handOver(episodes);
    added = Number(answer?.added ?? answer ?? 0) || 0;
  }
  return { synced: Number(result?.synced_count ?? 0) || 0, added };
}
