// A loopback stand-in for the TVmaze API the TV-show commands read:
//   /search/shows?q=      hits for "kitchen" (a running show) and "[]" otherwise
//   /shows/<id>           details of show 100 ("Kitchen Nights")
//   /shows/<id>/episodes  show 100's episodes dated yesterday, today and tomorrow (UTC, at
//                         request time) and one undated
//   /episodes/<id>        one episode, or a 404 error object
// Every request target is recorded as sent.
import { runWhenMain, serve } from './serve.mjs';

export const SHOW_ID = 100;
const DAY_MS = 86_400_000;

const utcDate = (offsetDays) => new Date(Date.now() + offsetDays * DAY_MS).toISOString().slice(0, 10);

export function episodesOf() {
  return [
    { id: 1001, name: 'Yesterday', season: 1, number: 1, airdate: utcDate(-1), airtime: '20:00', runtime: 60, summary: '<p>Past</p>', airstamp: `${utcDate(-1)}T20:00:00+00:00` },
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
  summary: '<p>A cooking show.</p>',
  genres: ['Food'],
  averageRuntime: 55,
  webChannel: null,
  _links: { self: { href: 'http://127.0.0.1:9/shows/100' } },
};

export function createTvmazeServer() {
  const fake = {
    origin: '',
    targets: [],
    handle({ path, query }) {
      fake.targets.push(`${path}${query.q !== undefined ? `?q=${query.q}` : ''}`);
      const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      if (path === '/search/shows') {
        return json(200, /kitchen/i.test(query.q ?? '') ? [{ score: 0.9, show: SHOW }] : []);
      }
      if (path === `/shows/${SHOW_ID}`) return json(200, SHOW);
      if (path === `/shows/${SHOW_ID}/episodes`) return json(200, episodesOf());
      const episode = /^\/episodes\/(\d+)$/.exec(path);
      if (episode) {
        const found = episodesOf().find((item) => item.id === Number(episode[1]));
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
