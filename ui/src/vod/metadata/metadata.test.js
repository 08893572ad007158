import { afterEach, describe, expect, it } from 'vitest';
import { createMetadataServer } from '../../../../tests/fakes/metadata_server.mjs';
import { createTvmazeServer } from '../../../../tests/fakes/tvmaze_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { installFakeShell } from '../../test/fakeShell.js';
import { setDebugLoggingEnabled } from '../../platform/debug.js';
import { cleanMediaTitle } from './cleanTitle.js';
import { tmdbImageUrl } from './images.js';
import { countryDisplayName, languageDisplayName } from './names.js';
import { rpdbBackdropUrl, rpdbKeyTier, rpdbPosterUrl, validateRpdbKey } from './rpdb.js';
import { createTmdb, effectiveTmdbKey } from './tmdb.js';
import { createTvmaze } from './tvmaze.js';
import { pickTrailerUrl } from './videos.js';

const TOKEN = 'good-token';
const IMAGES = 'https://image.tmdb.org/t/p';

function tmdbOver(fake = createMetadataServer(), { language = () => 'de-DE', now = () => 0, fetch } = {}) {
  const served = fetchFrom(fake);
  return { fake, served, tmdb: createTmdb({ fetch: fetch ?? served.fetch, base: () => 'http://tmdb.test', language, now }) };
}

describe('titles and addresses', () => {
  it.each([
    ['EN - Loop Runner (1999)', 'Loop Runner'],
    ['FR/EN - Le Film - 2019', 'Le Film'],
    ['RU-Брат 2 [2000]', 'Брат 2'],
    ['Ant-Man', 'Ant-Man'],
    ['Movie Title 2019', 'Movie Title'],
    ['Movie - (2019) - 1080p', 'Movie'],
    ['Heat (Director\'s Cut) - x265', 'Heat'],
    ['Movie 4K [Multi-Sub]', 'Movie'],
    ['  Two   Words  ', 'Two Words'],
    ['1917', '1917'],
    ['', ''],
    [null, ''],
  ])('cleanMediaTitle(%j) is %j', (title, cleaned) => {
    expect(cleanMediaTitle(title)).toBe(cleaned);
  });

  it.each([
    ['/a.jpg', undefined, `${IMAGES}/w342/a.jpg`],
    ['a.jpg', 'w780', `${IMAGES}/w780/a.jpg`],
    ['https://img.test/x.jpg', 'w92', 'https://img.test/x.jpg'],
    [' null ', 'w92', null],
    ['[]', 'w92', null],
    ['undefined', 'w92', null],
    ['', 'w92', null],
    [null, 'w92', null],
  ])('tmdbImageUrl(%j, %j) is %j', (path, size, url) => {
    expect(tmdbImageUrl(path, size)).toBe(url);
  });

  it('picks the trailer on the video site, else its teaser, else its first video', () => {
    const video = (type, site = 'YouTube') => ({ site, type, key: `${site}-${type}` });
    const cases = [
      [[video('Teaser'), video('Trailer')], 'YouTube-Trailer'],
      [[video('Featurette'), video('Teaser')], 'YouTube-Teaser'],
      [[video('Trailer', 'Vimeo'), video('Clip')], 'YouTube-Clip'],
      [[video('Trailer', 'Vimeo')], null],
      [null, null],
    ];
    for (const [videos, key] of cases) {
      expect(pickTrailerUrl(videos), key).toBe(key && `https://www.youtube.com/watch?v=${key}`);
    }
  });

  it('gives a rating-poster key a tier only from 3 characters on, and backdrops only from tier 2', () => {
    const cases = [['t1-x', 1], ['t9x', 9], ['t2', null], ['t2x', 2], ['x12', null], ['tx1', null], ['', null], [undefined, null]];
    expect(cases.map(([key]) => rpdbKeyTier(key))).toEqual(cases.map(([, tier]) => tier));
    expect(rpdbPosterUrl('t1-x', 603, 'movie', 'https://r.test')).toBe('https://r.test/t1-x/tmdb/poster-default/movie-603.jpg');
    expect([rpdbBackdropUrl('t1-x', 603, 'movie'), rpdbBackdropUrl('t2', 603, 'movie')]).toEqual([null, null]);
    expect(rpdbBackdropUrl('t2x', 1399, 'series', 'https://r.test')).toBe('https://r.test/t2x/tmdb/backdrop-default/series-1399.jpg');
  });

  it('names languages and countries in English', () => {
    const spoken = [{ iso_639_1: 'de', english_name: 'German', name: 'Deutsch' }];
    expect(['kor', ' DE ', 'xx', 'Klingon', ''].map((code) => languageDisplayName(code, spoken)))
      .toEqual(['Korean', 'German', 'Xx', 'Klingon', '']);
    expect(countryDisplayName(null, ['USA', 'gb', 'XK1'])).toBe('United States, United Kingdom, XK1');
    expect(countryDisplayName([{ iso_3166_1: 'DE', name: 'Germany' }, { iso_3166_1: '', name: 'Atlantis' }], []))
      .toBe('Germany, Atlantis');
    expect([countryDisplayName('fr, UK'), countryDisplayName(undefined, undefined)]).toEqual(['France, United Kingdom', '']);
  });

  it('prefers the Nuvio profile\'s TMDB key over the setting', () => {
    expect(effectiveTmdbKey({ apiKey: ' profile ' }, 'setting')).toBe('profile');
    expect(effectiveTmdbKey({ apiKey: '' }, ' setting ')).toBe('setting');
    expect(effectiveTmdbKey(undefined, undefined)).toBe('');
  });
});

describe('TMDB calls', () => {
  it('send the token as a bearer header and the language with every request, under a body limit', async () => {
    let setting = 'de-DE';
    const { fake, served, tmdb } = tmdbOver(undefined, { language: () => setting });
    expect((await tmdb.searchTmdbMovies(TOKEN, 'loop', '2003')).map((movie) => movie.id)).toEqual([604]);
    setting = '';
    expect((await tmdb.getTmdbTv(TOKEN, 1399)).external_ids.imdb_id).toBe('tt0944947');
    expect(await tmdb.findTmdbPersonId(TOKEN, 'ann lead')).toBe(31);
    expect(fake.requests).toEqual([
      { path: '/3/search/movie', authorization: `Bearer ${TOKEN}`, language: 'de-DE' },
      { path: '/3/tv/1399', authorization: `Bearer ${TOKEN}`, language: 'en-US' },
      { path: '/3/search/person', authorization: `Bearer ${TOKEN}`, language: 'en-US' },
    ]);
    expect(served.calls.every((call) => !call.url.includes(TOKEN) && call.options.maxBodyBytes > 0)).toBe(true);
  });

  it('give empty answers for no token and for failures, without throwing', async () => {
    const { fake, tmdb } = tmdbOver();
    expect(await tmdb.searchTmdbMovies('', 'loop')).toEqual([]);
    expect(fake.requests).toEqual([]);
    expect(await tmdb.getTmdbMovie('wrong', 603)).toBeNull();
    expect(await tmdb.getTmdbMovieCredits(TOKEN, 999)).toEqual({ cast: [], crew: [] });
    expect(await tmdb.findTmdbByImdbId(TOKEN, 'tt0000603')).toMatchObject({ movie_results: [{ id: 603 }], tv_results: [] });
    expect([await tmdb.validateTmdbKey(TOKEN), await tmdb.validateTmdbKey('wrong'), await tmdb.validateTmdbKey(' ')])
      .toEqual([true, false, false]);
  });

  it('keep recommendations for 30 minutes, whichever token asks', async () => {
    let now = 0;
    const { fake, tmdb } = tmdbOver(undefined, { now: () => now });
    const recommended = async () => (await tmdb.getTmdbMovieRecommendations(TOKEN, 603)).map((movie) => movie.id);
    expect(await recommended()).toEqual([604]);
    now = 29 * 60 * 1000;
    expect(await recommended()).toEqual([604]);
    expect(await tmdb.getTmdbMovieRecommendations('other-token', 603)).toHaveLength(1);
    expect(fake.paths.filter((path) => path.endsWith('/recommendations'))).toHaveLength(1);
    now = 31 * 60 * 1000;
    await recommended();
    await tmdb.getTmdbMovieRecommendations(TOKEN, 603, 2);
    expect(fake.paths.filter((path) => path.endsWith('/recommendations'))).toHaveLength(3);
  });
});

describe('TVmaze lookups', () => {
  const tvmazeOver = (fake = createTvmazeServer()) => ({ fake, tvmaze: createTvmaze({ fetch: fetchFrom(fake).fetch, base: () => 'http://tvmaze.test' }) });

  it('find a show by single search with its cast and externals, and answer not found after a 404', async () => {
    const { fake, tvmaze } = tvmazeOver();
    expect(await tvmaze.tvmazeLookupShow('Kitchen Nights')).toEqual({
      found: true, showId: 100, title: 'Kitchen Nights', overview: 'A cooking show.', genres: 'Food, Reality',
      backdropUrl: 'http://127.0.0.1:9/poster.jpg', posterUrl: 'http://127.0.0.1:9/poster.jpg', rating: 7.9, year: '2019',
      status: 'Running', cast: 'Ada Cook, Ben Baker, Cy Chef, Di Diner, Ed Eater', imdbId: 'tt0100100', tvdbId: 555,
    });
    expect(await tvmaze.tvmazeLookupShow('Nothing Here')).toEqual({ found: false });
    expect(await tvmaze.tvmazeLookupShow('Nothing Here')).toEqual({ found: false });
    // The 404 is an answer and kept; the search that followed it too.
    expect(fake.targets).toEqual(['/singlesearch/shows?q=Kitchen Nights', '/singlesearch/shows?q=Nothing Here', '/search/shows?q=Nothing Here']);
  });

  it('count a failed request as not found', async () => {
    const fake = createTvmazeServer();
    const failing = { ...fake, handle: () => ({ status: 500, headers: {}, body: 'down' }) };
    const { tvmaze } = tvmazeOver(failing);
    expect(await tvmaze.tvmazeLookupShowWithCast('Kitchen')).toEqual({ found: false });
    expect([await tvmaze.tvmazeCast(100), await tvmaze.tvmazeEpisodes(100)]).toEqual([[], []]);
  });
});

describe('log lines', () => {
  afterEach(() => setDebugLoggingEnabled(false));

  it('never hold the TMDB token or the rating-poster key', async () => {
    const shell = installFakeShell();
    setDebugLoggingEnabled(true);
    const token = 'tok/en+secret';
    const key = 't2-key/with?odd';
    const refused = (url, options) => Promise.reject(new Error(`connection refused: ${url} ${JSON.stringify(options.headers)}`));
    const { tmdb } = tmdbOver(undefined, { fetch: refused });
    expect(await tmdb.getTmdbMovie(token, 603)).toBeNull();
    expect(await validateRpdbKey(key, { base: 'http://rpdb.test', fetch: refused })).toBe(false);
    const lines = shell.callsOf('plugin:log|log').map((call) => call.message);
    expect(lines).toHaveLength(2);
    expect(lines[0]).toMatch(/^\[Metadata\] TMDB movie details failed: connection refused/);
    for (const secret of [token, key, encodeURIComponent(token), encodeURIComponent(key)]) {
      expect(lines.some((line) => line.includes(secret)), secret).toBe(false);
    }
  });
});
