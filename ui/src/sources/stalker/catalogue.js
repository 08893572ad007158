import { CENSORED_KEYS, PAGE_LIMIT, sleep } from './common.js';
import { isSeriesItem, strictList, strictPage } from './lists.js';

// The on-demand side of the Stalker client. Portals page their
// get_ordered_list answers, number pages from 0 or from 1 without saying
// which, repeat pages and ignore filters they do not know; the listing learns
// the numbering, fetches batches in parallel, de-duplicates by id and retries
// lost pages before it calls a list complete.

const MOVIE_CATEGORY_EXCLUDES = [
  'tv', 'series', 'serie', 'show', 'shows', 'season', 'seasons', 'drama', 'dramas',
  'k-drama', 'k-dramas', 'anime', 'cartoon', 'cartoons',
];
const SERIES_CATEGORY_WORDS = [
  'series', 'serie', 'show', 'shows', 'tv', 'season', 'seasons', 'drama', 'dramas',
  'k-drama', 'k-dramas', 'anime', 'cartoon', 'cartoons',
];
const MOVIE_CATEGORY_WORDS = [
  'movie', 'movies', 'film', 'films', 'cinema', 'cinemas', 'short movie', 'short movies',
  'pre-dvd', 'predvd', 'latest', 'collection', '4k',
];
const DEFAULT_PAGE_SIZE = 14;
const PAGE_RETRY_WAIT_MS = 250;
const SERIES_LIST_KEYS = { movie_id: '0', season_id: '0', episode_id: '0' };

function containsAny(text, words) {
  const lower = String(text ?? '').toLowerCase();
  return words.some((word) => lower.includes(word));
}

function hasValue(value) {
  return value !== undefined && value !== null && value !== '';
}

function integerOf(value) {
  const number = Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(number) ? number : NaN;
}

function itemId(item) {
  return item && typeof item === 'object' && hasValue(item.id) ? String(item.id) : null;
}

/** The portal's category id of a category row id; "*" (all) when none is given. */
export function portalCategoryId(client, categoryId) {
  if (!hasValue(categoryId)) return '*';
  const text = String(categoryId);
  const source = client.sourceId;
  for (const prefix of [`${source}_vod_`, `${source}_series_`, `${source}_`]) {
    if (text.startsWith(prefix)) return text.slice(prefix.length) || '*';
  }
  return text;
}

function commonFields(client, item, categoryIds) {
  const year = hasValue(item.year) ? String(item.year) : '';
  const poster = client.resolvePosterUrl(item.screenshot_uri);
  return {
    name: item.name,
    poster,
    rating: item.rating_kinopoisk || item.rating_imdb || '',
    plot: item.description || '',
    genre: item.genre || '',
    cast: item.actors || '',
    director: item.director || '',
    year,
    releaseDate: year ? `${year}-01-01` : '',
    category_ids: categoryIds,
    added: item.added || item.time_added || item.added_time || '',
  };
}

export function movieRow(client, item, categoryIds) {
  const { name, poster, releaseDate, ...shared } = commonFields(client, item, categoryIds);
  return {
    stream_id: `${client.sourceId}_vod_${item.id}`,
    name,
    title: name,
    stream_icon: poster,
    ...shared,
    release_date: releaseDate,
    container_extension: item.container_extension || 'mp4',
    direct_url: `stalker_vod:${item.id}:${item.cmd || ''}`,
    source_id: client.sourceId,
    epg_channel_id: '',
  };
}

export function seriesRow(client, item, categoryIds) {
  const { name, poster, ...shared } = commonFields(client, item, categoryIds);
  const id = `${client.sourceId}_series_${item.id}`;
  return {
    stream_id: id,
    series_id: id,
    name,
    stream_icon: poster,
    cover: poster,
    ...shared,
    direct_url: `stalker_series:${item.id}:${item.cmd || `/media/${item.id}.mpg`}`,
    source_id: client.sourceId,
    epg_channel_id: '',
  };
}

function categoryRows(client, list, kind) {
  return list.map((category, index) => {
    const row = {
      category_id: `${client.sourceId}_${kind}_${category.id}`,
      category_name: category.title,
      parent_id: 0,
      source_id: client.sourceId,
    };
    if (kind === 'series') Object.assign(row, { epg_channel_id: '', is_category: true, category_type: 'series' });
    row.display_order = index;
    return row;
  });
}

async function categoriesOf(client, type) {
  return strictList(await client.fetchStalker('get_categories', type, { sortby: 'number' }), 'get_categories');
}

export async function getVodCategories(client) {
  await client.ensureToken();
  const list = await categoriesOf(client, 'vod');
  return categoryRows(
    client,
    list.filter((category) => !containsAny(category.title, MOVIE_CATEGORY_EXCLUDES)),
    'vod',
  );
}

export async function getSeriesCategories(client) {
  await client.ensureToken();
  let list = [];
  try {
    list = await categoriesOf(client, 'series');
  } catch {
    list = [];
  }
  if (list.length === 0) {
    // Portals without a series endpoint keep series among the movie categories.
    list = (await categoriesOf(client, 'vod')).filter((category) => {
      if (containsAny(category.title, SERIES_CATEGORY_WORDS) || containsAny(category.alias, SERIES_CATEGORY_WORDS)) {
        return true;
      }
      return !(containsAny(category.title, MOVIE_CATEGORY_WORDS) || containsAny(category.alias, MOVIE_CATEGORY_WORDS));
    });
  }
  return categoryRows(client, list, 'series');
}

function requestPage(client, type, params, absolutePage) {
  return client
    .fetchStalker('get_ordered_list', type, { ...params, p: String(absolutePage) })
    .then((answer) => strictPage(answer, 'get_ordered_list'));
}

async function requestTwice(request) {
  try {
    return await request();
  } catch {
    await sleep(PAGE_RETRY_WAIT_MS);
    return request();
  }
}

function pageCountOf(first, pageSize) {
  if (Number.isFinite(first.pages)) return first.pages;
  if (Number.isFinite(first.total_items)) return Math.max(1, Math.ceil(first.total_items / pageSize));
  return null;
}

/** Every item of a paged listing, in page order. Fails when a page stays lost after retries. */
export async function fetchOrderedListPages(client, type, params, concurrency, onProgress) {
  const batchSize = Math.min(12, Math.max(1, Math.trunc(Number(concurrency)) || 4));
  let offset = client.pageOffset ?? 0;
  const fetchRelative = (page) => requestPage(client, type, params, page + offset);

  let first;
  try {
    first = await requestTwice(() => fetchRelative(0));
  } catch {
    throw new Error(`Failed to load ${type} category: page 0 could not be retrieved`);
  }
  if (first.items.length === 0 && offset === 0) {
    try {
      const second = await fetchRelative(1);
      if (second.items.length > 0) {
        offset = 1;
        client.pageOffset = 1;
        first = second;
      }
    } catch {
      // an empty listing
    }
  }

  const pageSize = first.max_page_items || DEFAULT_PAGE_SIZE;
  const pageCount = pageCountOf(first, pageSize);
  const recorded = new Map();
  const seen = new Set();
  const lost = new Set();
  const unseenOf = (items) => items.filter((item) => {
    const id = itemId(item);
    return id === null || !seen.has(id);
  });
  const record = (page, items) => {
    recorded.set(page, items);
    for (const item of items) {
      const id = itemId(item);
      if (id !== null) seen.add(id);
    }
  };
  const allSeen = (items) => items.every((item) => {
    const id = itemId(item);
    return id !== null && seen.has(id);
  });

  record(0, first.items);
  let more = first.items.length >= pageSize;
  let nextPage = 1;

  if (more && offset === 0 && client.pageOffset === null) {
    try {
      const probe = await requestTwice(() => fetchRelative(1));
      if (probe.items.length === first.items.length && allSeen(probe.items)) {
        // Page 1 repeats page 0: this portal numbers its pages from 1.
        offset = 1;
      } else if (probe.items.length === 0) {
        more = false;
      } else {
        client.pageOffset = 0;
        record(1, unseenOf(probe.items));
        nextPage = 2;
        if (probe.items.length < pageSize) more = false;
      }
    } catch {
      lost.add(1);
      nextPage = 2;
    }
  }

  const reportProgress = () => {
    if (!onProgress) return;
    const loaded = recorded.size;
    const percent = pageCount ? Math.min(100, Math.round((loaded / pageCount) * 100)) : 0;
    onProgress(percent, loaded, pageCount ?? undefined);
  };

  while (more && (pageCount === null || nextPage < pageCount) && nextPage < PAGE_LIMIT) {
    const count = Math.min(batchSize, (pageCount ?? PAGE_LIMIT) - nextPage, PAGE_LIMIT - nextPage);
    const pages = Array.from({ length: count }, (_, i) => nextPage + i);
    const answers = await Promise.allSettled(pages.map((page) => fetchRelative(page)));
    let added = 0;
    let repeat = false;
    for (let i = 0; i < pages.length; i += 1) {
      const page = pages[i];
      const answer = answers[i];
      if (answer.status === 'rejected') {
        lost.add(page);
        continue;
      }
      const { items } = answer.value;
      if (items.length === 0) {
        more = false;
        break;
      }
      const unseen = unseenOf(items);
      if (unseen.length === 0) {
        if (offset === 0 && page === 1 && recorded.size === 1 && items.length === first.items.length) {
          offset = 1;
          repeat = true;
        } else {
          more = false;
        }
        break;
      }
      record(page, unseen);
      added += unseen.length;
      if (client.pageOffset === null && offset === 1 && page === 1) client.pageOffset = 1;
      if (items.length < pageSize) {
        more = false;
        break;
      }
    }
    if (repeat) {
      // Same pages again, now numbered from 1; a page lost under the old
      // numbering is asked again in this batch.
      for (const page of pages) lost.delete(page);
      continue;
    }
    if (added === 0) more = false;
    else nextPage += count;
    reportProgress();
  }

  const retry = [...lost].sort((a, b) => a - b);
  for (let i = 0; i < retry.length; i += 2) {
    const pair = retry.slice(i, i + 2);
    await sleep(PAGE_RETRY_WAIT_MS);
    const answers = await Promise.allSettled(pair.map((page) => fetchRelative(page)));
    pair.forEach((page, j) => {
      if (answers[j].status !== 'fulfilled') return;
      const unseen = unseenOf(answers[j].value.items);
      if (unseen.length > 0 || !recorded.has(page)) {
        record(page, unseen);
        lost.delete(page);
      }
    });
  }
  if (lost.size === 1) {
    throw new Error(`Failed to load ${type} category: page ${[...lost][0]} could not be retrieved after retries`);
  }
  if (lost.size > 1) {
    const list = [...lost].sort((a, b) => a - b).join(', ');
    throw new Error(`Failed to load ${type} category: pages ${list} could not be retrieved after retries`);
  }

  return [...recorded.keys()].sort((a, b) => a - b).flatMap((page) => recorded.get(page));
}

/** A paged listing that never fails: one page, or nothing, when the listing cannot be had. */
export async function fetchOrderedListAllItems(client, type, params, _label) {
  try {
    return await fetchOrderedListPages(client, type, params, 4);
  } catch {
    try {
      return (await requestPage(client, type, params, client.pageOffset ?? 0)).items;
    } catch {
      return [];
    }
  }
}

function categoryIdsFor(categoryId) {
  return hasValue(categoryId) ? [String(categoryId)] : [];
}

export async function getVodStreams(client, categoryId, onProgress, concurrency = 4) {
  await client.ensureToken();
  const category = portalCategoryId(client, categoryId);
  const items = await fetchOrderedListPages(
    client,
    'vod',
    { category, sortby: 'number', ...CENSORED_KEYS },
    concurrency,
    onProgress,
  );
  const categoryIds = categoryIdsFor(categoryId);
  return items.filter((item) => !isSeriesItem(item)).map((item) => movieRow(client, item, categoryIds));
}

function itemCategory(item) {
  return String(item?.category_id ?? item?.genre_id ?? item?.cat_id);
}

export async function getSeriesStreams(client, categoryId, onProgress, concurrency = 4) {
  await client.ensureToken();
  const category = portalCategoryId(client, categoryId);
  let failure = null;
  const list = async (type, wanted) => {
    const params = type === 'series'
      ? { ...SERIES_LIST_KEYS, category: wanted, sortby: 'number', ...CENSORED_KEYS }
      : { category: wanted, sortby: 'number', ...CENSORED_KEYS };
    try {
      const items = await fetchOrderedListPages(client, type, params, concurrency, onProgress);
      failure = null;
      return items;
    } catch (error) {
      failure = error;
      return [];
    }
  };
  const matching = (items) => {
    if (category === '*') return items;
    const hits = items.filter((item) => itemCategory(item) === category);
    return hits.length > 0 ? hits : items;
  };

  let items = await list('series', category);
  let vodItems = false;
  if (items.length === 0 && category !== '*') {
    items = await list('vod', category);
    vodItems = items.length > 0;
  }
  if (items.length === 0 && category !== '*') {
    items = matching(await list('series', '*'));
  }
  if (items.length === 0) {
    items = matching(await list('vod', '*'));
    vodItems = items.length > 0;
  }
  if (items.length === 0 && failure) throw failure;
  if (category === '*' && vodItems) items = items.filter(isSeriesItem);
  const categoryIds = categoryIdsFor(categoryId);
  return items.map((item) => seriesRow(client, item, categoryIds));
}

/** The portal's series id of a series row id or stored reference. */
export function seriesIdOf(client, seriesRef) {
  const text = String(seriesRef ?? '');
  if (text.startsWith('stalker_series:')) return text.slice('stalker_series:'.length).split(':')[0];
  if (text.includes('_series_')) {
    let rest = text;
    for (const prefix of [`${client.sourceId}_series_`, `${client.sourceId}_`]) {
      if (rest.startsWith(prefix)) {
        rest = rest.slice(prefix.length);
        break;
      }
    }
    return rest.split(':')[0];
  }
  return text.split(':')[0];
}

function episodeReference(movieId, seasonId, episodeId, cmd) {
  return `stalker_episode:${JSON.stringify({ movieId, seasonId, episodeId, cmd })}`;
}

function isSeasonItem(item) {
  return (
    (isSeriesItem(item) && Array.isArray(item.series)) ||
    item?.is_season === true ||
    item?.is_season === 'true' ||
    hasValue(item?.season_number)
  );
}

function episodeNumberOf(item, fallback) {
  const fromSeries = integerOf(item.series_number);
  if (Number.isFinite(fromSeries)) return fromSeries;
  const fromEpisode = integerOf(item.episode_num);
  return Number.isFinite(fromEpisode) ? fromEpisode : fallback;
}

export async function getSeasons(client, seriesRef) {
  await client.ensureToken();
  const seriesId = seriesIdOf(client, seriesRef);
  const params = { movie_id: seriesId, season_id: '0', episode_id: '0', ...CENSORED_KEYS };
  let type = 'series';
  let items = await fetchOrderedListAllItems(client, 'series', params, 'seasons');
  if (items.length === 0) {
    type = 'vod';
    items = await fetchOrderedListAllItems(client, 'vod', params, 'seasons');
  }

  const seasons = [];
  for (const season of items.filter(isSeasonItem)) {
    const name = season.name || season.season_name || '';
    const seasonId = String(season.id);
    const fromName = /season\s*(\d+)/i.exec(name);
    const seasonNumber = fromName
      ? Number(fromName[1])
      : Number.isFinite(integerOf(season.season_number))
        ? integerOf(season.season_number)
        : 1;
    let episodes;
    if (Array.isArray(season.series)) {
      episodes = season.series.map((number) => ({
        id: `${client.sourceId}_episode_${seasonId}_${number}`,
        title: `Episode ${number}`,
        episode_num: number,
        season_num: seasonNumber,
        direct_url: episodeReference(seriesId, seasonId, String(number), season.cmd || `/media/file_${seasonId}.mpg`),
        info: { season_name: name },
      }));
    } else {
      const list = await fetchOrderedListAllItems(
        client,
        type,
        { movie_id: seriesId, season_id: seasonId, episode_id: '0', ...CENSORED_KEYS },
        'episodes',
      );
      episodes = list.map((episode, index) => {
        const number = episodeNumberOf(episode, index + 1);
        return {
          id: `${client.sourceId}_episode_${episode.id}`,
          title: episode.name || `Episode ${number}`,
          episode_num: number,
          season_num: seasonNumber,
          direct_url: episodeReference(seriesId, seasonId, String(episode.id), episode.cmd || `/media/file_${episode.id}.mpg`),
          info: episode,
        };
      });
    }
    seasons.push({ season_number: seasonNumber, episodes });
  }
  return seasons;
}

export async function getEpisodes(client, seriesRef, seasonId) {
  await client.ensureToken();
  const seriesId = seriesIdOf(client, seriesRef);
  const params = { movie_id: seriesId, season_id: String(seasonId), episode_id: '0', ...CENSORED_KEYS };
  let items = await fetchOrderedListAllItems(client, 'series', params, 'episodes');
  if (items.length === 0) items = await fetchOrderedListAllItems(client, 'vod', params, 'episodes');
  const seasonNumber = Number.isFinite(integerOf(seasonId)) ? integerOf(seasonId) : 0;
  return items.map((item) => ({
    id: `${client.sourceId}_episode_${item.id}`,
    title: item.name || `Episode ${episodeNumberOf(item, 0)}`,
    episode_num: episodeNumberOf(item, 0),
    season_num: seasonNumber,
    direct_url: episodeReference(seriesId, String(seasonId), String(item.id), item.cmd || `/media/file_${item.id}.mpg`),
    info: item,
  }));
}
