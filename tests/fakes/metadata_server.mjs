// A loopback stand-in for the metadata services: TMDB (API version 3 and its
// image host) and the rating-poster service.
//   /3/configuration               200 for "Bearer <a good token>", else 401 (as every /3/ route)
//   /3/search/movie, /3/search/tv  the titles containing `query` (any case), of `year` /
//                                  `first_air_date_year` when given
//   /3/search/person               the people whose name contains `query`
//   /3/movie/<id>, /3/tv/<id>      details (TV details with external_ids); credits, videos,
//                                  images (logos), recommendations under them; /3/tv/<id>/season/<n>
//   /3/person/<id>                 a person with combined_credits and external_ids (the first cast
//                                  member and the director of Loop Runner with full filmographies)
//   /3/find/<imdb id>              movie_results / tv_results
//   /3/discover/movie, /3/discover/tv  popular titles of watch providers: page 1 lists the movies or
//                                  shows (all of them, or those of a `with_genres` id), later pages none;
//                                  each request's {kind, page, providers, genres} is kept in `discover`
//   /t/p/<size>/<file>             an image (TMDB's image host)
//   /<key>/isValid                 rating posters: {"valid": true} for a good key, {"valid": false} otherwise
//   /<key>/tmdb/<kind>-default/... a rating poster or backdrop for a good key, else 403
// Every request path is recorded (as sent, still percent-encoded), and with it
// the Authorization header, the `language` value and the `api_key` value.
// Options: `tmdbTokens` (bearer tokens let in), `tmdbKeys` (version 3 keys let
// in as `api_key`), `movies` and `shows` (titles served besides the built-in
// ones, for example several candidates of one name). `failNext(path, status,
// {retryAfter, times})` answers the next requests of a path with that status.
import { runWhenMain, serve } from './serve.mjs';

const genre = (name) => ({ id: name.length, name });
const country = (code, name) => ({ iso_3166_1: code, name });

export const TMDB_MOVIES = [
  {
    id: 603, title: 'Loop Runner', release_date: '1999-03-31', overview: 'A courier learns the city repeats itself.',
    vote_average: 8.2, genres: [genre('Action'), genre('Science Fiction')], backdrop_path: '/loop-runner-backdrop.jpg',
    poster_path: '/loop-runner-poster.jpg', imdb_id: 'tt0000603', original_language: 'en',
    spoken_languages: [{ iso_639_1: 'en', english_name: 'English', name: 'English' }],
    production_countries: [country('US', 'United States of America')], origin_country: ['US'],
  },
  {
    id: 604, title: 'Loop Runner Returns', release_date: '2003-05-15', overview: 'The city repeats once more.',
    vote_average: 7.1, genres: [genre('Action')], backdrop_path: '/loop-runner-returns-backdrop.jpg',
    poster_path: '/loop-runner-returns-poster.jpg', imdb_id: 'tt0000604', original_language: 'de',
    spoken_languages: [{ iso_639_1: 'de', english_name: 'German', name: 'Deutsch' }],
    production_countries: [country('DE', 'Germany'), country('FR', 'France')], origin_country: [],
  },
];

const episode = (season, number) => ({
  season_number: season, episode_number: number, name: `Tide ${season}.${number}`, overview: `Episode ${number} of season ${season}.`,
  air_date: `201${season}-04-${10 + number}`, still_path: `/harbour-s${season}e${number}.jpg`, vote_average: 7 + number / 10,
});

export const TMDB_SHOWS = [
  {
    id: 1399, name: 'Harbour Kings', first_air_date: '2011-04-17', overview: 'Families fight over a harbour.',
    vote_average: 8.4, genres: [genre('Drama'), genre('Mystery')], backdrop_path: '/harbour-kings-backdrop.jpg',
    poster_path: '/harbour-kings-poster.jpg', external_ids: { imdb_id: 'tt0944947', tvdb_id: 121361 },
    seasons: [{ season_number: 1, episode_count: 2 }, { season_number: 2, episode_count: 1 }],
  },
];

export const TMDB_SEASONS = { 1399: { 1: [episode(1, 1), episode(1, 2)], 2: [episode(2, 1)] } };

const person = (id, name, extra = {}) => ({ id, name, profile_path: `/person-${id}.jpg`, popularity: 1, ...extra });

// Fourteen cast members, so that views that take 5 or 12 have more than that.
const CAST = Array.from({ length: 14 }, (_, i) => ({ ...person(100 + i, `Actor ${i + 1}`), character: `Role ${i + 1}`, order: i }));
export const TMDB_CREDITS = {
  movie: {
    603: {
      cast: CAST,
      crew: [{ ...person(200, 'Lana Frame'), job: 'Director' }, { ...person(201, 'Pat Quill'), job: 'Writer' },
        { ...person(202, 'Lily Frame'), job: 'Director' }],
    },
    604: { cast: CAST.slice(0, 2), crew: [] },
  },
  tv: { 1399: { cast: CAST.slice(0, 6), crew: [{ ...person(203, 'Sam Show'), job: 'Director' }] } },
};

export const TMDB_VIDEOS = {
  movie: {
    603: [
      { site: 'YouTube', type: 'Teaser', key: 'teaser-603', name: 'Teaser' },
      { site: 'YouTube', type: 'Trailer', key: 'trailer-603', name: 'Trailer' },
    ],
  },
  tv: { 1399: [{ site: 'Vimeo', type: 'Trailer', key: 'vimeo-1399' }, { site: 'YouTube', type: 'Featurette', key: 'feature-1399' }] },
};

const LOGOS = [{ iso_639_1: 'fr', file_path: '/logo-fr.png' }, { iso_639_1: 'en', file_path: '/logo-en.png' }];

// One credit of a person's filmography.
const credit = (kind, id, extra) => ({ id, media_type: kind, popularity: 5, vote_count: 100, vote_average: 7.5, ...extra });

export const TMDB_PEOPLE = [
  person(30, 'Ann Lead', { popularity: 2.5, known_for_department: 'Acting' }),
  person(31, 'Ann Lead', { popularity: 9.5, known_for_department: 'Acting', birthday: '1970-02-01' }),
  // The first cast member of Loop Runner: a biography naming her titles, an
  // uncredited and an archive role that Known For leaves out, one TV show.
  person(100, 'Actor 1', {
    known_for_department: 'Acting', birthday: '1975-06-09', place_of_birth: 'Harbour Town', popularity: 12,
    biography: 'Actor 1 broke through in Loop Runner and came back for Loop Runner Returns. <b>Not markup.</b>',
    combined_credits: {
      cast: [
        credit('movie', 603, { title: 'Loop Runner', character: 'Courier', release_date: '1999-03-31', poster_path: '/loop-runner-poster.jpg', backdrop_path: '/loop-runner-backdrop.jpg', vote_count: 900 }),
        credit('movie', 604, { title: 'Loop Runner Returns', character: 'Courier', release_date: '2003-05-15', vote_count: 500 }),
        credit('movie', 605, { title: 'Crowd Scene', character: 'Passer-by (uncredited)', release_date: '2001-01-01', vote_count: 5000 }),
        credit('movie', 606, { title: 'Looking Back', character: 'Herself (archive footage)', release_date: '2010-01-01', vote_count: 4000 }),
        credit('tv', 1399, { name: 'Harbour Watch', character: 'Guest', first_air_date: '2011-04-17', vote_count: 300 }),
      ],
      crew: [],
    },
  }),
  // The director of Loop Runner: Known For from her own department.
  person(200, 'Lana Frame', {
    known_for_department: 'Directing', birthday: '1965-06-21', deathday: '2020-01-01', popularity: 8,
    combined_credits: {
      cast: [credit('movie', 607, { title: 'Cameo Film', character: 'Herself', vote_count: 50 })],
      crew: [
        credit('movie', 603, { title: 'Loop Runner', job: 'Director', department: 'Directing', release_date: '1999-03-31', vote_count: 900 }),
        credit('movie', 603, { title: 'Loop Runner', job: 'Writer', department: 'Writing', release_date: '1999-03-31', vote_count: 900 }),
        credit('movie', 604, { title: 'Loop Runner Returns', job: 'Producer', department: 'Production', release_date: '2003-05-15', vote_count: 500 }),
      ],
    },
  }),
];

// The smallest PNG: one transparent pixel.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');

const matches = (text, query) => String(text).toLowerCase().includes(String(query ?? '').toLowerCase());
const yearOf = (date) => String(date ?? '').slice(0, 4);

export function createMetadataServer({
  tmdbTokens = ['good-token'], tmdbKeys = [], movies: extraMovies = [], shows: extraShows = [],
  rpdbKeys = ['t1-good', 't3-good', 'plain-good', 't2'],
} = {}) {
  const allMovies = [...TMDB_MOVIES, ...extraMovies];
  const allShows = [...TMDB_SHOWS, ...extraShows];
  const failures = [];
  const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
  const notFound = () => json(404, { success: false, status_code: 34, status_message: 'The resource you requested could not be found.' });
  const image = (type) => ({ status: 200, headers: { 'Content-Type': type }, body: PIXEL });

  const movie = (id) => allMovies.find((entry) => entry.id === id);
  const show = (id) => allShows.find((entry) => entry.id === id);
  const summary = ({ genres = [], spoken_languages: _s, production_countries: _p, seasons: _e, external_ids: _x, ...rest }) => ({
    ...rest, genre_ids: genres.map((entry) => entry.id),
  });

  // The routes of one title kind under /3/<kind>/<id>.
  function title(kind, id, rest, query) {
    const found = kind === 'movie' ? movie(id) : show(id);
    if (!found) return notFound();
    if (rest === '') {
      const { external_ids: externalIds, ...details } = found;
      if (kind === 'movie' && !externalIds) return json(200, found);
      return json(200, String(query.append_to_response ?? '').split(',').includes('external_ids') ? found : details);
    }
    if (rest === '/credits') return json(200, { id, ...(TMDB_CREDITS[kind][id] ?? { cast: [], crew: [] }) });
    if (rest === '/videos') return json(200, { id, results: TMDB_VIDEOS[kind][id] ?? [] });
    if (rest === '/images') return json(200, { id, backdrops: [], posters: [], logos: LOGOS });
    if (rest === '/recommendations') {
      const others = (kind === 'movie' ? TMDB_MOVIES : TMDB_SHOWS).filter((entry) => entry.id !== id).map(summary);
      return json(200, { page: Number(query.page ?? 1), results: others, total_pages: 1 });
    }
    const season = /^\/season\/(\d+)$/.exec(rest);
    if (kind === 'tv' && season) {
      const episodes = TMDB_SEASONS[id]?.[Number(season[1])];
      return episodes ? json(200, { season_number: Number(season[1]), episodes }) : notFound();
    }
    return notFound();
  }

  function tmdb(path, query) {
    if (path === '/configuration') return json(200, { images: { secure_base_url: `${fake.origin}/t/p/` } });
    if (path === '/search/movie') {
      const results = allMovies.filter((entry) => (matches(entry.title, query.query) || matches(entry.original_title ?? '', query.query))
        && (!query.year || yearOf(entry.release_date) === query.year));
      return json(200, { page: 1, results: results.map(summary), total_results: results.length });
    }
    if (path === '/search/tv') {
      const results = allShows.filter((entry) => (matches(entry.name, query.query) || matches(entry.original_name ?? '', query.query))
        && (!query.first_air_date_year || yearOf(entry.first_air_date) === query.first_air_date_year));
      return json(200, { page: 1, results: results.map(summary), total_results: results.length });
    }
    if (path === '/search/person') {
      return json(200, { page: 1, results: TMDB_PEOPLE.filter((entry) => matches(entry.name, query.query)) });
    }
    const found = /^\/find\/([^/]+)$/.exec(path);
    if (found) {
      const id = decodeURIComponent(found[1]);
      return json(200, {
        movie_results: TMDB_MOVIES.filter((entry) => entry.imdb_id === id).map(summary),
        tv_results: TMDB_SHOWS.filter((entry) => entry.external_ids.imdb_id === id).map(summary),
      });
    }
    const discover = /^\/discover\/(movie|tv)$/.exec(path);
    if (discover) {
      const kind = discover[1];
      const page = Number(query.page ?? 1);
      const genres = String(query.with_genres ?? '').split(',').filter(Boolean).map(Number);
      fake.discover.push({ kind, page, providers: String(query.with_watch_providers ?? ''), genres });
      const all = (kind === 'movie' ? TMDB_MOVIES : TMDB_SHOWS).map(summary);
      const results = page === 1 ? all.filter((entry) => genres.length === 0 || entry.genre_ids.some((id) => genres.includes(id))) : [];
      return json(200, { page, results, total_pages: 1, total_results: results.length });
    }
    const personPath = /^\/person\/(\d+)$/.exec(path);
    if (personPath) {
      const found = TMDB_PEOPLE.find((entry) => entry.id === Number(personPath[1]));
      return found
        ? json(200, {
          combined_credits: { cast: [{ ...summary(TMDB_MOVIES[0]), media_type: 'movie', character: 'Lead' }], crew: [] },
          ...found,
          external_ids: { imdb_id: `nm${found.id}` },
        })
        : notFound();
    }
    const titlePath = /^\/(movie|tv)\/(\d+)(\/.*)?$/.exec(path);
    if (titlePath) return title(titlePath[1], Number(titlePath[2]), titlePath[3] ?? '', query);
    return notFound();
  }

  const fake = {
    origin: '',
    paths: [],
    // {path, authorization, language} of every request, in order.
    requests: [],
    // {kind, page, providers, genres} of every discover request, in order.
    discover: [],
    failNext(path, status, { retryAfter = null, times = 1 } = {}) {
      failures.push({ path, status, retryAfter, times });
    },
    handle({ path, query, headers }) {
      fake.paths.push(path);
      fake.requests.push({ path, authorization: headers.authorization ?? null, language: query.language ?? null, apiKey: query.api_key });
      const failure = failures.find((entry) => entry.path === path && entry.times > 0);
      if (failure) {
        failure.times -= 1;
        const answer = json(failure.status, { status_code: 25, status_message: 'Failing as asked.' });
        if (failure.retryAfter !== null) answer.headers['Retry-After'] = String(failure.retryAfter);
        return answer;
      }
      if (path.startsWith('/t/p/')) return image('image/png');
      if (path === '/3' || path.startsWith('/3/')) {
        const token = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1];
        if (!tmdbTokens.includes(token) && !tmdbKeys.includes(query.api_key)) {
          return json(401, { status_code: 7, status_message: 'Invalid API key: You must be granted a valid key.' });
        }
        return tmdb(path.slice(2), query);
      }
      const rpdb = /^\/([^/]+)\/isValid$/.exec(path);
      if (rpdb) return json(200, { valid: rpdbKeys.includes(decodeURIComponent(rpdb[1])) });
      const picture = /^\/([^/]+)\/tmdb\/(?:poster|backdrop)-default\/(?:movie|series)-\d+\.jpg$/.exec(path);
      if (picture) return rpdbKeys.includes(decodeURIComponent(picture[1])) ? image('image/jpeg') : json(403, { error: 'Invalid key' });
      return { status: 404, headers: {}, body: 'not found' };
    },
  };
  return fake;
}

export async function startMetadataServer(options) {
  const fake = createMetadataServer(options);
  const server = await serve(fake);
  return Object.assign(fake, { close: server.close, port: server.port });
}

await runWhenMain(import.meta.url, () => startMetadataServer());
