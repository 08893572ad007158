// End to end: the real program's page scans five loopback channels (a live
// 1080p clip, a missing one, a geoblocked one, a DRM playlist and a known
// placeholder) and hears "probe:progress", "probe:batch" and "probe:finished";
// a single probe of the clip gives its quality.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage, startKemra } from './harness.mjs';
import { startProbeStreams } from '../fakes/probe_streams.mjs';

const binary = process.env.KEMRA_BINARY;

// Starts a scan from the page and gathers its events until "probe:finished".
const scanFromPage = (app, channels, options) => app.execute(async (channelList, scanOptions) => {
  const ipc = window.__KEMRA_IPC__;
  const post = (cmd, args = {}) =>
    window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
  const names = { 900101: 'probe:progress', 900102: 'probe:batch', 900103: 'probe:finished' };
  const events = [];
  const finished = new Promise((resolve) => {
    const original = ipc.deliver;
    ipc.deliver = (id, text) => {
      if (!(id in names)) return original(id, text);
      const message = JSON.parse(text);
      events.push({ event: message.event, payload: message.payload });
      if (message.event === 'probe:finished') resolve();
      return undefined;
    };
  });
  for (const [handler, event] of Object.entries(names))
    await post('plugin:event|listen', { event, target: { kind: 'Any' }, handler: Number(handler) });
  const status = await post('check_probe_ffmpeg_status');
  const started = await post('start_channel_probe', { channels: channelList, options: scanOptions });
  await finished;
  return { status, started, events };
}, channels, options);

test('the page scans channels and probes one stream', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const streams = await startProbeStreams();
  const app = await startKemra({ binary });
  try {
    await app.waitFor(async () => app.execute(async () => Boolean(window.__KEMRA_IPC__)), { what: 'the page bridge' });
    const channel = (id, url) => ({ stream_id: id, source_id: 'src', name: `Channel ${id}`, url, category_id: null });
    const channels = [
      channel('live', streams.liveUrl('one')),
      channel('gone', streams.statusUrl(404, 'two')),
      channel('blocked', streams.statusUrl(451, 'three')),
      channel('drm', streams.drmUrl('four')),
      channel('black', `${streams.url}/video/black.ts`),
    ];
    const { status, started, events } = await scanFromPage(app, channels, { concurrency: 2, timeout_secs: 30 });
    assert.equal(status.available, true, JSON.stringify(status));
    assert.match(status.version, /^ffmpeg version /);
    assert.equal(started, 'Probe started');

    const progress = events.filter((e) => e.event === 'probe:progress');
    assert.equal(progress.length, 5);
    assert.deepEqual(progress.map((e) => e.payload.current).sort(), [1, 2, 3, 4, 5]);
    assert.ok(progress.every((e) => e.payload.total === 5));
    const results = events.filter((e) => e.event === 'probe:batch').flatMap((e) => e.payload);
    const byId = Object.fromEntries(results.map((r) => [r.stream_id, r]));
    assert.deepEqual(Object.keys(byId).sort(), ['black', 'blocked', 'drm', 'gone', 'live']);
    assert.equal(byId.live.status, 'alive');
    assert.equal(byId.live.quality_label, '1080p');
    assert.equal(byId.live.video_codec, 'H264');
    assert.equal(byId.gone.status, 'dead');
    assert.equal(byId.gone.error_reason, 'HTTP Error 404');
    assert.equal(byId.blocked.status, 'geoblocked');
    assert.equal(byId.drm.error_reason, 'DRM Protected (Widevine)');
    assert.equal(byId.black.status, 'placeholder');
    const summary = events.at(-1);
    assert.equal(summary.event, 'probe:finished');
    assert.deepEqual([summary.payload.total, summary.payload.alive, summary.payload.dead, summary.payload.geoblocked,
      summary.payload.drm, summary.payload.placeholder, summary.payload.quality_1080p], [5, 1, 1, 1, 1, 1, 1]);
    assert.ok(!streams.requests.some((path) => path.includes('black')), 'the placeholder was never requested');

    const single = await callFromPage(app, 'probe_single_stream', { url: streams.liveUrl('single'), userAgent: null, timeoutSecs: 30, measureBitrate: null });
    assert.ok(single.answer, JSON.stringify(single));
    assert.equal(single.answer.status, 'alive');
    assert.equal(single.answer.quality_label, '1080p');
    assert.equal(single.answer.width, 1920);
    assert.equal(single.answer.fps, 25);
    assert.equal(single.answer.audio_channels, 'Stereo');
  } finally {
    await app.close();
    await streams.close();
  }
});
