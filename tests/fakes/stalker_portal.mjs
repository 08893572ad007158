// A loopback fake Stalker middleware portal for tests: handshake and profile,
// live genres and channels (with an adult genre paged through
// get_ordered_list), guide and account calls, create_link for live, catch-up
// and on-demand, paged movie and series catalogues with seasons and episodes,
// and portal-side search. Failures (401/403/404/500, HTML, garbage, empty
// bodies, delays) are scripted per call.
//
// Use from Node: `const portal = await start(options)` -> {port, url, close,
// portal}; `portal.requests` records every call. Run directly
// (`node tests/fakes/stalker_portal.mjs ['{"pageOffset":1}']`) it prints
// `PORT=<n>` and serves until killed.
//
// Options:
//   scripts       paths that answer as the portal script
//                 (default ["/stalker_portal/server/load.php", "/portal.php"]); other paths answer 404
//   pageOffset    0: pages are numbered from 0; 1: from 1 (page 0 repeats page 1)
//   pageSize      items per page (default 14)
//   wildcards     whether "%" in a search is a wildcard (default false)
//   ignoreSearch  answer every search with the unfiltered list (default false)
//   profileToken  get_profile answers a new token (default false)
//   freshLinks    every live create_link answers a new play token ("PLAY<stream>-<n>", n counting
//                 the links handed out), as a portal whose links expire does (default false)
//   archiveAccept a regular expression (text); tv_archive create_link gives a
//                 good link only for a cmd matching it, else a 1969-12-31 link (default: any cmd)
//   failures      a list of rules {action, type, p, category, search, status, body, delayMs, bodyDelayMs, times}:
//                 the first rule whose given fields match a call answers it instead
//                 (body "html", "garbage", "empty" or any text); `times` (default 1) counts down;
//                 `delayMs` holds back the head, `bodyDelayMs` sends the head at once and
//                 drips the body over that time (both keep the usual answer unless
//                 `status` or `body` is given)
//   movies, genres, channels, adultChannels, vodCategories, seriesCategories, series:
//                 data replacing the built-in catalogue
//   bulkMovies    [{name, count, category_id}]: `count` more movies "<name> 1".."<name> <count>" in that
//                 category (default "10"), for searches with large totals, e.g.
//                 [{"name":"Seventy","count":70},{"name":"Crowd","count":300}]

import { runWhenMain, serve } from './serve.mjs';

const DEFAULT_SCRIPTS = ['/stalker_portal/server/load.php', '/portal.php'];

function range(count, make) {
  return Array.from({ length: count }, (_, i) => make(i + 1));
}

function defaultCatalogue() {
  const genres = [
    { id: '1', title: 'News', alias: 'news', censored: 0 },
    { id: '2', title: 'Sports', alias: 'sports', censored: 0 },
    { id: '3', title: 'Night Adult', alias: 'night', censored: 0 },
  ];
  const channels = [
    { id: '1001', name: 'News One', number: '1', cmd: 'ffmpeg http://localhost/ch/1001_', tv_genre_id: '1', logo: 'http://logo.example/1.png', xmltv_id: 'news.one', censored: 0 },
    { id: '1002', name: 'News Two', number: '2a', cmd: 'ffrt http://localhost:8000/play/live.php?mac=00:1A:79:00:00:01&stream=1002&extension=ts', tv_genre_id: '1', tv_archive: 1, tv_archive_duration: '3', censored: 0 },
    { id: '1003', name: 'Sport HD', number: 'HD', cmd: 'http://streams.example/sport.m3u8', tv_genre_id: '2', genre_id: '1', tv_archive: 0, censored: '1' },
    { id: '1004', name: 'Sport Plus', cmd: '/ch/1004', tv_genre_id: '2', lock: 1 },
    { id: '2001', name: 'Night 1', number: '900', cmd: 'ffmpeg http://localhost/ch/2001_', tv_genre_id: '3', censored: 0 },
  ];
  const adultChannels = range(16, (n) => ({
    id: String(2000 + n),
    name: `Night ${n}`,
    number: String(899 + n),
    cmd: `ffmpeg http://localhost/ch/${2000 + n}_`,
    tv_genre_id: '3',
    censored: 0,
  }));
  const vodCategories = [
    { id: '10', title: 'Action Movies', alias: 'action' },
    { id: '11', title: 'Comedy', alias: 'comedy' },
    { id: '12', title: 'TV Shows', alias: 'tv' },
  ];
  const titles = ['Big Buck Bunny', 'Elephants Dream', 'Sintel', 'Tears of Steel', 'Cosmos Laundromat'];
  const movies = [
    ...range(30, (n) => ({
      id: String(100 + n),
      name: n <= titles.length ? titles[n - 1] : `Action Film ${n}`,
      category_id: '10',
      cmd: n % 2 ? `/media/file_${100 + n}.mpg` : '',
      screenshot_uri: `/screenshots/${100 + n}.jpg`,
      year: String(2000 + (n % 20)),
      rating_imdb: '7.1',
      description: `Plot ${n}`,
      actors: 'A. Actor',
      director: 'D. Rector',
      added: '2024-01-01 10:00:00',
    })),
    ...range(100, (n) => ({ id: String(300 + n), name: `Comedy ${n}`, category_id: '11', cmd: `/media/file_${300 + n}.mpg` })),
    { id: '501', name: 'Old Show', category_id: '12', is_series: '1', cmd: '' },
  ];
  const seriesCategories = [{ id: '20', title: 'Drama Series', alias: 'drama' }];
  const series = [
    {
      id: '7001',
      name: 'The Long Voyage',
      category_id: '20',
      is_series: 1,
      cmd: '',
      screenshot_uri: 'http://images.example/voyage.jpg',
      year: '2019',
      seasons: [
        { id: '7001:1', name: 'Season 1', is_season: true, episodes: range(3, (n) => ({ id: `7001:1:${n}`, name: `Departure ${n}`, series_number: String(n), cmd: `/media/file_7001_1_${n}.mpg` })) },
        { id: '7001:2', name: 'Season 2', is_season: true, episodes: range(2, (n) => ({ id: `7001:2:${n}`, name: '', series_number: String(n), cmd: '' })) },
      ],
    },
    {
      id: '7002',
      name: 'Numbered Tales',
      category_id: '20',
      is_series: 1,
      cmd: '/media/7002.mpg',
      seasons: [{ id: '55', name: 'Season 1', is_series: 1, series: [1, 2, 3], cmd: '/media/file_55.mpg' }],
    },
  ];
  return { genres, channels, adultChannels, vodCategories, movies, seriesCategories, series };
}

function bulkMovies(groups) {
  let next = 10_000;
  return groups.flatMap(({ name, count, category_id: category = '10' }) => range(count, (n) => {
    next += 1;
    return { id: String(next), name: `${name} ${n}`, category_id: String(category), cmd: `/media/file_${next}.mpg` };
  }));
}

function json(body, status = 200) {
  return { status, headers: { 'Content-Type': 'text/javascript; charset=utf-8' }, body: JSON.stringify(body) };
}

function failureAnswer(rule) {
  const status = rule.status ?? 200;
  if (rule.body === 'html') return { status, headers: { 'Content-Type': 'text/html' }, body: '<html><body>Service unavailable</body></html>' };
  if (rule.body === 'garbage') return { status, headers: { 'Content-Type': 'text/plain' }, body: '{"js": [unterminated' };
  if (rule.body === 'empty') return { status, headers: { 'Content-Type': 'text/plain' }, body: '' };
  if (typeof rule.body === 'string') return { status, headers: { 'Content-Type': 'text/plain' }, body: rule.body };
  if (rule.body !== undefined) return json(rule.body, status);
  return { status, headers: { 'Content-Type': 'text/plain' }, body: status >= 400 ? 'error' : '' };
}

function searchMatcher(search, wildcards) {
  if (!search) return () => true;
  const text = search.toLowerCase();
  if (wildcards && text.includes('%')) {
    const pattern = text.split('%').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.*');
    const re = new RegExp(pattern, 'i');
    return (name) => re.test(name);
  }
  return (name) => name.toLowerCase().includes(text);
}

export function createStalkerPortal(options = {}) {
  const data = { ...defaultCatalogue(), ...options };
  if (options.bulkMovies) data.movies = [...data.movies, ...bulkMovies(options.bulkMovies)];
  const scripts = options.scripts ?? DEFAULT_SCRIPTS;
  const pageOffset = options.pageOffset ?? 0;
  const pageSize = options.pageSize ?? 14;
  const failures = (options.failures ?? []).map((rule) => ({ times: 1, ...rule }));
  const validTokens = new Set();
  const requests = [];
  let linksHanded = 0;
  let tokenCount = 0;
  let origin = 'http://localhost';

  const newToken = () => {
    tokenCount += 1;
    const token = `TOKEN${String(tokenCount).padStart(4, '0')}`;
    validTokens.add(token);
    return token;
  };

  function takeFailure(query) {
    const index = failures.findIndex((rule) =>
      ['action', 'type', 'p', 'category', 'search', 'movie_id', 'genre'].every(
        (key) => rule[key] === undefined || String(rule[key]) === query[key],
      ),
    );
    if (index < 0) return null;
    const rule = failures[index];
    rule.times -= 1;
    if (rule.times <= 0) failures.splice(index, 1);
    return rule;
  }

  function page(list, query, firstPage = pageOffset) {
    const p = Number.parseInt(query.p ?? '0', 10) || 0;
    const index = firstPage === 1 ? Math.max(p - 1, 0) : p;
    return {
      total_items: list.length,
      max_page_items: pageSize,
      selected_item: 0,
      cur_page: p,
      data: list.slice(index * pageSize, (index + 1) * pageSize),
    };
  }

  function orderedList(query) {
    const { type } = query;
    const matches = options.ignoreSearch ? () => true : searchMatcher(query.search, options.wildcards);
    const inCategory = (item) => !query.category || query.category === '*' || item.category_id === query.category;
    if (type === 'itv') {
      // Live channel pages are numbered from 1 on every portal.
      const list = data.adultChannels.filter((c) => c.tv_genre_id === query.genre);
      return page(list, query, 1);
    }
    const movieId = query.movie_id && query.movie_id !== '0' ? query.movie_id : null;
    const seasonId = query.season_id && query.season_id !== '0' ? query.season_id : null;
    if (movieId) {
      const show = data.series.find((s) => s.id === movieId);
      if (type === 'series' && show) {
        if (!seasonId) return page(show.seasons.map(({ episodes, ...season }) => season), query);
        const season = show.seasons.find((s) => s.id === seasonId);
        return page(season?.episodes ?? [], query);
      }
      // A movie looked up by id is one item, whatever page is asked.
      if (type === 'vod') return page(data.movies.filter((m) => m.id === movieId), { p: String(pageOffset) });
      return page([], query);
    }
    const pool = type === 'series' ? data.series.map(({ seasons, ...show }) => show) : data.movies;
    return page(pool.filter((item) => inCategory(item) && matches(item.name)), query);
  }

  function createLink(query) {
    const cmd = query.cmd ?? '';
    if (query.type === 'tv_archive') {
      const accept = options.archiveAccept ? new RegExp(options.archiveAccept) : null;
      if (accept && !accept.test(cmd)) return json({ js: { cmd: 'http://localhost/archive/19691231-0000.mpg' } });
      return json({ js: { cmd: `ffmpeg http://localhost/archive/${query.ch_id ?? 'x'}/${query.utc}-${query.lutc}.mpg?token=ARCHIVE` } });
    }
    if (query.type === 'itv') {
      const stream = /\/ch\/(\d+)/.exec(cmd)?.[1] ?? /stream=(\d+)/.exec(cmd)?.[1] ?? '0';
      linksHanded += 1;
      const token = options.freshLinks ? `PLAY${stream}-${linksHanded}` : `PLAY${stream}`;
      return json({ js: { id: stream, cmd: `ffmpeg http://localhost/play/live.php?mac=00:1A:79:00:00:01&stream=${stream}&extension=ts&play_token=${token}` } });
    }
    if (options.emptyVodLinks) return json({ js: { cmd: '?token=EMPTY' } });
    const series = query.series ? `?series=${query.series}` : '';
    return json({ js: { cmd: `http://localhost/vod${cmd.replace(/^ffmpeg\s+/, '')}${series}` } });
  }

  function dataCall(query) {
    const { action, type } = query;
    switch (action) {
      case 'get_genres':
        return json({ js: data.genres });
      case 'get_all_channels':
        return json({ js: { total_items: data.channels.length, max_page_items: data.channels.length, data: data.channels } });
      case 'get_ordered_list':
        return json({ js: orderedList(query) });
      case 'get_categories':
        if (type === 'series') return json({ js: data.seriesCategories });
        return json({ js: data.vodCategories });
      case 'get_epg_info': {
        const from = Number(query.from) || Math.floor(Date.now() / 1000);
        const programme = (ch, n) => ({
          id: `${ch}${n}`,
          ch_id: ch,
          name: `Programme ${n}`,
          descr: 'About it',
          time: '2024-01-01 10:00:00',
          time_to: '2024-01-01 11:00:00',
          start_timestamp: from + n * 3600,
          stop_timestamp: from + (n + 1) * 3600,
        });
        return json({ js: { data: { 1001: [programme('1001', 0), programme('1001', 1)], 1002: [programme('1002', 0)] } } });
      }
      case 'get_short_epg':
        return json({ js: [{ id: '1', ch_id: query.ch_id, name: 'Now', start_timestamp: Number(query.from), stop_timestamp: Number(query.from) + 3600 }] });
      case 'get_main_info':
        return json({ js: { mac: '00:1A:79:00:00:01', phone: 'December 31, 2030' } });
      case 'create_link':
        return createLink(query);
      default:
        return json({ js: false });
    }
  }

  function tokenOf(headers) {
    const bearer = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1];
    if (bearer) return bearer;
    return /(?:^|;\s*)token=([^;]+)/.exec(headers.cookie ?? '')?.[1] ?? null;
  }

  function handle({ path, query, headers }) {
    requests.push({ path, query, headers, at: Date.now() });
    if (!scripts.includes(path)) return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'Not Found' };
    const failure = takeFailure(query);
    const slow = failure && (failure.delayMs || failure.bodyDelayMs);
    if (failure && !slow) return failureAnswer(failure);
    const answer = () => {
      if (query.action === 'handshake') return json({ js: { token: newToken(), random: 'abc' } });
      const token = tokenOf(headers);
      if (!token || !validTokens.has(token)) return { status: 401, headers: { 'Content-Type': 'text/plain' }, body: 'Unauthorized' };
      if (query.action === 'get_profile') {
        return json({ js: { id: '1', name: 'Device', ...(options.profileToken ? { token: newToken() } : {}) } });
      }
      return dataCall(query);
    };
    if (failure) {
      const { delayMs, bodyDelayMs } = failure;
      return { delayMs, bodyDelayMs, ...(failure.body !== undefined || failure.status ? failureAnswer(failure) : answer()) };
    }
    return answer();
  }

  return {
    handle,
    requests,
    validTokens,
    data,
    get origin() {
      return origin;
    },
    set origin(value) {
      origin = value;
    },
    /** Makes every token issued so far invalid (a lapsed session). */
    revokeTokens() {
      validTokens.clear();
    },
    fail(rule) {
      failures.push({ times: 1, ...rule });
    },
    calls(action) {
      return requests.filter((r) => r.query.action === action);
    },
  };
}

export async function start(options = {}) {
  const portal = createStalkerPortal(options);
  return { ...(await serve(portal)), portal };
}

await runWhenMain(import.meta.url, start);
