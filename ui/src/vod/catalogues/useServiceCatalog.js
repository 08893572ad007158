import { useCallback, useEffect, useRef, useState } from 'react';
import { appendUnique, serviceDiscover } from './serviceCatalog.js';

const START = Object.freeze({ movies: [], series: [], viewPage: 0, loading: false, error: null, done: false });

/**
 * The titles of a service in a category (a pill of `categoriesFor`), one view
 * page at a time; `loadMore` asks the next one (never for "all", which shows
 * its first page only). Without a TMDB key nothing is requested. A new
 * service, category or key starts again at page 1; answers of an earlier
 * start are dropped.
 */
export function useServiceCatalog(service, category, tmdbKey, { discover = serviceDiscover } = {}) {
  const [state, setState] = useState(START);
  const run = useRef({ generation: 0, busy: false });
  const latest = useRef(state);
  latest.current = state;

  const load = useCallback(async (viewPage, generation) => {
    run.current.busy = true;
    setState((now) => ({ ...now, loading: true }));
    try {
      const page = await discover.loadViewPage({ key: tmdbKey, service, category, viewPage });
      if (run.current.generation !== generation) return;
      setState((now) => ({
        ...now,
        movies: appendUnique(now.movies, page.movies),
        series: appendUnique(now.series, page.series),
        viewPage,
        loading: false,
        done: page.movies.length + page.series.length === 0,
      }));
    } catch (error) {
      if (run.current.generation !== generation) return;
      setState((now) => ({ ...now, loading: false, done: true, error: error ?? new Error('') }));
    } finally {
      if (run.current.generation === generation) run.current.busy = false;
    }
  }, [discover, tmdbKey, service, category]);

  useEffect(() => {
    run.current.generation += 1;
    run.current.busy = false;
    setState(START);
    if (!tmdbKey || !service || !category) return;
    load(1, run.current.generation);
  }, [load, tmdbKey, service, category]);

  const loadMore = useCallback(() => {
    const now = latest.current;
    if (run.current.busy || now.done || now.viewPage === 0 || category?.id === 'all') return;
    load(now.viewPage + 1, run.current.generation);
  }, [load, category]);

  return { ...state, loadMore };
}
