// One TV focus move among 2,000 candidates in the real web view, beside one
// bare pass that reads every candidate's rectangle and computed style (the
// layout every move has to read once). Targets: within 4x of the bare pass
// and under 8 ms per move.
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CANDIDATES = 2000;
const ROUNDS = 40;

const app = await startKemra({ binary });
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.execute(async (count) => {
    const layer = document.createElement('div');
    layer.id = 'bench-nav';
    layer.className = 'vod-browse';
    layer.style.cssText = 'position:fixed;inset:0;z-index:5000;background:var(--bg-primary)';
    const scroller = document.createElement('div');
    scroller.className = 'vod-browse__grid-scroll';
    scroller.style.cssText = 'height:100%;overflow-y:auto;display:grid;grid-template-columns:repeat(40, 40px);grid-auto-rows:30px;gap:4px';
    for (let i = 0; i < count; i += 1) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.key = `b-${i}`;
      button.textContent = String(i);
      scroller.append(button);
    }
    layer.append(scroller);
    document.body.append(layer);
    return true;
  }, CANDIDATES);

  const timeRound = () => app.execute(async () => {
    const { spatialNavigate, focusElement } = await window.__kemraAutomation.navigation();
    const buttons = [...document.querySelectorAll('#bench-nav button')];
    focusElement(buttons[400]);
    // Both timings start from a laid-out page. The body's height alone does not
    // lay out the grid inside the fixed layer; a candidate's rectangle does.
    const layOut = () => buttons[0].getBoundingClientRect();
    layOut();
    const bareStart = performance.now();
    let sink = 0;
    for (const el of buttons) {
      const rect = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      sink += rect.top + (style.display === 'none' ? 1 : 0) + (style.visibility === 'hidden' ? 1 : 0);
    }
    const bare = performance.now() - bareStart;
    layOut();
    const moveStart = performance.now();
    spatialNavigate('down');
    const move = performance.now() - moveStart;
    // What the move leaves for the next frame to lay out (not part of the targets).
    const frameStart = performance.now();
    layOut();
    const frame = performance.now() - frameStart;
    return { bare, move, frame, moved: document.querySelector('.tv-focused')?.dataset.key, sink };
  });

  await timeRound();
  const bares = [];
  const moves = [];
  const frames = [];
  let moved = null;
  for (let i = 0; i < ROUNDS; i += 1) {
    const round = await timeRound();
    bares.push(round.bare);
    moves.push(round.move);
    frames.push(round.frame);
    moved = round.moved;
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const bare = median(bares);
  const move = median(moves);
  console.log(`${'bare rect+style pass, 2,000'.padEnd(34)} ${bare.toFixed(2)} ms (median of ${ROUNDS})`);
  console.log(`${'spatialNavigate("down")'.padEnd(34)} ${move.toFixed(2)} ms per move (median of ${ROUNDS}), landed on ${moved}`);
  console.log(`${'layout left for the next frame'.padEnd(34)} ${median(frames).toFixed(2)} ms (median of ${ROUNDS})`);
  console.log(`${'ratio (target at most 4)'.padEnd(34)} ${(move / bare).toFixed(2)}; target under 8 ms: ${move < 8 ? 'met' : 'missed'}`);
} finally {
  await app.close();
}
