// Channel steps on a large source through the real executable: a source of
// 100,000 channels, the playing channel not in the shown list, so each step
// reads the source's channels through the SQL service. Printed beside one
// plain SELECT of the same rows through the same service.
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CHANNELS = 100_000;
const STEPS = 10;

const app = await startKemra({ binary });
try {
  await waitForLibrarySchema(app, { appRoot: true });

  // Seeded in slices: each driver call has its own time limit.
  const SLICE = 10_000;
  const seed = async (from, to) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const db = 'sqlite:kemra.db';
    const transactionId = await post('plugin:sql|begin', { db });
    for (let start = from; start < to; start += 500) {
      const values = [];
      const rows = [];
      for (let i = start; i < Math.min(to, start + 500); i += 1) {
        rows.push('(?, ?, ?, ?, ?, 1, ?)');
        values.push(`bench-${i}`, 'bench-source', `["cat-${i % 50}"]`, `Channel ${String(i).padStart(6, '0')}`, i % 1000,
          `http://127.0.0.1:9/live/${i}.ts`);
      }
      await post('plugin:sql|execute', {
        db, transactionId, values,
        query: `INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ${rows.join(', ')}`,
      });
    }
    await post('plugin:sql|commit', { db, transactionId });
    return true;
  };
  for (let from = 0; from < CHANNELS; from += SLICE) await app.execute(seed, from, Math.min(CHANNELS, from + SLICE));

  // One driver call per measurement, each timed inside the page.
  const timeSelect = () => app.execute(async () => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const start = performance.now();
    const rows = await post('plugin:sql|select', {
      db: 'sqlite:kemra.db', values: ['bench-source'],
      query: 'SELECT * FROM channels WHERE source_id = ? ORDER BY channel_num, name',
    });
    return { ms: performance.now() - start, rows: rows.length };
  });
  const timeStep = () => app.execute(async () => {
    const root = window.__kemraAutomation.appRoot;
    const start = performance.now();
    await root.stepChannel(1);
    return { ms: performance.now() - start, playing: root.state().currentChannel };
  });
  await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('bench-500'));
  // Warm both paths once.
  await timeSelect();
  await timeStep();
  const results = { selects: [], stepTimes: [], playing: null };
  for (let i = 0; i < 3; i += 1) results.selects.push((await timeSelect()).ms);
  for (let i = 0; i < STEPS; i += 1) {
    const step = await timeStep();
    results.stepTimes.push(step.ms);
    results.playing = step.playing;
  }

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const select = median(results.selects);
  const step = median(results.stepTimes);
  console.log(`${'SELECT of 100,000 rows'.padEnd(34)} ${select.toFixed(1)} ms (median of ${results.selects.length})`);
  console.log(`${'channel down, not in shown list'.padEnd(34)} ${step.toFixed(1)} ms per step (median of ${results.stepTimes.length})`);
  console.log(`${'ratio (target at most 1.5)'.padEnd(34)} ${(step / select).toFixed(2)}  now playing ${results.playing}`);
} finally {
  await app.close();
}
