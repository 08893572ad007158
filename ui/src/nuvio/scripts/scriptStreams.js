// Stream requests over the enabled scrapers: every scraper that serves the
// asked type runs in its own sandbox, all in parallel (the run pool admits
// four at a time), and each run's streams are added as they come.
import { groupByRepository, normalizeResults, resultToStream, scriptArguments, supportsType } from './results.js';

/**
 * `getState()` is the plugin store's state, `pool` the run pool,
 * `logLine(level, text)` the program's log.
 */
export function createScriptStreams({ getState, pool, logLine = () => {} }) {
  /**
   * The script streams of a title: `meta` {id, name ...}, `type` ("movie" or
   * "series"), the season and episode when known. Options: `signal` (ends
   * every run, whose results are then dropped), `onStreams(all so far)`.
   */
  async function fetchScriptStreams(meta, type, season, episode, { signal, onStreams } = {}) {
    const state = getState();
    if (!state.pluginsEnabled || !meta?.id) return [];
    const scrapers = state.scrapers.filter((scraper) => scraper.enabled !== false && scraper.manifestEnabled !== false
      && supportsType(scraper, type));
    if (!scrapers.length || signal?.aborted) return [];
    const args = episode !== undefined && episode !== null
      ? { contentId: String(meta.id).split(':')[0], season: Number(season), episode: Number(episode) }
      : scriptArguments(meta.id, type, season);
    const arrived = [];
    const ordered = () => (getState().groupStreamsByRepository ? groupByRepository(arrived, getState().repositories) : [...arrived]);

    await Promise.all(scrapers.map(async (scraper) => {
      const outcome = await pool.run({
        code: scraper.code,
        scraperId: scraper.id,
        scraperName: scraper.name,
        settings: scraper.settings ?? {},
        args: [args.contentId, type, args.season, args.episode],
        signal,
      });
      if (signal?.aborted || !outcome.result) return;
      const streams = normalizeResults(outcome.result).map((result) => resultToStream(result, scraper));
      if (!streams.length) return;
      arrived.push(...streams);
      onStreams?.(ordered());
    }));
    if (signal?.aborted) return [];
    return ordered();
  }

  /** The log line of a run that hit a bound. */
  const boundLine = (job, bound) => logLine('warn', `[Nuvio scripts] ${job.scraperName ?? job.scraperId} stopped: ${bound} bound reached, no streams`);

  return { fetchScriptStreams, boundLine };
}
