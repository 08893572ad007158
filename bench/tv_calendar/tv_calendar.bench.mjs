// The TV calendar view in the real program, its shows tracked through a
// loopback TVmaze:
// - Calendar: 200 tracked shows with 3,000 episodes in the current month
//   (about a hundred a day); from the Calendar tab's click (coming from
//   Settings) until the month grid, every day with its three episodes and
//   its "+N more", is laid out, the episodes' read included;
// - My Shows: 500 tracked shows, each with a fresh "tvmaze_episode_cache"
//   entry (so no show is fetched again); from the My Shows tab's click until
//   all 500 cards with their next episodes are laid out.
// Beside each, the floor: a bare WebKitGTK page (minimal_webview) given the
// tab's final DOM, putting the tab's section back until laid out.
// Goal: within 1.5x of the floor.
import { availableParallelism, loadavg } from 'node:os';
import { postFromPage, startKemra, waitForLibrarySchema, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { serve } from '../../tests/fakes/serve.mjs';
import { bareBeacon } from '../guide/bareRows.mjs';
import { quantile } from '../guide/bigLibrary.mjs';
import { minimalWebview, serialisePage } from '../guide/memory.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 15;
const BARE_SAMPLES = 15;
const RATIO_TARGET = 1.5;
const MONTH_SHOWS = 200;
const MONTH_EPISODES = 3_000;
const TRACKED_SHOWS = 500;
const PER_CELL = 3;
const DAY_MS = 86_400_000;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;
const pad = (n) => String(n).padStart(2, '0');

// Show s's episodes: the first 200 shows share the month's 3,000 episodes,
// spread evenly over its days; the others have one episode on the next
// month's first day, outside the measured grid.
function episodesOf(s, month) {
  const perShow = MONTH_EPISODES / MONTH_SHOWS;
  if (s > MONTH_SHOWS) {
    const date = month.nextFirst;
    return [{ id: s * 100, name: `Episode ${s}`, season: 1, number: 1, airdate: date, airtime: '20:00', runtime: 30,
      summary: null, airstamp: `${date}T20:00:00+00:00` }];
  }
  return Array.from({ length: perShow }, (_, k) => {
    const n = (s - 1) * perShow + k;
    const date = `${month.key}-${pad((n % month.days) + 1)}`;
    const time = `${pad(6 + (n % 17))}:${pad((n * 7) % 60)}`;
    return { id: s * 100 + k, name: `Episode ${k + 1}`, season: 1 + Math.floor(k / 10), number: (k % 10) + 1, airdate: date,
      airtime: time, runtime: 30, summary: null, airstamp: `${date}T${time}:00+00:00` };
  });
}

const showName = (s) => `Loopback Show ${String(s).padStart(3, '0')}`;

// A loopback TVmaze answering shows 1..500's episodes.
function tvmazeFake(month) {
  return {
    origin: '',
    requests: 0,
    handle({ path }) {
      this.requests += 1;
      const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      const match = /^\/shows\/(\d+)\/episodes$/.exec(path);
      const s = match ? Number(match[1]) : 0;
      if (s >= 1 && s <= TRACKED_SHOWS) return json(200, episodesOf(s, month));
      return json(404, { name: 'Not Found', status: 404 });
    },
  };
}

// One round in the page: Settings chosen, then the tab `key`; from the click
// until the content holds exactly `expected` ({ selector: count }), taken as
// the DOM changes, and is laid out.
const tabRound = `async (key, section, expected) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const tab = (name) => document.querySelector('.tvcp-topbar .tvcp-tab[data-key="' + name + '"]');
  const done = (content) => Object.entries(expected).every(([selector, count]) => content.querySelectorAll(selector).length === count);
  tab('settings').click();
  while (document.querySelector(section)) await frame();
  await frame();
  await frame();
  const content = document.querySelector('.tvcp-content');
  return new Promise((resolve, reject) => {
    let started = 0;
    const observer = new MutationObserver(() => {
      if (!done(content)) return;
      void content.scrollHeight;
      const full = performance.now() - started;
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame((at) => resolve({ full, frame: at - started }));
    });
    const timer = setTimeout(() => { observer.disconnect(); reject(new Error('the ' + key + ' tab never finished')); }, 60000);
    observer.observe(content, { childList: true, subtree: true, characterData: true });
    started = performance.now();
    tab(key).click();
  });
}`;

const calendarDone = (cells) => ({
  '.tvcp-grid': 1,
  '.tvcp-grid .tvcp-cell-episode': cells * PER_CELL,
  '.tvcp-grid .tvcp-cell-more': cells,
});
const myShowsDone = { '.tvcp-show-card': TRACKED_SHOWS, '.tvcp-show-card .tvcp-next-name': TRACKED_SHOWS };

// The bare page's part: the tab's section copied once; each sample takes it
// out, then puts a copy back until laid out; the samples go to the beacon.
const bareScript = (section, samples, beacon) => `
window.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(async () => {
  const shown = document.querySelector(${JSON.stringify(section)});
  const holder = shown.parentElement;
  const copy = shown.cloneNode(true);
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const times = [];
  for (let s = 0; s < ${samples}; s += 1) {
    holder.querySelectorAll(':scope > ' + ${JSON.stringify(section)}).forEach((node) => node.remove());
    void holder.scrollHeight;
    await frame();
    const started = performance.now();
    holder.append(copy.cloneNode(true));
    void holder.scrollHeight;
    times.push(performance.now() - started);
  }
  const elements = holder.querySelectorAll('*').length;
  new Image().src = ${JSON.stringify(beacon)} + '?elements=' + elements + '&times=' + times.map((t) => t.toFixed(3)).join(',');
})));
`;

async function bareTimes(viewer, page, section, samples) {
  const answer = await bareBeacon(viewer, page, (beacon) => bareScript(section, samples, beacon), 'times');
  return { elements: Number(answer.get('elements')), times: answer.get('times').split(',').map(Number) };
}

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
// The month the view opens on is the machine's current one, as the page sees it.
const now = new Date();
const month = {
  key: `${now.getFullYear()}-${pad(now.getMonth() + 1)}`,
  days: new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate(),
};
const nextMonth = new Date(now.getFullYear(), now.getMonth() + 1, 1, 12);
month.nextFirst = `${nextMonth.getFullYear()}-${pad(nextMonth.getMonth() + 1)}-01`;
const fake = tvmazeFake(month);
const tvmaze = await serve(fake);
const app = await startKemra({
  binary,
  endpoints: { tvmaze: tvmaze.url },
  prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: [] }),
});
const call = (cmd, args) => app.execute(`async () => {
  const post = ${postFromPage.toString()};
  return post(${JSON.stringify(cmd)}, ${JSON.stringify(args)});
}`);
const calendarRounds = [];
const myShowsRounds = [];
let calendarPage = null;
let myShowsPage = null;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.waitFor(async () => {
    try {
      await call('get_tracked_shows', {});
      return true;
    } catch {
      return false;
    }
  }, { what: 'the DVR state', timeoutMs: 30_000 });
  // Tracking fetches each show's episodes from the fake, a few shows at a time.
  await app.execute(`async () => {
    const post = ${postFromPage.toString()};
    const names = ${JSON.stringify(Array.from({ length: TRACKED_SHOWS }, (_, i) => showName(i + 1)))};
    for (let i = 0; i < names.length; i += 10) {
      await Promise.all(names.slice(i, i + 10).map((showName, j) => post('add_tv_favorite', {
        tvmazeId: i + j + 1, showName, showImage: null, channelName: 'Loopback ' + ((i + j) % 40 + 1), channelId: null, status: 'Running',
      })));
    }
    return true;
  }`);
  const tracked = await call('get_tracked_shows', {});
  if (tracked.length !== TRACKED_SHOWS) throw new Error(`${tracked.length} shows tracked, not ${TRACKED_SHOWS}`);
  const listed = await call('get_calendar_episodes', { month: month.key });
  if (listed.length !== MONTH_EPISODES) throw new Error(`the month lists ${listed.length} episodes, not ${MONTH_EPISODES}`);
  // Every show's next episode as last fetched a moment ago: My Shows asks for nothing.
  const cache = {};
  for (let s = 1; s <= TRACKED_SHOWS; s += 1) {
    const date = new Date(Date.now() + DAY_MS).toISOString().slice(0, 10);
    const episodes = [{ id: s * 100 + 99, name: `Next ${s}`, season: 2, number: 1, airdate: date, airtime: '21:00',
      airstamp: `${date}T21:00:00+00:00`, runtime: 30 }];
    cache[s] = { episodes, nextAirDate: date, lastFetched: Date.now() };
  }
  await app.execute(`async () => { localStorage.setItem('tvmaze_episode_cache', ${JSON.stringify(JSON.stringify(cache))}); return true; }`);

  await app.execute(async () => { window.__kemraAutomation.appRoot.showView('calendar'); return true; });
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.tvcp-grid'))), { what: 'the month', timeoutMs: 30_000 });
  const cells = await app.execute(async () => document.querySelectorAll('.tvcp-grid .tvcp-cell:not(.other-month)').length);
  if (cells !== month.days) throw new Error(`the grid has ${cells} days, not ${month.days}`);
  // A first round of each warms the engine up.
  await app.execute(tabRound, 'calendar', '.tvcp-calendar', calendarDone(cells));
  for (let r = 0; r < ROUNDS; r += 1) calendarRounds.push(await app.execute(tabRound, 'calendar', '.tvcp-calendar', calendarDone(cells)));
  calendarPage = await app.execute(serialisePage);
  const before = fake.requests;
  await app.execute(tabRound, 'myshows', '.tvcp-myshows', myShowsDone);
  for (let r = 0; r < ROUNDS; r += 1) myShowsRounds.push(await app.execute(tabRound, 'myshows', '.tvcp-myshows', myShowsDone));
  myShowsPage = await app.execute(serialisePage);
  const asked = fake.requests - before;
  if (asked) throw new Error(`My Shows asked TVmaze ${asked} times`);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
  await tvmaze.close();
}

// Alone on the machine, as the program was.
const bareCalendar = await bareTimes(viewer, calendarPage, '.tvcp-calendar', BARE_SAMPLES);
const bareMyShows = await bareTimes(viewer, myShowsPage, '.tvcp-myshows', BARE_SAMPLES);
const median = (list) => quantile(list, 0.5);
const line = (what, rounds, floorTimes) => {
  const times = rounds.map((r) => r.full);
  const value = median(times);
  const floor = median(floorTimes.slice(1));
  console.log(`${what}: median ${ms(value)}, p95 ${ms(quantile(times, 0.95))} (${times.length} rounds), next frame median ` +
    `${ms(median(rounds.map((r) => r.frame)))}; bare page putting back the same DOM median ${ms(floor)} (floor), ` +
    `ratio ${(value / floor).toFixed(2)} (goal: ratio <= ${RATIO_TARGET})`);
};
line(`Calendar, ${MONTH_EPISODES} episodes of ${MONTH_SHOWS} shows in ${month.key}, tab click to month grid laid out`,
  calendarRounds, bareCalendar.times);
line(`My Shows, ${TRACKED_SHOWS} cached shows, tab click to all cards with next episodes laid out`, myShowsRounds, bareMyShows.times);
