// One direction step of the script injected into the Jellyfin page, on a page
// of 2,000 cards in the real web view, beside the floor every step has to
// pay: the candidate query and one box read per match. Target: within 1.2x
// of the floor.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';
import { CANDIDATE_SELECTOR } from '../../ui/src/jellyfin/embed/nav.js';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CARDS = 2000;
const ROUNDS = 40;
const START_CARD = 410;
const script = readFileSync(fileURLToPath(new URL('../../ui/dist/jellyfin-embed.js', import.meta.url)), 'utf8');

const app = await startKemra({ binary });
try {
  await waitForLibrarySchema(app, { appRoot: true });
  // A page shaped like the web client's library: rows of cards, each a box with a button and a title link.
  await app.execute(async (count) => {
    const layer = document.createElement('div');
    layer.id = 'bench-jf';
    layer.style.cssText = 'position:fixed;inset:0;z-index:5000;overflow-y:auto;background:#101010;display:grid;'
      + 'grid-template-columns:repeat(20, 84px);grid-auto-rows:64px;gap:6px';
    for (let i = 0; i < count; i += 1) {
      const card = document.createElement('div');
      card.className = 'card';
      card.dataset.index = String(i);
      card.innerHTML = '<div class="cardBox"><button type="button" class="cardImageContainer">▶</button>'
        + `<a href="#/details?id=${i}" class="cardText">Item ${i}</a></div>`;
      layer.append(card);
    }
    document.body.append(layer);
    return true;
  }, CARDS);
  const installed = await app.execute(`async () => { ${script}\n; return typeof window.__kemraJfNav; }`);
  if (installed !== 'function') throw new Error(`the embed script did not install its navigation (${installed})`);

  const timeRound = () => app.execute(async (selector, start) => {
    const cards = document.querySelectorAll('#bench-jf .card');
    // The ring follows the page's own focus: every round starts on the same card.
    document.activeElement?.blur();
    cards[start].querySelector('button').focus();
    const layOut = () => cards[0].getBoundingClientRect();
    layOut();
    const floorStart = performance.now();
    let sink = 0;
    for (const el of document.querySelectorAll(selector)) sink += el.getBoundingClientRect().top;
    const floor = performance.now() - floorStart;
    layOut();
    const stepStart = performance.now();
    window.__kemraJfNav('down');
    const step = performance.now() - stepStart;
    return { floor, step, landed: document.querySelector('.kemra-tv-focus')?.dataset.index, sink };
  }, CANDIDATE_SELECTOR, START_CARD);

  await timeRound();
  const floors = [];
  const steps = [];
  let landed = null;
  for (let i = 0; i < ROUNDS; i += 1) {
    const round = await timeRound();
    floors.push(round.floor);
    steps.push(round.step);
    landed = round.landed;
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const floor = median(floors);
  const step = median(steps);
  console.log(`${'floor: query + box reads, 2,000'.padEnd(34)} ${floor.toFixed(2)} ms (median of ${ROUNDS})`);
  console.log(`${'__kemraJfNav("down")'.padEnd(34)} ${step.toFixed(2)} ms per step (median of ${ROUNDS}), landed on card ${landed}`);
  console.log(`${'ratio (target at most 1.2)'.padEnd(34)} ${(step / floor).toFixed(2)}: ${step / floor <= 1.2 ? 'met' : 'missed'}`);
} finally {
  await app.close();
}
