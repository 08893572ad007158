// Channel steps on a large source through the real executable: a source of
// 100,000 channels, the playing channel not in the shown list, so each step
// reads the source's channels through the SQL service. Printed beside one
// plain SELECT of the same rows through the same service.
import { startKemra } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CHANNELS = 100_000;
const STEPS = 10;

const app = await startKemra({ binary });
try {
  await app.waitFor(() => app.execute(async () => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const views = await post('plugin:sql|select', {
      db: 'sqlite:kemra.db', query: "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'view'", values: [],
    });
    return views[0].n >= 2 && Boolean(window.__kemraAutomation?.appRoot);
  }), { what: 'the library schema and the app root', timeoutMs: 60_000 });

  const results = await app.execute(async (count, steps) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const db = 'sqlite:kemra.db';
    const transactionId = await post('plugin:sql|begin', { db });
    const batch = 1000;
    for (let start = 0; start < count; start += batch) {
      const values = [];
      const rows = [];
      for (let i = start; i < Math.min(count, start + batch); i += 1) {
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

    const root = window.__kemraAutomation.appRoot;
    await root.playChannel('bench-500');
    const time = async (fn) => {
      const start = performance.now();
      await fn();
      return performance.now() - start;
    };
    const select = () => post('plugin:sql|select', {
      db, values: ['bench-source'],
      query: 'SELECT * FROM channels WHERE source_id = ? ORDER BY channel_num, name',
    });
    // Warm both paths once.
    await select();
    await root.stepChannel(1);
    const selects = [];
    for (let i = 0; i < 3; i += 1) selects.push(await time(select));
    const stepTimes = [];
    for (let i = 0; i < steps; i += 1) stepTimes.push(await time(() => root.stepChannel(1)));
    return { selects, stepTimes, playing: root.state().currentChannel };
  }, CHANNELS, STEPS);

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const select = median(results.selects);
  const step = median(results.stepTimes);
  console.log(`${'SELECT of 100,000 rows'.padEnd(34)} ${select.toFixed(1)} ms (median of ${results.selects.length})`);
  console.log(`${'channel down, not in shown list'.padEnd(34)} ${step.toFixed(1)} ms per step (median of ${results.stepTimes.length})`);
  console.log(`${'ratio (target at most 1.5)'.padEnd(34)} ${(step / select).toFixed(2)}  now playing ${results.playing}`);
} finally {
  await app.close();
}
