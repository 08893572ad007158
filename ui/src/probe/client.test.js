import { describe, expect, it, vi } from 'vitest';
import { openAccess, rows } from '../library/access/testing.js';
import { createProbeClient } from './client.js';
import { computeProbeHealth, formatProbeSummary } from './health.js';

const SAVED_AT = '2024-05-01T18:00:00.000Z';

function fakeBus() {
  const handlers = new Map();
  return {
    handlers,
    listen: vi.fn(async (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    }),
    emit: (event, payload) => handlers.get(event)?.({ event, payload }),
  };
}

function makeClient({ commands = {}, writeMetadata = vi.fn(async () => 0), sources = {}, settings = {}, ...rest } = {}) {
  const calls = [];
  const bus = fakeBus();
  const toasts = [];
  const store = { globalLiveTvUserAgent: '', epgMetadataBadgeBitrate: false, epgMetadataBadgeAudioBitrate: true, ...settings };
  store.setEpgMetadataBadgeBitrate = vi.fn((value) => { store.epgMetadataBadgeBitrate = value; });
  store.setEpgMetadataBadgeAudioBitrate = vi.fn();
  const deps = {
    invoke: vi.fn(async (cmd, args) => {
      calls.push({ cmd, args });
      if (!commands[cmd]) throw `Command ${cmd} not found`;
      return commands[cmd](args);
    }),
    listen: bus.listen,
    writeMetadata,
    clearMetadataCache: vi.fn(),
    notify: vi.fn(),
    now: () => new Date(SAVED_AT),
    getSource: async (id) => sources[id] ?? null,
    resolvePlayUrl: vi.fn(async (_sourceId, url) => ({ url })),
    settings: () => store,
    toast: (message, type) => toasts.push([type, message]),
    t: (key, values) => `${key} ${JSON.stringify(values)}`,
    ...rest,
  };
  return { client: createProbeClient(deps), deps, calls, bus, toasts, store };
}

const alive = (extra) => ({ stream_id: 's1_1', source_id: 's1', status: 'alive', ...extra });
const row = (extra) => ({
  stream_id: 's1_1', source_id: 's1', resolution_width: null, resolution_height: null, fps: null,
  audio_channels: 'Stereo', quality_label: 'SD', video_bitrate_kbps: null, audio_bitrate_kbps: null,
  bitrate_kbps: null, last_updated: SAVED_AT, ...extra,
});

describe('saving probe results as badges', () => {
  it.each([
    ['a dead result', [{ ...alive({ resolution: '1080p' }), status: 'dead' }], []],
    ['an alive result without measured values', [alive({ quality_label: '', fps: 0, width: 1920 })], []],
    ['only a resolution', [alive({ resolution: '720p' })],
      [row({ resolution_width: 1280, resolution_height: 720, quality_label: '720p' })]],
    ['bitrates rounded and summed', [alive({ video_bitrate_kbps: 2500.4, audio_bitrate_kbps: 127.6 })],
      [row({ video_bitrate_kbps: 2500, audio_bitrate_kbps: 128, bitrate_kbps: 2628 })]],
    ['the container bitrate wins', [alive({ bitrate_kbps: 3000.2, video_bitrate_kbps: 2000 })],
      [row({ video_bitrate_kbps: 2000, bitrate_kbps: 3000 })]],
    ['size without a label labels by width', [alive({ width: 1920, height: 800, fps: 25, audio_channels: '5.1' })],
      [row({ resolution_width: 1920, resolution_height: 800, fps: 25, audio_channels: '5.1', quality_label: '1080p' })]],
  ])('%s', async (_, results, expected) => {
    const { client, calls, deps } = makeClient({ commands: { bulk_upsert_channel_metadata: () => ({}) } });
    expect(await client.saveProbeMetadata(results)).toBe(expected.length);
    expect(calls.map((call) => call.args.items)).toEqual(expected.length ? [expected] : []);
    expect(deps.notify).toHaveBeenCalledTimes(expected.length ? 1 : 0);
    if (expected.length) expect(deps.notify).toHaveBeenCalledWith('channelMetadata', 'update');
  });

  it('falls back to the library, keeping a stored bitrate, all rows in one transaction', async () => {
    const { access, file } = await openAccess();
    file.exec(`INSERT INTO channelMetadata (stream_id, source_id, quality_label, bitrate_kbps, video_bitrate_kbps)
      VALUES ('s1_1', 's1', 'SD', 4200, 4000)`);
    const { client, deps } = makeClient({ writeMetadata: (list) => access.upsertChannelMetadata(list) });
    await client.saveProbeMetadata([alive({ resolution: '1080p', fps: 50 }), alive({ stream_id: 's1_2', resolution: '720p' })]);
    expect(rows(file, 'SELECT stream_id, quality_label, fps, bitrate_kbps, video_bitrate_kbps FROM channelMetadata ORDER BY stream_id'))
      .toEqual([
        { stream_id: 's1_1', quality_label: '1080p', fps: 50, bitrate_kbps: 4200, video_bitrate_kbps: 4000 },
        { stream_id: 's1_2', quality_label: '720p', fps: null, bitrate_kbps: null, video_bitrate_kbps: null },
      ]);
    expect(deps.clearMetadataCache).toHaveBeenCalled();

    // A row the table refuses undoes the rows written before it.
    await expect(client.saveProbeMetadata([alive({ stream_id: 's1_3', resolution: '4K' }), alive({ stream_id: 's1_4', source_id: null, fps: 25 })]))
      .rejects.toBeTruthy();
    expect(rows(file, "SELECT stream_id FROM channelMetadata WHERE stream_id IN ('s1_3', 's1_4')")).toEqual([]);
  });
});

describe('health and summary', () => {
  it.each([
    ['one 4K alive of two', [alive({ quality_label: '4K', fps: 50, latency_ms: 200 }), { status: 'dead' }],
      { livenessScore: 5, pingScore: 9.1, qualityScore: 10, overall: 7.3, statusLabel: 'Good' }],
    ['no results', [], { overall: 0, pingScore: 0, qualityScore: 0, livenessScore: 0, statusLabel: 'Critical' }],
    ['none alive', [{ status: 'dead' }, { status: 'geoblocked', latency_ms: 10 }],
      { livenessScore: 0, pingScore: 0, qualityScore: 0, overall: 0, statusLabel: 'Critical' }],
    ['alive without latency or quality', [alive({}), alive({})],
      { livenessScore: 10, pingScore: 0, qualityScore: 0, overall: 5, statusLabel: 'Fair' }],
  ])('%s', (_, results, expected) => {
    expect(computeProbeHealth(results)).toEqual(expected);
  });

  it.each([
    [{ quality_label: '1080p', fps: 29.97, audio_channels: '5.1', video_bitrate_kbps: 4500, audio_bitrate_kbps: 128 },
      '1080p · 30fps · 5.1 · V: 4.5M · A: 128K'],
    [{ height: 576, audio_channels: 'Stereo', video_bitrate_kbps: 3000 }, '576p · V: 3M'],
    [{ status: 'dead' }, 'dead'],
  ])('summary of %o', (result, text) => {
    expect(formatProbeSummary(result)).toBe(text);
  });
});

describe('channel scans', () => {
  it('sends filled-in options, hands batches on and saves them unless told not to', async () => {
    const { client, calls, bus } = makeClient({ commands: { start_channel_probe: () => null, bulk_upsert_channel_metadata: () => ({}) } });
    const onBatch = vi.fn();
    const handle = await client.runChannelProbe([{ stream_id: 'a' }], { concurrency: 3, timeout_secs: null }, { onBatch });
    expect(calls[0].args.options).toEqual({
      concurrency: 3, timeout_secs: 8, max_retries: 3, capture_screenshots: false, measure_bitrate: false,
      bitrate_sample_secs: 8, auto_save_badges: true,
    });
    expect([...bus.handlers.keys()]).toEqual(['probe:batch']);
    bus.emit('probe:batch', [alive({ resolution: '720p' })]);
    await vi.waitFor(() => expect(calls.map((call) => call.cmd)).toContain('bulk_upsert_channel_metadata'));
    expect(onBatch).toHaveBeenCalledWith([alive({ resolution: '720p' })]);
    await handle.cleanup();
    expect(bus.handlers.size).toBe(0);

    const quiet = makeClient({ commands: { start_channel_probe: () => null } });
    await quiet.client.runChannelProbe([], { auto_save_badges: false }, {});
    quiet.bus.emit('probe:batch', [alive({ resolution: '720p' })]);
    await Promise.resolve();
    expect(quiet.calls.map((call) => call.cmd)).toEqual(['start_channel_probe']);
  });

  it('a failed start ends its subscriptions, reports the text and fails', async () => {
    const { client, bus } = makeClient({ commands: { start_channel_probe: () => { throw new Error('busy'); } } });
    const onError = vi.fn();
    await expect(client.runChannelProbe([], {}, { onProgress() {}, onFinished() {}, onError })).rejects.toThrow('busy');
    expect(onError).toHaveBeenCalledWith('busy');
    expect(bus.handlers.size).toBe(0);
  });

  it('cancel stops the scan and its subscriptions', async () => {
    const { client, bus, calls } = makeClient({ commands: { start_channel_probe: () => null, cancel_channel_probe: () => null } });
    const handle = await client.runChannelProbe([], {}, { onProgress() {}, onFinished() {} });
    expect(bus.handlers.size).toBe(3);
    await handle.cancel();
    expect(bus.handlers.size).toBe(0);
    expect(calls.at(-1).cmd).toBe('cancel_channel_probe');
  });

  it('FFmpeg status never fails', async () => {
    expect(await makeClient().client.checkProbeFfmpegStatus()).toEqual({ available: false });
  });
});

describe('Quick Probe', () => {
  const xtream = { id: 'x1', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'a&b', password: 'p#w' };

  it('probes an Xtream channel without an address at the account\'s live address', async () => {
    const { client, calls, deps } = makeClient({
      sources: { x1: xtream },
      commands: { probe_single_stream: () => ({ status: 'dead', error_reason: 'HTTP 404' }) },
    });
    const result = await client.probeChannelFromMenu({ stream_id: 'x1_77', source_id: 'x1', name: 'News', category_ids: [5] });
    expect(calls[0].args).toEqual({
      url: 'http://127.0.0.1:9/live/a%26b/p%23w/77.ts', userAgent: 'VLC/3.0.18 LibVLC/3.0.18', timeoutSecs: 12, measureBitrate: true,
    });
    expect(deps.resolvePlayUrl).not.toHaveBeenCalled();
    expect(result).toMatchObject({ stream_id: 'x1_77', source_id: 'x1', name: 'News', category_id: '5', status: 'dead' });
  });

  it('resolves a portal handle and leaves the page\'s resolving count to the resolver', async () => {
    const { client, calls, deps } = makeClient({
      sources: { p1: { id: 'p1', type: 'stalker', user_agent: 'Portal UA' } },
      resolvePlayUrl: vi.fn(async () => ({ url: 'http://127.0.0.1:9/play/1.ts', userAgent: 'MAG' })),
      commands: { probe_single_stream: () => ({ status: 'dead' }) },
    });
    window.isPlaybackResolving = true; // another play is resolving meanwhile
    const result = await client.probeChannelFromMenu({ stream_id: 'p1_1', source_id: 'p1', name: 'P', direct_url: 'stalker_1' });
    expect(deps.resolvePlayUrl).toHaveBeenCalledWith('p1', 'stalker_1');
    expect(calls[0].args).toMatchObject({ url: 'http://127.0.0.1:9/play/1.ts', userAgent: 'MAG' });
    expect(result.url).toBe('http://127.0.0.1:9/play/1.ts');
    expect(window.isPlaybackResolving).toBe(true);
    delete window.isPlaybackResolving;
  });

  it('a second probe of the same channel while the first runs only says so', async () => {
    let finish;
    const { client, toasts, store } = makeClient({
      commands: {
        probe_single_stream: () => new Promise((resolve) => { finish = resolve; }),
        bulk_upsert_channel_metadata: () => ({}),
      },
    });
    const channel = { stream_id: 's1_1', source_id: null, name: 'One', alias: 'Uno', direct_url: 'http://127.0.0.1:9/1.ts' };
    const first = client.quickProbeChannel(channel);
    await client.quickProbeChannel(channel);
    expect(client.quickProbeRunning.has('s1_1')).toBe(true);
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'));
    finish({ status: 'alive', quality_label: '720p', fps: 25 });
    await first;
    expect(toasts).toEqual([
      ['success', 'quickProbeStarted {"name":"Uno"}'],
      ['error', 'quickProbeRunning {"name":"Uno"}'],
      ['success', 'quickProbeDone {"name":"Uno","summary":"720p · 25fps"}'],
    ]);
    expect(client.quickProbeRunning.size).toBe(0);
    expect(store.setEpgMetadataBadgeBitrate).toHaveBeenCalledWith(true);
    expect(store.setEpgMetadataBadgeAudioBitrate).not.toHaveBeenCalled();
  });

  it.each([
    ['a dead answer', () => ({ status: 'dead', error_reason: 'HTTP 403' }), 'HTTP 403'],
    ['a failing command', () => { throw new Error('no ffprobe'); }, 'no ffprobe'],
  ])('%s ends in an error toast', async (_, answer, error) => {
    const { client, toasts } = makeClient({ commands: { probe_single_stream: answer } });
    await client.quickProbeChannel({ stream_id: 'a', name: 'A', direct_url: 'http://127.0.0.1:9/a' });
    expect(toasts.at(-1)).toEqual(['error', `quickProbeFailed {"name":"A","error":"${error}"}`]);
  });

  it('a channel without any address fails without probing', async () => {
    const { client, toasts, calls } = makeClient();
    await client.quickProbeChannel({ stream_id: 'a', name: 'A' });
    expect(calls).toEqual([]);
    expect(toasts.at(-1)).toEqual(['error', 'quickProbeFailed {"name":"A","error":"Could not resolve stream URL"}']);
  });
});
