// Bridge round trip through the real executable: many small concurrent calls,
// then large answers. Prints calls per second and milliseconds.
import { startKemra } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const app = await startKemra({ binary });
try {
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('[data-testid="app-version"]'))), {
    what: 'the page',
  });
  const results = await app.execute(async () => {
    const post = (cmd, args) =>
      window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const measure = async (fn) => {
      const start = performance.now();
      await fn();
      return performance.now() - start;
    };
    const small = async (cmd, count) => {
      const ms = await measure(() => Promise.all(Array.from({ length: count }, (_, i) => post(cmd, { value: i }))));
      return { count, ms, perSecond: (count / ms) * 1000 };
    };
    let listBytes = 0;
    // Warm up both paths once.
    await small('e2e_echo_sync', 100);
    await small('e2e_echo_task', 100);
    const results = {
      sync1000: await small('e2e_echo_sync', 1000),
      task1000: await small('e2e_echo_task', 1000),
      sync10000: await small('e2e_echo_sync', 10000),
      answer5mb: await measure(() => post('e2e_echo_task', { value: 0, repeat: 5 * 1024 * 1024 })),
      answer4mbList: await measure(async () => {
        listBytes = JSON.stringify(await post('e2e_echo_task', { value: 0, items: 40_000 })).length;
      }),
    };
    results.listBytes = listBytes;
    return results;
  });
  const line = (label, r) => console.log(`${label.padEnd(28)} ${r.count} calls  ${r.ms.toFixed(1)} ms  ${Math.round(r.perSecond)} calls/s`);
  line('small sync invokes', results.sync1000);
  line('small task invokes', results.task1000);
  line('small sync invokes', results.sync10000);
  console.log(`${'5 MiB text answer'.padEnd(28)} ${results.answer5mb.toFixed(1)} ms`);
  console.log(`${`40,000-item list (${(results.listBytes / 1e6).toFixed(1)} MB answer)`.padEnd(28)} ${results.answer4mbList.toFixed(1)} ms`);
} finally {
  await app.close();
}
