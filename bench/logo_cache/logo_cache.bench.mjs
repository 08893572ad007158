// 10,000 logo resolves from the real page through the real bridge with caching
// on: distinct logos of 2-40 KB from a loopback host, then the same 10,000 again
// (answered by the page's memory or the disk cache). Prints calls per second
// for both rounds and the bytes of data: URLs the page keeps (at most its cap).
import { startKemra, waitForLibrarySchema, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { startLogoServer } from '../../tests/fakes/logo_server.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const LOGOS = 10_000;
const IN_FLIGHT = 16;
const CAP_BYTES = 64 * 1_048_576;

const logos = await startLogoServer();
const urls = Array.from({ length: LOGOS }, (_, i) => logos.url(`/bytes/${2048 + ((i * 7919) % (38 * 1024))}/logo${i}.png`));
const app = await startKemra({ binary, prepare: withSettingsFile({ settings: { logoCacheEnabled: true }, sources: [] }) });
let status = 0;
try {
  await waitForLibrarySchema(app);
  // In batches, so that no single page call outlives the driver's time-out.
  const BATCH = 500;
  const batch = (list) => app.execute(`async () => {
    const client = await window.__kemraAutomation.logos();
    const urls = ${JSON.stringify(list)};
    let next = 0;
    let data = 0;
    const start = performance.now();
    await Promise.all(Array.from({ length: ${IN_FLIGHT} }, async () => {
      while (next < urls.length) {
        const answer = await client.resolveCachedLogo(urls[next++], true);
        if (answer.startsWith('data:')) data += 1;
      }
    }));
    return { seconds: (performance.now() - start) / 1000, data, memory: client.logoCacheMemory() };
  }`);
  const round = async () => {
    const total = { seconds: 0, data: 0, memory: null };
    for (let i = 0; i < urls.length; i += BATCH) {
      const part = await batch(urls.slice(i, i + BATCH));
      total.seconds += part.seconds;
      total.data += part.data;
      total.memory = part.memory;
    }
    return total;
  };
  const cold = await round();
  const warm = await round();
  console.log(`page logo resolves through the bridge, ${LOGOS} distinct logos, ${IN_FLIGHT} in flight`);
  console.log(`  cold: ${(LOGOS / cold.seconds).toFixed(0)} calls/s (${cold.data} data: URLs)`);
  console.log(`  again: ${(LOGOS / warm.seconds).toFixed(0)} calls/s (${warm.data} data: URLs)`);
  console.log(`  the page keeps ${warm.memory.entries} data: URLs, ${(warm.memory.bytes / 1_048_576).toFixed(1)} MiB (cap ${CAP_BYTES / 1_048_576} MiB)`);
  console.log(`  requests to the logo host: ${logos.total()}`);
  if (cold.data !== LOGOS || warm.memory.bytes > CAP_BYTES) status = 1;
} finally {
  await app.close();
  await logos.close();
}
process.exit(status);
