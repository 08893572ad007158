// A loopback stand-in for the TVmaze API the TV-show commands and the on-demand metadata read:
//   /search/shows?q=        hits for "kitchen" (a running show) and "[]" otherwise
//   /singlesearch/shows?q=  show 100 for "kitchen" (its cast embedded with embed=cast), else a 404
//   /shows/<id>             details of show 100 ("Kitchen Nights", with its externals)
//   /shows/<id>/cast        show 100's cast, six people
//   /shows/<id>/episodes    show 100's episodes dated yesterday, today and tomorrow (UTC, at
//                           request time) and one undated
//   /episodes/<id>          one episode, or a 404 error object
//   /schedule?date=         the asked day's schedule: a web-channel show (embedded), a show of no
//                           language, a "News" show, a Spanish show and an entry without a show
// A second show, 200 ("Garden Hours", ended), answers the search "garden" and its own paths.
// Knobs (fields of the fake, changeable between requests):
//   scheduleStatus  a status other than 200 answers /schedule with that status (500: a failure)
//   scheduleHang    true: /schedule never answers
// Every request target is recorded as sent.
import { runWhenMain, serve } from './serve.mjs';

export const SHOW_ID = 100;
const DAY_MS = 86_400_000;

const utcDate = (offsetDays) => new Date(Date.now() + offsetDays * DAY_MS).toISOString().slice(0, 10);

export function episodesOf() {
  return [
    { id: 1001, name: 'Yesterday', season: 1, number: 1, airdate: utcDate(-1), airtime: '20:00', runtime: 60, summary: '<p>Past</p>', airstamp: `${utcDate(-1)}T20:00:00+00:00`,
      image: { medium: 'http://127.0.0.1:9/still-1001-m.jpg', original: 'http://127.0.0.1:9/still-1001.jpg' }, rating: { average: 7.5 } },
    { id: 1002, name: 'Today', season: 1, number: 2, airdate: utcDate(0), airtime: '23:30', runtime: 60, summary: null, airstamp: `${utcDate(0)}T23:30:00+00:00` },
    { id: 1003, name: 'Tomorrow', season: 1, number: 3, airdate: utcDate(1), airtime: '20:00', runtime: 45, summary: null, airstamp: `${utcDate(1)}T20:00:00+00:00` },
    { id: 1004, name: 'Someday', season: 2, number: 1, airdate: null, airtime: '', runtime: null, summary: null, airstamp: null },
  ];
}

const SHOW = {
  id: SHOW_ID,
  name: 'Kitchen Nights',
  status: 'Running',
  network: { id: 7, name: 'Loopback One', country: { name: 'Nowhere', code: 'NW', timezone: 'UTC' }, officialSite: null },
  image: { medium: 'http://127.0.0.1:9/poster-m.jpg', original: 'http://127.0.0.1:9/poster.jpg' },
  summary: '<p>A <b>cooking</b> show.</p>',
  genres: ['Food', 'Reality'],
  premiered: '2019-01-05',
  rating: { average: 7.9 },
  externals: { tvrage: null, thetvdb: 555, imdb: 'tt0100100' },
  averageRuntime: 55,
  webChannel: null,
  _links: { self: { href: 'http://127.0.0.1:9/shows/100' } },
};

export const SECOND_SHOW_ID = 200;

const SECOND_SHOW = {
  ...SHOW,
  id: SECOND_SHOW_ID,
  name: 'Garden Hours',
  status: 'Ended',
  network: { id: 8, name: 'Loopback Two', country: null, officialSite: null },
  image: null,
  summary: '<p>Weeds and <i>seeds</i>.</p>',
  genres: ['Nature'],
  externals: { tvrage: null, thetvdb: null, imdb: null },
  _links: { self: { href: 'http://127.0.0.1:9/shows/200' } },
};

const secondEpisodes = () => [
  { id: 2001, name: 'Seedlings', season: 3, number: 7, airdate: utcDate(2), airtime: '18:00', runtime: 30, summary: '<p>Spring.</p>', airstamp: `${utcDate(2)}T18:00:00+00:00` },
];

const scheduleShow = (id, name, extra) => ({
  id, name, type: 'Scripted', language: 'English', status: 'Running', genres: ['Drama'], network: null, webChannel: null,
  image: { medium: `http://127.0.0.1:9/schedule-${id}-m.jpg` }, summary: `<p>${name} summary.</p>`, ...extra,
});

/** The day schedule as TVmaze lists it for `date`, before the page leaves out what it does not list. */
export function scheduleOf(date) {
  const entry = (id, name, number, time, show) => ({
    id, name, season: 1, number, airdate: date, airtime: time, airstamp: `${date}T${time}:00+00:00`, runtime: 30,
    summary: null, image: null, ...show,
  });
  return [
    entry(3001, 'Pilot', 1, '14:00', { _embedded: { show: scheduleShow(301, 'Stream Street', { webChannel: { id: 9, name: 'Loopback Web' } }) } }),
    entry(3002, 'Late Edition', 4, '15:00', { show: scheduleShow(302, 'Evening Bulletin', { type: 'News', network: { id: 10, name: 'Loopback News' } }) }),
    entry(3003, 'La Cena', 2, '16:00', { show: scheduleShow(303, 'Noche de Cocina', { language: 'Spanish', network: { id: 11, name: 'Loopback Uno' } }) }),
    entry(3004, '', 5, '17:00', { show: scheduleShow(304, 'Quiet Hours', { language: null, network: { id: 12, name: 'Loopback Three' } }) }),
    entry(3005, 'Orphan', 1, '18:00', {}),
  ];
}

export const CAST = ['Ada Cook', 'Ben Baker', 'Cy Chef', 'Di Diner', 'Ed Eater', 'Flo Fryer']
  .map((name, i) => ({ person: { id: 500 + i, name }, character: { id: 600 + i, name: `Judge ${i + 1}` } }));

export function createTvmazeServer() {
  const fake = {
    origin: '',
    targets: [],
    scheduleStatus: 200,
    scheduleHang: false,
    handle({ path, query }) {
      const asked = query.q !== undefined ? `?q=${query.q}` : '';
      fake.targets.push(`${path}${query.date !== undefined ? `?date=${query.date}` : asked}`);
      const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      if (path === '/search/shows') {
        if (/garden/i.test(query.q ?? '')) return json(200, [{ score: 0.8, show: SECOND_SHOW }]);
        return json(200, /kitchen/i.test(query.q ?? '') ? [{ score: 0.9, show: SHOW }] : []);
      }
      if (path === '/schedule') {
        // An hour is "never" for any test; the server lets its process end meanwhile.
        if (fake.scheduleHang) return { ...json(200, []), delayMs: 3_600_000 };
        if (fake.scheduleStatus !== 200) return json(fake.scheduleStatus, { name: 'Internal Server Error', status: fake.scheduleStatus });
        return json(200, scheduleOf(query.date ?? ''));
      }
      if (path === `/shows/${SECOND_SHOW_ID}`) return json(200, SECOND_SHOW);
      if (path === `/shows/${SECOND_SHOW_ID}/episodes`) return json(200, secondEpisodes());
      if (path === '/singlesearch/shows') {
        if (!/kitchen/i.test(query.q ?? '')) return json(404, { name: 'Not Found', status: 404 });
        return json(200, query.embed === 'cast' ? { ...SHOW, _embedded: { cast: CAST } } : SHOW);
      }
      if (path === `/shows/${SHOW_ID}`) return json(200, SHOW);
      if (path === `/shows/${SHOW_ID}/cast`) return json(200, CAST);
      if (path === `/shows/${SHOW_ID}/episodes`) return json(200, episodesOf());
      const episode = /^\/episodes\/(\d+)$/.exec(path);
      if (episode) {
        const found = [...episodesOf(), ...secondEpisodes()].find((item) => item.id === Number(episode[1]));
        return found ? json(200, found) : json(404, { name: 'Not Found', status: 404 });
      }
      return json(404, { name: 'Not Found', status: 404 });
    },
  };
  return fake;
}

export async function startTvmazeServer() {
  const fake = createTvmazeServer();
  const server = await serve(fake);
  return Object.assign(fake, { close: server.close, port: server.port, url: server.url });
}

await runWhenMain(import.meta.url, () => startTvmazeServer());
