// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MISSING_KEY_TEXT, RETRY_DELAY_MS, SESSION_EXPIRED_TEXT, createOpenSubtitlesClient } from './openSubtitles.js';

const BASE = 'http://127.0.0.1:9/os';
const KEY = 'k'.repeat(32);

// A stand-in for the fetch proxy: answers from a queue per "METHOD /path" and
// records every request with its headers and body.
function fakeHttp(routes) {
  const requests = [];
  const answer = (status, json) => ({
    success: true,
    data: { ok: status >= 200 && status < 300, status, statusText: '', text: JSON.stringify(json), json: () => json },
  });
  return {
    requests,
    async fetch(url, init = {}) {
      const parsed = new URL(url);
      const route = `${init.method ?? 'GET'} ${parsed.pathname.replace('/os/api/v1', '')}`;
      requests.push({ route, query: Object.fromEntries(parsed.searchParams), headers: init.headers, body: init.body && JSON.parse(init.body) });
      const queue = routes[route];
      if (!queue?.length) return answer(404, { message: `no route ${route}` });
      const [status, json] = queue.length > 1 ? queue.shift() : queue[0];
      return answer(status, json);
    },
    async fetchBinary(url) {
      requests.push({ route: `BINARY ${url}` });
      return { success: true, data: new TextEncoder().encode('1\n00:00:01,000 --> 00:00:02,000\nHi\n') };
    },
  };
}

function client(routes, { key = KEY, credentials = ['alice', 'pw'], settings = { openSubtitlesToken: 'old' } } = {}) {
  const http = fakeHttp(routes);
  const merged = [];
  const sleeps = [];
  const api = createOpenSubtitlesClient({
    http,
    baseUrl: () => BASE,
    consumerKey: () => key,
    subtitleSettings: () => settings,
    readCredentials: async () => credentials,
    mergeSubtitleSettings: (partial) => merged.push(partial),
    sleep: async (ms) => sleeps.push(ms),
  });
  return { api, http, merged, sleeps };
}

const HIT = { id: '9', attributes: { language: 'en', release: 'Rel', files: [{ file_id: 77, file_name: 'rel.srt' }], feature_details: { season_number: 1, episode_number: 2, title: 'Ep' } } };
const LOGIN = { token: 'fresh', user: { user_id: 5, vip: true, allowed_downloads: 100, level: 'Sub leecher' } };

describe('OpenSubtitles search', () => {
  it.each([
    ['an episode by IMDb id', { type: 'episode', imdbId: 'tt0012345' }, { type: 'episode', parent_imdb_id: '12345' }],
    ['a movie by IMDb id', { type: 'movie', imdbId: 'tt0012345' }, { type: 'movie', imdb_id: '12345' }],
    ['an episode by TMDB id, which wins', { type: 'episode', tmdbId: 81, imdbId: 'tt1' }, { type: 'episode', parent_tmdb_id: '81' }],
    ['a query with numbers and year', { query: ' Show ', seasonNumber: 2, episodeNumber: 0, year: 2020 }, { query: 'Show', season_number: '2', year: '2020' }],
  ])('sends %s', async (_case, params, query) => {
    const { api, http } = client({ 'GET /subtitles': [[200, { data: [HIT] }]] });
    const result = await api.openSubtitlesSearch('old', params);
    expect(result).toMatchObject({ success: true, totalCount: 1, totalPages: 1 });
    const sent = http.requests[0];
    expect(sent.query).toEqual(query);
    expect(sent.headers).toMatchObject({ 'Api-Key': KEY, Authorization: 'Bearer old', 'User-Agent': 'Kemra v1.0.0' });
    expect(result.subtitles[0]).toMatchObject({ fileId: 77, subtitleId: '9', release: 'Rel', fileName: 'rel.srt', seasonNumber: 1, movieName: 'Ep' });
  });

  it('logs in again from the credential store after a 401, stores the token and repeats once', async () => {
    const { api, http, merged } = client({
      'GET /subtitles': [[401, { message: 'expired' }], [200, { data: [HIT] }]],
      'POST /login': [[200, LOGIN]],
    });
    const result = await api.openSubtitlesSearch('old', { query: 'x' });
    expect(result.success).toBe(true);
    expect(http.requests.map((r) => [r.route, r.headers?.Authorization])).toEqual([
      ['GET /subtitles', 'Bearer old'], ['POST /login', undefined], ['GET /subtitles', 'Bearer fresh'],
    ]);
    expect(http.requests[1].body).toEqual({ username: 'alice', password: 'pw' });
    expect(merged).toEqual([{ openSubtitlesToken: 'fresh', openSubtitlesUsername: 'alice', openSubtitlesUser: expect.objectContaining({ username: 'alice', vip: true }) }]);
  });

  it('reports an expired session when no stored login renews it', async () => {
    const { api, http } = client({ 'GET /subtitles': [[403, {}]] }, { credentials: null });
    expect(await api.openSubtitlesSearch('old', { query: 'x' })).toEqual({ success: false, error: SESSION_EXPIRED_TEXT });
    expect(http.requests).toHaveLength(1);
  });
});

describe('OpenSubtitles download', () => {
  it('fetches the link and decodes it', async () => {
    const { api } = client({ 'POST /download': [[200, { link: 'http://127.0.0.1:9/f.srt', file_name: 'f.srt', remaining: 4 }]] });
    expect(await api.openSubtitlesDownload('old', 77)).toEqual({
      success: true, content: '1\n00:00:01,000 --> 00:00:02,000\nHi\n', fileName: 'f.srt', remainingDownloads: 4,
    });
  });

  it('waits before asking again after a 503, and fails with the second answer\'s message', async () => {
    const { api, http, sleeps } = client({ 'POST /download': [[503, { message: 'busy' }], [503, { message: 'still busy' }]] });
    expect(await api.openSubtitlesDownload('old', 77)).toEqual({ success: false, error: 'still busy' });
    expect(sleeps).toEqual([RETRY_DELAY_MS]);
    expect(http.requests.map((r) => r.body)).toEqual([{ file_id: 77 }, { file_id: 77 }]);
  });
});

describe('OpenSubtitles login', () => {
  it.each([
    ['no consumer key', { key: '  ' }, [200, LOGIN], MISSING_KEY_TEXT],
    ['a refusal with a message', {}, [401, { message: 'Invalid credentials' }], 'Invalid credentials'],
    ['a refusal without one', {}, [500, {}], 'Login failed (HTTP 500)'],
  ])('fails on %s', async (_case, options, answer, error) => {
    const { api } = client({ 'POST /login': [answer] }, options);
    const result = await api.openSubtitlesLogin('alice', 'pw');
    expect(result).toEqual({ success: false, error });
  });

  it('starts the missing key text as users are told it', () => {
    expect(MISSING_KEY_TEXT.startsWith('OpenSubtitles API Consumer Key is missing.')).toBe(true);
  });
});
