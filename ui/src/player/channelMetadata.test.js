import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createChannelMetadata, formatAudioChannels, getQualityLabel, normalizeQualityLabel, qualityLabelMatchesFilter } from './channelMetadata.js';
import { badgeTexts, formatBitrate, soundText } from './badgeText.js';

function memoryTable(rows = {}) {
  return {
    rows,
    get: vi.fn(async (id) => rows[id] ?? null),
    put: vi.fn(async (row) => { rows[row.stream_id] = row; }),
  };
}

function setup({ answers = {}, rows } = {}) {
  const table = memoryTable(rows);
  const player = { getProperty: vi.fn(async (name) => answers[name]) };
  const listeners = [];
  const events = { subscribe: (name, listener) => listeners.push(listener) };
  const metadata = createChannelMetadata({ table, bridge: () => player, events, now: () => new Date(Date.UTC(2026, 0, 2)) });
  return { metadata, table, player, notify: () => listeners.forEach((listener) => listener()) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('labels and texts', () => {
  it.each([[3840, 1600, '4K'], [1920, 800, '1080p'], [1280, 544, '720p'], [720, 576, 'SD'], [0, 0, 'SD']])(
    '%dx%d is %s', (width, height, label) => expect(getQualityLabel(width, height)).toBe(label),
  );

  it.each([[8, '5.1'], [6, '5.1'], [2, 'Stereo'], [1, 'Mono'], [4, '4CH']])('%d channels are stored as %s', (count, text) => {
    expect(formatAudioChannels(count)).toBe(text);
  });

  it.each([[4000, '4M'], [4560, '4.6M'], [800, '800K'], [999.6, '1000K'], [0, null], [-5, null]])('%d kbps shows %s', (kbps, text) => {
    expect(formatBitrate(kbps)).toBe(text);
  });

  it('normalises labels, matches filters and reads sound texts', () => {
    expect(['uhd', ' FHD ', '1920x1080', 'hd', '720P', 'sd', ' Custom '].map(normalizeQualityLabel))
      .toEqual(['4K', '1080p', '1080p', '720p', '720p', 'SD', 'Custom']);
    expect(qualityLabelMatchesFilter('FHD', 'fhd')).toBe(true);
    expect(qualityLabelMatchesFilter('720p', 'fhd')).toBe(false);
    expect(['STEREO', '1.0', '5.1(side)', '7.1CH', ''].map(soundText)).toEqual(['Stereo', 'Mono', '5.1', '7.1', null]);
  });

  it('builds the badge from the row and the settings of its place', () => {
    const row = { quality_label: '1080p', fps: 49.95, audio_channels: '5.1', video_bitrate_kbps: null, bitrate_kbps: 4560, audio_bitrate_kbps: 128 };
    expect(badgeTexts(row, { epgMetadataBadgeBitrateOverlay: true, epgMetadataBadgeFhdLabels: true }, 'overlay')).toEqual({
      quality: 'FHD', fps: '50fps', sound: '5.1', videoBitrate: 'V: 4.6M', audioBitrate: null,
    });
    expect(badgeTexts(row, { epgMetadataBadgeFpsSuffix: false }, 'epg', { sound: false, audioBitrate: true })).toEqual({
      quality: '1080p', fps: '50', sound: null, videoBitrate: null, audioBitrate: 'A: 128K',
    });
  });
});

describe('capture', () => {
  it('measures with "yes"-style answers unwrapped, keeps the probe bitrates and caches the row', async () => {
    const { metadata, table } = setup({
      answers: { width: { data: 1280 }, height: 544, 'estimated-vf-fps': 25, 'audio-params': { channels: 8 } },
      rows: { a: { stream_id: 'a', video_bitrate_kbps: 4000, audio_bitrate_kbps: 128, bitrate_kbps: 4200 } },
    });
    const saving = metadata.captureAndSaveMetadata('a', 'src');
    await vi.advanceTimersByTimeAsync(1500);
    await expect(saving).resolves.toEqual({
      stream_id: 'a', source_id: 'src', resolution_width: 1280, resolution_height: 544, fps: 25, audio_channels: '5.1',
      quality_label: '720p', video_bitrate_kbps: 4000, audio_bitrate_kbps: 128, bitrate_kbps: 4200,
      last_updated: '2026-01-02T00:00:00.000Z',
    });
    table.get.mockClear();
    expect((await metadata.getChannelMetadata('a')).quality_label).toBe('720p');
    expect(table.get).not.toHaveBeenCalled();
  });

  it('gives up after 10 attempts, about 114 s, without writing', async () => {
    const { metadata, table, player } = setup({ answers: { width: 0 } });
    let done = false;
    metadata.captureAndSaveMetadata('a', 'src').then(() => { done = true; });
    await vi.advanceTimersByTimeAsync(113_000);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(done).toBe(true);
    expect(player.getProperty.mock.calls.filter(([name]) => name === 'width')).toHaveLength(10);
    expect(table.put).not.toHaveBeenCalled();
  });

  it('ends when another stream plays, so it never stores that stream under this channel', async () => {
    const { metadata, table } = setup({ answers: { width: 1920, height: 1080 } });
    let playing = 'a';
    const saving = metadata.captureAndSaveMetadata('a', 'src', { isCurrent: () => playing === 'a' });
    playing = 'b';
    await vi.advanceTimersByTimeAsync(1500);
    await expect(saving).resolves.toBeNull();
    expect(table.put).not.toHaveBeenCalled();
  });
});
