// Channel switches through the playback core in the real executable: 20
// switches between two loopback HLS streams, each timed from the play request
// to the moment the player plays the new address with a position above 0.
// Printed beside the same time for a plain `mpv_load` of the same streams in
// the same run.
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';
import { startMediaServer } from '../../tests/fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const SWITCHES = 20;
const media = await startMediaServer({ clips: ['north', 'south'], seconds: 60, hls: true });
const app = await startKemra({ binary });
const streams = [['bench-north', media.hlsUrl('north')], ['bench-south', media.hlsUrl('south')]];

try {
  await waitForLibrarySchema(app, { appRoot: true });

  await app.execute(async (rows) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    for (const [id, url] of rows) {
      await post('plugin:sql|execute', {
        db: 'sqlite:kemra.db', values: [id, 'bench-source', id, url],
        query: 'INSERT INTO channels (stream_id, source_id, name, enabled, direct_url) VALUES ($1, $2, $3, 1, $4)',
      });
    }
    return true;
  }, streams);

  // Both ways are timed inside the page, and both end at the same sign: the
  // player reports the new address and a position above 0.
  const timeSwitch = (way, id, url) => app.execute(async (how, streamId, address) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
    const read = async (name) => {
      try {
        const answer = await window.mpv.getProperty(name);
        return answer && typeof answer === 'object' && 'data' in answer ? answer.data : answer;
      } catch {
        return null;
      }
    };
    const start = performance.now();
    if (how === 'core') window.__kemraAutomation.appRoot.playChannel(streamId);
    else post('mpv_load', { url: address }).catch(() => {});
    while (performance.now() - start < 20_000) {
      if ((await read('path')) === address && Number(await read('time-pos')) > 0) return performance.now() - start;
      await new Promise((resolve) => { setTimeout(resolve, 5); });
    }
    throw new Error(`${how} switch to ${address} did not start`);
  }, way, id, url);

  // Warm both ways once.
  await timeSwitch('core', ...streams[0]);
  await timeSwitch('direct', ...streams[1]);
  const core = [];
  const direct = [];
  for (let i = 0; i < SWITCHES; i += 1) {
    const [id, url] = streams[i % 2];
    core.push(await timeSwitch('core', id, url));
    const [otherId, otherUrl] = streams[(i + 1) % 2];
    direct.push(await timeSwitch('direct', otherId, otherUrl));
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const viaCore = median(core);
  const viaLoad = median(direct);
  console.log(`${'switch through the playback core'.padEnd(36)} ${viaCore.toFixed(1)} ms (median of ${core.length})`);
  console.log(`${'plain mpv_load'.padEnd(36)} ${viaLoad.toFixed(1)} ms (median of ${direct.length})`);
  console.log(`${'ratio (target at most 1.2)'.padEnd(36)} ${(viaCore / viaLoad).toFixed(2)}`);
} finally {
  await app.close();
  await media.close();
}
