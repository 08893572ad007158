// A loopback fake Xtream Codes server for tests: player_api.php (account,
// live, VOD and series categories and streams, VOD and series details,
// get_short_epg, get_simple_data_table), the M3U download (get.php), a small
// XMLTV guide (xmltv.php) and stream paths. Wrong credentials answer
// `user_info.auth` 0 as real panels do. Failures are scripted per action.
//
// Use from Node: `const server = await start(options)` -> {port, url, close,
// xtream}; `xtream.requests` records every call. Run directly
// (`node tests/fakes/xtream_server.mjs ['{"username":"u"}']`) it prints
// `PORT=<n>` and serves until killed.
//
// Options:
//   username, password  the account (default "kemra@example.com" / "pa#ss word")
//   authFailed          answer every call as a refused account
//   failures            rules {action, path, status, body, delayMs, times}: the first rule whose
//                       given fields match answers the call (body "html", "empty" or any JSON value);
//                       `times` (default 1) counts down
//   delayMs             delay of every answer
//   timeNow, timestampNow  the account answer's server clock: local wall-clock text and Unix seconds
//   catalogue          "details": `detailsCatalogue()`, movie infos with video/audio blocks and sizes
//                       and a series with two seasons;
//                       "browser": the on-demand part of the account is `browserCatalogue()`, named
//                       categories ("Movies-Action", Cyrillic ones, an empty one) with TMDB ids
//   liveCategories, liveStreams, vodCategories, vodStreams, seriesCategories, series,
//   vodInfo (id -> answer), seriesInfo (id -> answer): data replacing the built-in account

import { runWhenMain, serve } from './serve.mjs';

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');

function defaultAccount() {
  const liveCategories = [
    { category_id: '1', category_name: 'News', parent_id: 0 },
    { category_id: '2', category_name: 'Sports', parent_id: 0 },
    { category_id: '3', category_name: 'Kids', parent_id: 0 },
  ];
  const liveStreams = [
    { num: 1, name: 'News 24', stream_type: 'live', stream_id: 101, stream_icon: 'http://logo.example/101.png', epg_channel_id: 'news24.example', added: '1700000000', category_id: '1', tv_archive: 1, tv_archive_duration: 3 },
    { num: 2, name: 'World News', stream_type: 'live', stream_id: 102, stream_icon: '', epg_channel_id: null, category_id: '1', tv_archive: 0 },
    { num: '3', name: 'Sport One', stream_type: 'live', stream_id: '103', stream_icon: null, epg_channel_id: 'sport1.example', category_id: 2, tv_archive: '1' },
    { num: 4, name: 'Sport Two', stream_type: 'live', stream_id: 104, category_id: '2', tv_archive: 0 },
    { num: 5, name: 'Cartoons', stream_type: 'live', stream_id: 105, category_id: '3', tv_archive: 0 },
    { num: 6, name: 'No Category', stream_type: 'live', stream_id: 106, category_id: null, tv_archive: 0 },
  ];
  const vodCategories = [
    { category_id: '10', category_name: 'Movies', parent_id: 0 },
    { category_id: '11', category_name: 'Documentaries', parent_id: 0 },
  ];
  const vodStreams = [
    { num: 1, name: 'Big Buck Bunny', title: 'Big Buck Bunny', year: '2008', stream_type: 'movie', stream_id: 201, stream_icon: 'http://img.example/201.jpg', rating: '7.5', added: 1700000100, category_id: '10', container_extension: 'mkv', plot: 'A rabbit.', cast: 'Bunny', director: 'B. Director', genre: 'Animation', releasedate: '2008-04-10', tmdb_id: '10378' },
    { num: 2, name: 'Sintel', stream_type: 'movie', stream_id: 202, category_id: '10', container_extension: 'mp4', tmdb_id: 45745 },
    { num: 3, name: 'Cosmos', stream_type: 'movie', stream_id: 203, category_id: '11' },
  ];
  const seriesCategories = [{ category_id: '20', category_name: 'Drama', parent_id: 0 }];
  const series = [
    { num: 1, name: 'The Voyage', title: 'The Voyage', year: '2019', series_id: 301, cover: 'http://img.example/301.jpg', plot: 'Sea.', cast: 'Crew', genre: 'Drama', releaseDate: '2019-05-01', rating: '8', last_modified: 1700000200, category_id: '20', tmdb_id: '4242' },
    { num: 2, name: 'Quiet Town', series_id: 302, category_id: '20' },
  ];
  const vodInfo = {
    201: { info: { name: 'Big Buck Bunny', plot: 'A rabbit.', duration_secs: 596, tmdb_id: '10378' }, movie_data: { stream_id: 201, name: 'Big Buck Bunny', container_extension: 'mkv' } },
    202: { info: { name: 'Sintel', duration_secs: 888, tmdb_id: 45745 }, movie_data: { stream_id: 202, name: 'Sintel', container_extension: 'mp4' } },
  };
  const seriesInfo = {
    301: {
      seasons: [{ season_number: 1, name: 'Season 1' }, { season_number: 2, name: 'Season 2' }],
      info: { name: 'The Voyage', tmdb: '4242', plot: 'Sea.' },
      episodes: {
        2: [{ id: '3021', episode_num: 1, title: 'Return', container_extension: 'mp4', info: { duration: '00:44:00', plot: 'Back.' } }],
        1: [
          { id: '3011', episode_num: 1, title: 'Departure', container_extension: 'mkv', info: { duration: '45', plot: 'Leaving.' } },
          { id: '3012', episode_num: 2, title: 'Storm', info: { container_extension: 'avi' } },
        ],
      },
    },
  };
  return { liveCategories, liveStreams, vodCategories, vodStreams, seriesCategories, series, vodInfo, seriesInfo };
}

/**
 * An on-demand catalogue for the details views: movie infos carrying the
 * provider's video and audio blocks (as an object, as JSON text, as a list)
 * and sizes under each of the three keys, a movie whose info has none (its
 * size comes from the stream's answer), and a series of two seasons whose
 * episodes carry their own info blocks.
 */
export function detailsCatalogue() {
  const vodCategories = [{ category_id: '60', category_name: 'Movies-Feature', parent_id: 0 }];
  const vodStreams = [
    { num: 1, name: 'Loop Runner', year: '1999', stream_type: 'movie', stream_id: 601, rating: '"8.2"', added: '1700000601', category_id: '60', container_extension: 'mkv', tmdb_id: '603', stream_icon: 'http://img.example/601.jpg', plot: null, duration: 136, youtube_trailer: 'loopTrailer1' },
    { num: 2, name: 'Night Ferry 1080p x264', stream_type: 'movie', stream_id: 602, added: '1700000602', category_id: '60', container_extension: 'mp4' },
    { num: 3, name: 'Quiet Reel', stream_type: 'movie', stream_id: 603, added: '1700000603', category_id: '60', container_extension: 'ts', plot: '' },
  ];
  const vodInfo = {
    601: {
      info: {
        name: 'Loop Runner', tmdb_id: '603', youtube_trailer: 'loopTrailer1', duration_secs: 8160, bitrate: 8500,
        video: { codec_name: 'hevc', width: 3840, height: 1608, bit_rate: '12000000' },
        audio: { codec_name: 'eac3', channels: 6, channel_layout: '5.1(side)' }, size: '15032385536',
      },
      movie_data: { stream_id: 601, name: 'Loop Runner', container_extension: 'mkv' },
    },
    602: {
      info: {
        name: 'Night Ferry',
        video: JSON.stringify({ codec_name: 'h264', width: 1920, height: 1080 }),
        audio: [{ codec_name: 'aac', channels: 2 }], filesize: '2147483648',
      },
      movie_data: { stream_id: 602, name: 'Night Ferry', container_extension: 'mp4' },
    },
    603: { info: { name: 'Quiet Reel', file_size: 'unknown' }, movie_data: { stream_id: 603, name: 'Quiet Reel', container_extension: 'ts' } },
  };
  const seriesCategories = [{ category_id: '70', category_name: 'Series-Drama', parent_id: 0 }];
  const series = [
    { num: 1, name: 'Harbour Watch', series_id: 701, cover: 'http://img.example/701.jpg', rating: '8.4', releaseDate: '2011-04-17', last_modified: 1700000701, category_id: '70', tmdb_id: '1399', youtube_trailer: 'https://videos.example/harbour' },
  ];
  const episodeInfo = (minutes, width, height) => ({
    duration: `00:${minutes}:00`, duration_secs: minutes * 60,
    video: { codec_name: 'h264', width, height }, audio: { codec_name: 'aac', channels: 2 },
  });
  const seriesInfo = {
    701: {
      seasons: [{ season_number: 1, name: 'Season 1' }, { season_number: 2, name: 'Season 2' }],
      info: { name: 'Harbour Watch', tmdb: '1399', plot: 'The docks at night.' },
      episodes: {
        1: [
          { id: '7011', episode_num: 1, title: 'Low Tide', container_extension: 'mkv', info: episodeInfo(45, 1920, 1080) },
          { id: '7012', episode_num: 2, title: 'Fog', container_extension: 'mkv', info: episodeInfo(44, 1920, 1080) },
        ],
        2: [
          { id: '7021', episode_num: 1, title: 'High Water', container_extension: 'mp4', info: episodeInfo(50, 1280, 720) },
        ],
      },
    },
  };
  return { vodCategories, vodStreams, seriesCategories, series, vodInfo, seriesInfo };
}

/**
 * An on-demand catalogue for the VOD pages: named categories of both kinds
 * (a "Movies-" prefix, Cyrillic names, one without items), movies and series
 * with TMDB ids, a movie in no category, a year only in a name, a rating
 * written "7.5/10", and one series with episodes.
 */
export function browserCatalogue() {
  const vodCategories = [
    { category_id: '30', category_name: 'Movies-Action', parent_id: 0 },
    { category_id: '31', category_name: 'Movies - Comedy', parent_id: 0 },
    { category_id: '32', category_name: 'Кино', parent_id: 0 },
    { category_id: '33', category_name: 'Empty Shelf', parent_id: 0 },
  ];
  const vodStreams = [
    { num: 1, name: 'Heat', year: '1995', stream_type: 'movie', stream_id: 401, rating: '7.9', added: '1700000401', category_id: '30', container_extension: 'mp4', tmdb_id: '949', stream_icon: 'http://img.example/401.jpg' },
    { num: 2, name: 'Airplane! (1980)', stream_type: 'movie', stream_id: 402, rating: '7.5/10', added: '1700000402', category_id: '31', container_extension: 'mkv', tmdb_id: 813 },
    { num: 3, name: 'Брат', year: '1997', stream_type: 'movie', stream_id: 403, rating: '8.1', added: '1700000403', category_id: '32', container_extension: 'mp4', tmdb_id: '20992' },
    { num: 4, name: 'Zerkalo', title: 'Зеркало', year: '1975', stream_type: 'movie', stream_id: 404, added: '1700000404', category_id: '32', container_extension: 'mp4', tmdb_id: '1396' },
    { num: 5, name: 'Unsorted Reel', stream_type: 'movie', stream_id: 405, added: '1700000405', category_id: null, container_extension: 'mp4' },
  ];
  const seriesCategories = [
    { category_id: '40', category_name: 'Series-Crime', parent_id: 0 },
    { category_id: '41', category_name: 'Сериалы', parent_id: 0 },
  ];
  const series = [
    { num: 1, name: 'Harbour Watch', series_id: 501, cover: 'http://img.example/501.jpg', rating: '8.4', rating_5based: 4.2, releaseDate: '2002-06-02', last_modified: 1700000501, category_id: '40', tmdb_id: '1438' },
    { num: 2, name: 'Бригада', series_id: 502, rating: '7', last_modified: 1700000502, category_id: '41', tmdb_id: 37854 },
  ];
  const vodInfo = Object.fromEntries(vodStreams.filter((stream) => stream.tmdb_id).map((stream) => [stream.stream_id, {
    info: { name: stream.name, duration_secs: 5400, tmdb_id: String(stream.tmdb_id) },
    movie_data: { stream_id: stream.stream_id, name: stream.name, container_extension: stream.container_extension },
  }]));
  const seriesInfo = {
    501: {
      seasons: [{ season_number: 1, name: 'Season 1' }],
      info: { name: 'Harbour Watch', tmdb: '1438', plot: 'The docks.' },
      episodes: {
        1: [
          { id: '5011', episode_num: 1, title: 'The Target', container_extension: 'mp4', info: { duration: '00:58:00', plot: 'A body.' } },
          { id: '5012', episode_num: 2, title: 'The Detail', container_extension: 'mp4', info: { duration: '00:56:00' } },
        ],
      },
    },
  };
  return { vodCategories, vodStreams, seriesCategories, series, vodInfo, seriesInfo };
}

function listings(streamId, count, archive) {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: count }, (_, i) => {
    const start = now + (i - 1) * 3600;
    return {
      id: `${streamId}${i}`,
      epg_id: String(streamId),
      title: b64(`Show ${i + 1}`),
      lang: 'en',
      start: new Date(start * 1000).toISOString().replace('T', ' ').slice(0, 19),
      end: new Date((start + 3600) * 1000).toISOString().replace('T', ' ').slice(0, 19),
      description: b64('About the show'),
      channel_id: String(streamId),
      start_timestamp: String(start),
      stop_timestamp: String(start + 3600),
      ...(archive ? { now_playing: i === 1 ? 1 : 0, has_archive: i === 0 ? 1 : 0 } : {}),
    };
  });
}

export function createXtreamServer(options = {}) {
  const catalogues = { browser: browserCatalogue, details: detailsCatalogue };
  const account = { ...defaultAccount(), ...(catalogues[options.catalogue]?.() ?? {}), ...options };
  const username = options.username ?? 'kemra@example.com';
  const password = options.password ?? 'pa#ss word';
  const failures = (options.failures ?? []).map((rule) => ({ times: 1, ...rule }));
  const requests = [];
  let origin = 'http://localhost';

  const json = (body, status = 200) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

  function takeFailure(path, action) {
    const index = failures.findIndex(
      (rule) => (rule.action === undefined || rule.action === action) && (rule.path === undefined || rule.path === path),
    );
    if (index < 0) return null;
    const rule = failures[index];
    rule.times -= 1;
    if (rule.times <= 0) failures.splice(index, 1);
    return rule;
  }

  function failureAnswer(rule) {
    const status = rule.status ?? 200;
    if (rule.body === 'html') return { status, headers: { 'Content-Type': 'text/html' }, body: '<!DOCTYPE html><html><body>Suspended</body></html>' };
    if (rule.body === 'empty') return { status, headers: { 'Content-Type': 'text/plain' }, body: '' };
    if (rule.body !== undefined) return json(rule.body, status);
    return { status, headers: { 'Content-Type': 'text/plain' }, body: status >= 400 ? 'error' : '' };
  }

  const authorised = (query) => !options.authFailed && query.username === username && query.password === password;

  function accountAnswer() {
    return {
      user_info: {
        username,
        password,
        auth: 1,
        status: 'Active',
        exp_date: '1767625440',
        is_trial: '0',
        active_cons: '0',
        max_connections: '2',
        allowed_output_formats: ['m3u8', 'ts'],
      },
      server_info: {
        url: '127.0.0.1', port: '80', server_protocol: 'http', timezone: 'UTC',
        // `timeNow` scripts the server's local wall clock ("YYYY-MM-DD HH:MM:SS"), `timestampNow` its Unix seconds.
        timestamp_now: options.timestampNow ?? Math.floor(Date.now() / 1000),
        ...(options.timeNow !== undefined ? { time_now: options.timeNow } : {}),
      },
    };
  }

  const byCategory = (list, query) => (query.category_id ? list.filter((item) => String(item.category_id) === query.category_id) : list);

  function playerApi(query) {
    if (!authorised(query)) return json({ user_info: { auth: 0 } });
    switch (query.action) {
      case undefined:
        return json(accountAnswer());
      case 'get_live_categories':
        return json(account.liveCategories);
      case 'get_live_streams':
        return json(byCategory(account.liveStreams, query));
      case 'get_vod_categories':
        return json(account.vodCategories);
      case 'get_vod_streams':
        return json(byCategory(account.vodStreams, query));
      case 'get_series_categories':
        return json(account.seriesCategories);
      case 'get_series':
        return json(byCategory(account.series, query));
      case 'get_vod_info':
        return json(account.vodInfo[query.vod_id] ?? []);
      case 'get_series_info':
        return json(account.seriesInfo[query.series_id] ?? []);
      case 'get_short_epg':
        return json({ epg_listings: listings(query.stream_id, Number(query.limit) || 4, false) });
      case 'get_simple_data_table':
        return json({ epg_listings: listings(query.stream_id, 6, true) });
      default:
        return json({ error: `Unknown action ${query.action}` });
    }
  }

  function playlist() {
    const base = origin;
    const lines = [`#EXTM3U url-tvg="${base}/xmltv.php?username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}"`];
    const categoryName = new Map(account.liveCategories.map((c) => [String(c.category_id), c.category_name]));
    for (const stream of account.liveStreams) {
      const group = categoryName.get(String(stream.category_id)) ?? '';
      const archive = Number(stream.tv_archive) === 1 ? ` catchup="xc" catchup-days="${stream.tv_archive_duration ?? 1}"` : '';
      lines.push(
        `#EXTINF:-1 tvg-id="${stream.epg_channel_id ?? ''}" tvg-name="${stream.name}" tvg-logo="${stream.stream_icon ?? ''}" group-title="${group}"${archive},${stream.name}`,
        `${base}/live/${encodeURIComponent(username)}/${encodeURIComponent(password)}/${stream.stream_id}.ts`,
      );
    }
    return `${lines.join('\r\n')}\r\n`;
  }

  function guide() {
    const channels = account.liveStreams.filter((s) => s.epg_channel_id);
    const stamp = (date) => `${date.toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
    const now = new Date();
    return [
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<tv>',
      ...channels.map((s) => `<channel id="${s.epg_channel_id}"><display-name>${s.name}</display-name></channel>`),
      ...channels.map(
        (s) => `<programme start="${stamp(now)}" stop="${stamp(new Date(now.getTime() + 3_600_000))}" channel="${s.epg_channel_id}"><title>Live on ${s.name}</title><desc>News &amp; more</desc></programme>`,
      ),
      '</tv>',
    ].join('\n');
  }

  function handle({ path, query, headers }) {
    requests.push({ path, query, headers, at: Date.now() });
    const failure = takeFailure(path, query.action);
    if (failure && (failure.status !== undefined || failure.body !== undefined)) {
      return { delayMs: failure.delayMs ?? options.delayMs, ...failureAnswer(failure) };
    }
    const delayMs = failure?.delayMs ?? options.delayMs;
    const answer = (() => {
      if (path === '/player_api.php') return playerApi(query);
      if (path === '/get.php') {
        if (!authorised(query)) return { status: 401, headers: { 'Content-Type': 'text/plain' }, body: 'Unauthorized' };
        return { status: 200, headers: { 'Content-Type': 'audio/x-mpegurl; charset=utf-8' }, body: playlist() };
      }
      if (path === '/xmltv.php') {
        if (!authorised(query)) return { status: 401, headers: { 'Content-Type': 'text/plain' }, body: 'Unauthorized' };
        return { status: 200, headers: { 'Content-Type': 'application/xml' }, body: guide() };
      }
      const stream = /^\/(live|movie|series|timeshift)\/([^/]+)\/([^/]+)\//.exec(path);
      if (stream && decodeURIComponent(stream[2]) === username && decodeURIComponent(stream[3]) === password) {
        return { status: 200, headers: { 'Content-Type': 'video/mp2t' }, body: 'G'.repeat(188) };
      }
      return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'Not Found' };
    })();
    return delayMs ? { delayMs, ...answer } : answer;
  }

  return {
    handle,
    requests,
    account,
    username,
    password,
    get origin() {
      return origin;
    },
    set origin(value) {
      origin = value;
    },
    fail(rule) {
      failures.push({ times: 1, ...rule });
    },
    calls(action) {
      return requests.filter((r) => r.path === '/player_api.php' && r.query.action === action);
    },
  };
}

export async function start(options = {}) {
  const xtream = createXtreamServer(options);
  return { ...(await serve(xtream)), xtream };
}

await runWhenMain(import.meta.url, start);
