// Portal-side search of a Stalker source, step by step: each step asks the
// portal a few pages, stores the hits in the library and merges them into the
// result shown so far.
import { storeStalkerServerSearchHits } from '../../sync/index.js';
import { errorMessage } from '../../text/redact.js';
import { searchKind, useStalkerSearchStore } from './store.js';

export const SERVER_PAGE_SIZE = 14;
export const STEP_PAGES = 4;
export const LOAD_ALL_PAGES = 15;
export const MAX_LOADED_PAGES = 40;
export const ALL_CATEGORIES = '*';

const wholeAtLeast = (value, least, fallback) => {
  const number = Math.trunc(Number(value ?? fallback));
  return Number.isFinite(number) ? Math.max(least, number) : fallback;
};

const rowKey = (row) => String(row.series_id ?? row.stream_id);

/** How many server pages a total needs (0 when the server gave none). */
export const pagesFor = (total) => Math.ceil((Number(total) || 0) / SERVER_PAGE_SIZE);

/**
 * One search step on the portal: { source, type ("movie"/"movies" or
 * "series"), query, phrase, endpoint, categoryId ("*" for all), fromPage,
 * maxPages, onProgress }. Answers { rows (the stored library rows), total,
 * shown, nextPage, hasMore, unsupported, phrase, matchKind, endpoint }.
 * `deps` { client(source), storeHits(items, kind, categoryId) } replace the
 * portal client and the library in tests.
 */
export async function searchStalkerServer(
  { source, type, query, phrase, endpoint, categoryId, fromPage, maxPages, onProgress }, deps = {},
) {
  const kind = searchKind(type);
  const client = await (deps.client ?? ((entry) => useStalkerSearchStore.getState().client(entry)))(source);
  const storeHits = deps.storeHits ?? storeStalkerServerSearchHits;
  const category = categoryId && categoryId !== ALL_CATEGORIES ? categoryId : undefined;
  const options = {
    categoryId: category,
    fromPage: wholeAtLeast(fromPage, 0, 0),
    maxPages: wholeAtLeast(maxPages, 1, STEP_PAGES),
    phrase,
    endpoint,
    onProgress,
  };
  const answer = kind === 'series' ? await client.searchSeries(query, options) : await client.searchVod(query, options);
  const rows = await storeHits(answer.items ?? [], kind, category);
  return {
    rows,
    total: answer.total,
    shown: rows.length,
    nextPage: answer.nextPage,
    hasMore: Boolean(answer.hasMore),
    unsupported: Boolean(answer.unsupported),
    phrase: answer.phrase,
    matchKind: answer.matchKind,
    endpoint: answer.endpoint,
  };
}

/** The result after a step: a first step replaces, an appended one adds the rows not yet shown. */
export function mergeStep(previous, step, append) {
  if (!append || !previous) return step;
  const seen = new Set(previous.rows.map(rowKey));
  const rows = [...previous.rows, ...step.rows.filter((row) => !seen.has(rowKey(row)))];
  return { ...step, rows, shown: rows.length };
}

/** What the search offers next: { showMore, loadAll, tooMany }. */
export function searchOffers({ result, pagesLoaded, running }) {
  const more = Boolean(result?.hasMore) && !result?.unsupported;
  const needed = pagesFor(result?.total);
  return {
    showMore: more && pagesLoaded < MAX_LOADED_PAGES,
    loadAll: more && !running && pagesLoaded < LOAD_ALL_PAGES && needed > 0 && needed <= LOAD_ALL_PAGES,
    tooMany: Boolean(result) && !result.unsupported
      && ((more && needed > LOAD_ALL_PAGES) || pagesLoaded >= MAX_LOADED_PAGES),
  };
}

/** The bounds of a step: "search" starts over, "more" and "all" go on from the result. */
export function planStep(action, { result, pagesLoaded }) {
  if (action === 'search') return { fromPage: 0, maxPages: STEP_PAGES, append: false };
  if (!result) return null;
  const going = { fromPage: result.nextPage, phrase: result.phrase, endpoint: result.endpoint, append: true };
  if (action === 'more') return { ...going, maxPages: STEP_PAGES };
  const left = LOAD_ALL_PAGES - pagesLoaded;
  return left > 0 ? { ...going, maxPages: left } : null;
}

/** The progress line of a report { page, total } (null before the first one). */
export function progressLine(t, report) {
  if (!report) return t('vod:stalkerSearch.searching');
  if (Number(report.total) > 0) {
    return t('vod:stalkerSearch.loadingPageOf', { current: report.page, total: Math.max(1, pagesFor(report.total)) });
  }
  return t('vod:stalkerSearch.loadingPage', { current: report.page });
}

const MAC = /\b[0-9a-f]{2}(?:[:-][0-9a-f]{2}){5}\b/gi;

/** An error's text with the portal's secrets masked: tokens and MACs in addresses, and bare MACs. */
export function searchErrorText(error) {
  return errorMessage(error).replace(MAC, '**:**:**:**:**:**');
}

/**
 * Runs one step for a type from the stored state and writes its outcome,
 * unless a newer step or a reset came meanwhile. `action` is "search",
 * "more" or "all"; `source` the chosen Stalker source entry.
 */
export async function runSearchStep(type, action, source, deps = {}) {
  const store = useStalkerSearchStore.getState();
  const state = store[searchKind(type)];
  const query = state.query.trim();
  if (!source || query === '') return;
  const plan = planStep(action, state);
  if (!plan) return;
  const number = store.beginStep(type);
  const current = () => useStalkerSearchStore.getState().isNewest(type, number);
  const write = (fields) => {
    if (current()) useStalkerSearchStore.getState().patch(type, fields);
  };
  write(plan.append
    ? { running: true, progress: null, error: null }
    : { running: true, progress: null, error: null, result: null, pagesLoaded: 0 });
  try {
    const step = await searchStalkerServer({
      source, type, query, categoryId: state.categoryId, ...plan, onProgress: (report) => write({ progress: report }),
    }, deps);
    const latest = useStalkerSearchStore.getState()[searchKind(type)];
    write({
      running: false,
      progress: null,
      result: mergeStep(plan.append ? latest.result : null, step, plan.append),
      pagesLoaded: (plan.append ? latest.pagesLoaded : 0) + plan.maxPages,
    });
  } catch (error) {
    write({ running: false, progress: null, error: searchErrorText(error) });
  }
}
