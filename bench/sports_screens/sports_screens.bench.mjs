// The sports view's Live Now tab in the real program, on 16 followed leagues
// with 300 games under way from the loopback sports service (the pause
// between batches of leagues set to 0 for the page): from the tab's click
// until the first game card is laid out and until all 300 are, the league
// fetches and the tab's start-up delay included; each round starts with the
// live cache emptied, and takes the answers either from the page's response
// cache (rounds a second apart) or from the service (rounds after the
// cache's lifetime). Beside it, the floor: a bare WebKitGTK page
// (minimal_webview) given the tab's final DOM, putting back the first
// league's section with its first card, and all the sections, each until laid
// out. Goal: within 2x of the floor.
import { availableParallelism, loadavg } from 'node:os';
import { startKemra, waitForLibrarySchema, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { start } from '../../tests/e2e/processes.mjs';
import { sportsEndpoints, startSportsServer } from '../../tests/fakes/sports_server.mjs';
import { bareBeacon } from '../guide/bareRows.mjs';
import { quantile } from '../guide/bigLibrary.mjs';
import { minimalWebview, serialisePage } from '../guide/memory.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 10;
const COLD_ROUNDS = 3;
// How long the page's sports client keeps an answer (its DEFAULT_TTL_MS).
const CACHE_LIFETIME_MS = 30_000;
const BARE_SAMPLES = 15;
const RATIO_TARGET = 2;
const GAMES = 300;
const H = 3_600_000;
const LEAGUES = [
  'nfl', 'college-football', 'nba', 'mens-college-basketball', 'womens-college-basketball', 'wnba', 'mlb', 'nhl',
  'soccer-eng.1', 'soccer-eng.2', 'soccer-esp.1', 'soccer-ger.1', 'soccer-ita.1', 'soccer-fra.1', 'soccer-usa.1', 'soccer-mex.1',
];
const CITIES = ['Harbor', 'Ridge', 'Valley', 'Coast', 'Summit', 'Lake', 'Prairie', 'Canyon', 'Forest', 'Bay', 'Mesa', 'River'];
const NICKNAMES = ['Gulls', 'Bears', 'Owls', 'Rays', 'Hawks', 'Wolves', 'Foxes', 'Otters', 'Comets', 'Pilots', 'Herons', 'Bison',
  'Lynx', 'Storm', 'Tides', 'Miners'];

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// League l's scoreboard: its share of the 300 games, every one under way since an hour.
function scoreboard(l, count, now) {
  const team = (n) => {
    const name = `${CITIES[n % CITIES.length]} ${NICKNAMES[Math.floor(n / CITIES.length) % NICKNAMES.length]}`;
    return { id: String(n + 1), displayName: name, abbreviation: name.slice(0, 3).toUpperCase() };
  };
  return {
    events: Array.from({ length: count }, (_, g) => {
      const id = `${l + 1}${String(g).padStart(3, '0')}`;
      const [away, home] = [team(2 * g + l), team(2 * g + l + 1)];
      return {
        id,
        name: `${away.displayName} at ${home.displayName}`,
        date: new Date(now - H + g * 60_000).toISOString(),
        status: { period: 2, displayClock: '5:32', type: { state: 'in', detail: '5:32 - 2nd' } },
        competitions: [{
          id,
          venue: { fullName: `${home.displayName} Arena` },
          broadcasts: [{ market: 'national', names: ['Loop Sports'] }],
          competitors: [
            { id: away.id, homeAway: 'away', score: String(g % 30), team: away },
            { id: home.id, homeAway: 'home', score: String((g * 7) % 30), team: home },
          ],
        }],
      };
    }),
  };
}

// One round in the page: the live cache emptied on another tab, then Live Now
// chosen; from the click until the first card and until all cards are laid
// out (each taken as the tab's DOM changes), and the frame after the last.
const liveRound = `async (games) => {
  const sports = await window.__kemraAutomation.sports();
  sports.setBatchPauseOverride(0);
  const tab = (label) => [...document.querySelectorAll('.sports-hub-tab')].find((node) => node.textContent.includes(label));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  tab('Settings').click();
  while (document.querySelector('.sports-live-tab')) await frame();
  window.__sportsCache = undefined;
  window.__sportsLeaguesCache = undefined;
  await frame();
  await frame();
  const content = document.querySelector('.sports-hub-content');
  return new Promise((resolve, reject) => {
    let started = 0;
    let first = null;
    const cards = () => content.querySelectorAll('.sports-game-card[data-id]').length;
    const observer = new MutationObserver(() => {
      const shown = cards();
      if (first === null && shown > 0) {
        void content.scrollHeight;
        first = performance.now() - started;
      }
      if (shown === games) {
        void content.scrollHeight;
        const full = performance.now() - started;
        observer.disconnect();
        clearTimeout(timer);
        requestAnimationFrame((at) => resolve({ first, full, frame: at - started }));
      }
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error('the live tab showed ' + cards() + ' of ' + games + ' cards'));
    }, 60000);
    observer.observe(content, { childList: true, subtree: true });
    started = performance.now();
    tab('Live Now').click();
  });
}`;

// The same leagues' fetches alone, without the tab: from the call until the
// first league's games and until all of them are in hand.
const fetchRound = `async (leagues) => {
  const sports = await window.__kemraAutomation.sports();
  sports.setBatchPauseOverride(0);
  const started = performance.now();
  let first = null;
  await sports.fetchLiveScores(leagues, (partial) => { if (first === null && partial.length > 0) first = performance.now() - started; }, []);
  return { first, full: performance.now() - started };
}`;

// The bare page's part: the tab's league sections (children of the first
// section's parent) copied once; each sample empties their holder, then puts
// back the first section with only its first card, and, from empty again,
// all the sections, each until laid out; the samples go to the beacon.
const bareScript = (samples, beacon) => `
window.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(async () => {
  const holder = document.querySelector('.sports-live-tab .sports-tab-group').parentElement;
  const sections = [...holder.querySelectorAll(':scope > .sports-tab-group')];
  const all = sections.map((node) => node.cloneNode(true));
  const firstOnly = sections[0].cloneNode(true);
  firstOnly.querySelectorAll('.sports-game-card[data-id]').forEach((card, i) => { if (i > 0) card.remove(); });
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const put = async (nodes) => {
    sections.forEach((node) => node.remove());
    holder.querySelectorAll(':scope > .sports-tab-group').forEach((node) => node.remove());
    void holder.scrollHeight;
    await frame();
    const started = performance.now();
    holder.append(...nodes.map((node) => node.cloneNode(true)));
    void holder.scrollHeight;
    return performance.now() - started;
  };
  const first = [];
  const full = [];
  for (let s = 0; s < ${samples}; s += 1) {
    first.push(await put([firstOnly]));
    full.push(await put(all));
  }
  const cards = holder.querySelectorAll('.sports-game-card[data-id]').length;
  new Image().src = ${JSON.stringify(beacon)} + '?cards=' + cards + '&first=' + first.map((t) => t.toFixed(3)).join(',') +
    '&full=' + full.map((t) => t.toFixed(3)).join(',');
})));
`;

async function bareTimes(viewer, page, samples) {
  const answer = await bareBeacon(viewer, page, (beacon) => bareScript(samples, beacon), 'full');
  const list = (name) => answer.get(name).split(',').map(Number);
  return { cards: Number(answer.get('cards')), first: list('first'), full: list('full') };
}

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const service = await startSportsServer();
const now = Date.now();
LEAGUES.forEach((key, l) => {
  const count = Math.floor(GAMES / LEAGUES.length) + (l < GAMES % LEAGUES.length ? 1 : 0);
  service.scoreboards[key] = scoreboard(l, count, now);
});
const app = await startKemra({
  binary,
  endpoints: sportsEndpoints(service.url),
  prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: [] }),
});
const rounds = [];
const cold = [];
const scoreboardRequests = () => service.requests.filter((request) => /\/scoreboard(\?|$)/.test(request.target)).length;
const fetches = [];
let page = null;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.execute(`async () => {
    const sports = await window.__kemraAutomation.sports();
    await sports.loadSportsSettings();
    await sports.useSportsSettingsStore.getState().setLiveLeagues(${JSON.stringify(LEAGUES)});
    return true;
  }`);
  await app.click('.segmented-btn[data-view="sports"]');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.sports-live-tab'))), { what: 'the sports view' });
  // A first round warms the engine up. Rounds a second apart take the
  // leagues' answers from the page's response cache; a round after the
  // cache's lifetime asks the service again for every league.
  await app.execute(liveRound, GAMES);
  for (let r = 0; r < ROUNDS; r += 1) rounds.push(await app.execute(liveRound, GAMES));
  for (let r = 0; r < COLD_ROUNDS; r += 1) {
    // Waited on another tab: Live Now would poll the games under way meanwhile.
    await app.execute(async () => {
      [...document.querySelectorAll('.sports-hub-tab')].find((node) => node.textContent.includes('Settings')).click();
      return true;
    });
    await new Promise((resolve) => { setTimeout(resolve, CACHE_LIFETIME_MS + 1_000); });
    const asked = scoreboardRequests();
    cold.push(await app.execute(liveRound, GAMES));
    if (scoreboardRequests() - asked !== LEAGUES.length) {
      throw new Error(`a round after the cache's lifetime asked ${scoreboardRequests() - asked} scoreboards, not ${LEAGUES.length}`);
    }
  }
  for (let r = 0; r < ROUNDS; r += 1) fetches.push(await app.execute(fetchRound, LEAGUES));
  page = await app.execute(serialisePage);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
  await service.close();
}

// Alone on the machine, as the program was.
const bare = await bareTimes(viewer, page, BARE_SAMPLES);
if (bare.cards !== GAMES) throw new Error(`the bare page put back ${bare.cards} cards, not ${GAMES}`);
const median = (list) => quantile(list, 0.5);
const line = (what, times, floorTimes) => {
  const value = median(times);
  const floor = median(floorTimes.slice(1));
  console.log(`Live Now, ${LEAGUES.length} leagues, ${GAMES} games: ${what} median ${ms(value)}, p95 ${ms(quantile(times, 0.95))} ` +
    `(${times.length} rounds); ` +
    `bare page putting back the same DOM median ${ms(floor)} (floor), ratio ${(value / floor).toFixed(2)} (goal: ratio <= ${RATIO_TARGET})`);
};
line('answers asked of the service, click to first card laid out', cold.map((r) => r.first), bare.first);
line('answers asked of the service, click to all cards laid out', cold.map((r) => r.full), bare.full);
line('answers from the response cache, click to first card laid out', rounds.map((r) => r.first), bare.first);
line('answers from the response cache, click to all cards laid out', rounds.map((r) => r.full), bare.full);
console.log(`  next frame after all cards median ${ms(median(rounds.map((r) => r.frame)))}; the ${LEAGUES.length} leagues' fetches alone ` +
  `(no tab): first league's games median ${ms(median(fetches.map((f) => f.first)))}, all median ${ms(median(fetches.map((f) => f.full)))}`);
