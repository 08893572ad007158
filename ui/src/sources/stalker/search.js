import { CENSORED_KEYS } from './common.js';
import { isSeriesItem, strictPage } from './lists.js';
import { movieRow, portalCategoryId, seriesRow } from './catalogue.js';

// Portal-side search. Many portals match the search text verbatim, some honour
// "%" wildcards, some ignore the search entirely; the search tries a ladder of
// phrases (the query, the words joined by wildcards, the longest word) and
// learns the wildcard support once per client.

const DEFAULT_PAGE_SIZE = 14;

export function normalizeSearchText(text) {
  return String(text ?? '')
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

export function itemNameMatches(item, term) {
  const wanted = normalizeSearchText(term);
  return wanted !== '' && normalizeSearchText(item?.name).includes(wanted);
}

function nameHasEveryWord(item, words) {
  return words.every((word) => itemNameMatches(item, word));
}

function sameIgnoringCase(a, b) {
  return a.toLowerCase() === b.toLowerCase();
}

function wildcardPhrase(client, words) {
  if (words.length < 2 || client.searchWildcards === false) return '';
  const cleaned = words.map((word) => word.replace(/[%_\\]/g, '')).filter(Boolean);
  return cleaned.length > 1 ? cleaned.join('%') : '';
}

function longestWord(words) {
  let best = '';
  for (const word of words) {
    if (normalizeSearchText(word) !== '' && word.length > best.length) best = word;
  }
  return best;
}

function itemKey(item) {
  return item && typeof item === 'object' && item.id !== undefined && item.id !== null ? String(item.id) : null;
}

function searchPage(client, endpoint, phrase, categoryId, absolutePage) {
  return client
    .fetchStalker('get_ordered_list', endpoint, {
      category: portalCategoryId(client, categoryId),
      search: phrase,
      ...CENSORED_KEYS,
      p: String(absolutePage),
    })
    .then((answer) => strictPage(answer, 'get_ordered_list'));
}

export async function walkSearchPages(client, endpoint, phrase, categoryId, fromPage, maxPages, onProgress) {
  let offset = client.pageOffset ?? 0;
  let pageSize = DEFAULT_PAGE_SIZE;
  let total = 0;
  const probeOffset = client.pageOffset === null && fromPage === 0;
  const items = [];
  const seen = new Set();
  let fetched = 0;
  let next = fromPage;
  let lastPageFull = false;
  let barren = 0;

  const take = (page) => {
    if (page.max_page_items) pageSize = page.max_page_items;
    if (page.total_items !== undefined) total = page.total_items;
    let added = 0;
    for (const item of page.items) {
      const key = itemKey(item);
      if (key !== null && seen.has(key)) continue;
      if (key !== null) seen.add(key);
      items.push(item);
      added += 1;
    }
    fetched += 1;
    next += 1;
    lastPageFull = page.items.length >= pageSize;
    onProgress?.({ page: next, loaded: items.length, total });
    return added;
  };

  let probed = false;
  while (fetched < maxPages) {
    let page;
    try {
      page = await searchPage(client, endpoint, phrase, categoryId, next + offset);
    } catch (error) {
      if (fetched === 0) throw error;
      break;
    }
    const added = take(page);
    if (!lastPageFull) break;
    barren = added === 0 ? barren + 1 : 0;
    if (barren >= 2) {
      lastPageFull = false;
      break;
    }

    if (probeOffset && !probed && fetched < maxPages) {
      probed = true;
      try {
        const probe = await searchPage(client, endpoint, phrase, categoryId, 1);
        const repeats = probe.items.length > 0 && probe.items.every((item) => {
          const key = itemKey(item);
          return key !== null && seen.has(key);
        });
        if (repeats) {
          offset = 1;
          client.pageOffset = 1;
        } else {
          client.pageOffset = 0;
          if (take(probe) === 0 || !lastPageFull) break;
        }
      } catch {
        // the walk goes on with the numbering it has
      }
    }
  }
  return { items, total, loadedCount: items.length, nextPage: next, lastPageFull };
}

async function unsupportedSearch(client, endpoint, categoryId, total) {
  try {
    const answer = await client.fetchStalker('get_ordered_list', endpoint, {
      category: portalCategoryId(client, categoryId),
      ...CENSORED_KEYS,
      p: String(client.pageOffset ?? 0),
    });
    const page = strictPage(answer, 'get_ordered_list');
    return page.total_items !== undefined && page.total_items === total;
  } catch {
    return false;
  }
}

async function probeWildcards(client, endpoint, word, categoryId) {
  try {
    const page = await searchPage(client, endpoint, `%${word}%`, categoryId, client.pageOffset ?? 0);
    client.searchWildcards = (page.total_items ?? 0) > 0 || page.items.length > 0;
  } catch {
    // still unknown
  }
}

export async function runSearch(client, endpoint, query, options = {}, accept = () => true) {
  await client.ensureToken();
  const text = String(query ?? '').trim();
  const words = text.split(/\s+/).filter(Boolean);
  const fromPage = Math.max(0, Math.trunc(Number(options.fromPage ?? 0)) || 0);
  const maxPages = Math.max(1, Math.trunc(Number(options.maxPages ?? 4)) || 1);
  const { categoryId, onProgress } = options;

  const wildcard = fromPage > 0 ? '' : wildcardPhrase(client, words);
  const longest = fromPage > 0 || words.length < 2 ? '' : longestWord(words);
  const ladder = [];
  if (fromPage > 0) {
    ladder.push({ phrase: String(options.phrase ?? '').trim() || text, kind: 'verbatim' });
  } else {
    ladder.push({ phrase: text, kind: 'verbatim' });
    if (wildcard && !sameIgnoringCase(wildcard, text)) ladder.push({ phrase: wildcard, kind: 'all-words' });
    if (longest && !sameIgnoringCase(longest, text)) ladder.push({ phrase: longest, kind: 'word' });
  }
  const phrases = ladder.filter((step) => step.phrase !== '');
  const empty = (phrase, matchKind) => ({
    items: [],
    total: 0,
    nextPage: phrase === '' ? 0 : fromPage,
    hasMore: false,
    unsupported: false,
    phrase,
    matchKind,
    endpoint,
  });
  if (phrases.length === 0) return empty('', 'verbatim');

  let accepted = null;
  for (const step of phrases) {
    const walk = await walkSearchPages(client, endpoint, step.phrase, categoryId, fromPage, maxPages, onProgress);
    if (walk.items.length === 0) continue;
    const good = walk.items.filter(accept);
    if (good.length === 0) continue;
    if (step.kind === 'all-words' && !good.some((item) => nameHasEveryWord(item, words))) continue;
    accepted = { ...step, walk };
    break;
  }
  if (!accepted) {
    const last = phrases[phrases.length - 1];
    return empty(last.phrase, last.kind);
  }

  const { walk } = accepted;
  if (accepted.kind === 'all-words') client.searchWildcards = true;
  let { items } = walk;
  let unsupported = false;
  if (!sameIgnoringCase(accepted.phrase, text)) {
    const narrowed = items.filter((item) => nameHasEveryWord(item, words));
    if (narrowed.length > 0) items = narrowed;
  } else if (!items.some((item) => itemNameMatches(item, text))) {
    unsupported = await unsupportedSearch(client, endpoint, categoryId, walk.total);
  }
  const hasMore = walk.lastPageFull && (walk.total === 0 || walk.loadedCount < walk.total);
  if (wildcard && accepted.kind === 'word' && client.searchWildcards === null) {
    await probeWildcards(client, endpoint, accepted.phrase, categoryId);
  }
  return {
    items,
    total: walk.total,
    nextPage: walk.nextPage,
    hasMore,
    unsupported,
    phrase: accepted.phrase,
    matchKind: accepted.kind,
    endpoint,
  };
}

export function searchCategoryIds(client, item, categoryId, isSeries) {
  const ids = [];
  if (categoryId !== undefined && categoryId !== null && categoryId !== '') ids.push(String(categoryId));
  const kind = isSeries ? 'series' : 'vod';
  for (const value of [item?.category_id, item?.category_id_1]) {
    const id = String(value ?? '').trim();
    if (id === '' || id === '0' || id === '*') continue;
    const rowId = `${client.sourceId}_${kind}_${id}`;
    if (!ids.includes(rowId)) ids.push(rowId);
  }
  return ids;
}

export function mapSearchMovie(client, item, categoryId) {
  return movieRow(client, item, searchCategoryIds(client, item, categoryId, false));
}

export function mapSearchSeries(client, item, categoryId) {
  return seriesRow(client, item, searchCategoryIds(client, item, categoryId, true));
}

function withTotal(result, items) {
  return { ...result, items, total: result.hasMore ? result.total : items.length };
}

export async function searchVod(client, query, options = {}) {
  const result = await runSearch(client, 'vod', query, options, (item) => !isSeriesItem(item));
  const items = result.items.filter((item) => !isSeriesItem(item)).map((item) => mapSearchMovie(client, item, options.categoryId));
  return withTotal(result, items);
}

export async function searchSeries(client, query, options = {}) {
  const fromPage = Math.max(0, Math.trunc(Number(options.fromPage ?? 0)) || 0);
  let result;
  if (fromPage > 0) {
    const endpoint = options.endpoint === 'vod' ? 'vod' : 'series';
    result = await runSearch(client, endpoint, query, options, endpoint === 'vod' ? isSeriesItem : () => true);
  } else {
    result = await runSearch(client, 'series', query, options, () => true);
    if (result.items.length === 0) {
      const fromVod = await runSearch(client, 'vod', query, options, isSeriesItem);
      if (fromVod.items.some(isSeriesItem)) result = fromVod;
    }
  }
  const list = result.endpoint === 'vod' ? result.items.filter(isSeriesItem) : result.items;
  return withTotal(result, list.map((item) => mapSearchSeries(client, item, options.categoryId)));
}
