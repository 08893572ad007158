// A scripted main player for playback tests: the bridge answers property
// reads from `props` (per loaded address when `propsFor` is given), records
// loads and stops, and the player state stub records what the core set.
import { vi } from 'vitest';
import { createPlaybackCore } from '../playbackCore.js';

export const silentLog = { info: () => {}, warn: () => {}, error: () => {} };

/** A stream that stopped: the position stands still, the player waits for data. */
export const STARVED = Object.freeze({
  'time-pos': 10, 'paused-for-cache': 'yes', 'demuxer-cache-state': { 'cache-duration': 0 }, 'eof-reached': 'no',
  'core-idle': 'no', 'idle-active': 'no',
});

/**
 * `tracks` is the player's track list; subtitle and audio selections mark
 * the track selected and are recorded in `subtitleCalls` and `audioCalls`.
 */
export function scriptedBridge({ refuse = () => false, tracks = [] } = {}) {
  const select = (type, id) => {
    for (const track of bridge.tracks) if (track.type === type) track.selected = track.id === id;
  };
  const bridge = {
    loads: [],
    props: { ...STARVED },
    casting: false,
    tracks,
    subtitleCalls: [],
    audioCalls: [],
    subtitleTrackId: null,
    getTrackList: vi.fn(async () => bridge.tracks.map((track) => ({ ...track }))),
    setSubtitleTrack: vi.fn(async (id) => {
      bridge.subtitleTrackId = id;
      bridge.subtitleCalls.push(id);
      select('sub', id);
    }),
    getSubtitleTrackId: () => bridge.subtitleTrackId,
    setAudioTrack: vi.fn(async (id) => {
      bridge.audioCalls.push(id);
      select('audio', id);
    }),
    addSubtitleFile: vi.fn(async (path) => path),
    seek: vi.fn(async () => {}),
    ...Object.fromEntries(['setSubtitleSize', 'setSubAssOverride', 'setSubtitleAlign', 'setSubtitleColor',
      'setSubtitleBackColor', 'setSubtitleBorderStyle', 'setSubtitleBorderColor', 'setSubtitleDelay', 'setSubtitlePos']
      .map((name) => [name, vi.fn(async () => {})])),
    getProperty: vi.fn(async (name) => bridge.props[name]),
    loadVideo: vi.fn(async (url) => {
      bridge.loads.push(url);
      return refuse(url) ? { success: false, error: 'loadfile error: Raw(-13)' } : { success: true };
    }),
    stop: vi.fn(async () => {}),
    play: vi.fn(async () => {}),
    pause: vi.fn(async () => {}),
    resume: vi.fn(async () => {}),
    setProperty: vi.fn(async () => {}),
    getIsCasting: () => bridge.casting,
    setCastMetadata: vi.fn(),
  };
  return bridge;
}

export function playerStub() {
  const stub = {
    position: 0, duration: 0, coreIdle: false, playing: false, error: null, ignoreHttpErrors: false,
    seekingRef: { current: false },
    setError: (text) => { stub.error = text; },
    setPlaying: (on) => { stub.playing = on; },
    setPosition: (value) => { stub.position = value; },
    setDuration: (value) => { stub.duration = value; },
    setIgnoreHttpErrors: (on) => { stub.ignoreHttpErrors = on; },
    suppressStatusUpdates: vi.fn(),
  };
  return stub;
}

export const channel = (id, overrides = {}) => ({
  stream_id: id, name: id.toUpperCase(), source_id: 'src', direct_url: `http://127.0.0.1:9/live/${id}.ts`, ...overrides,
});

/** `groups`: lists of channels in priority order, the first being the primary. */
export function groupServices(groups = [], overrides = {}) {
  const groupOf = (id) => groups.find((group) => group.some((member) => member.stream_id === id));
  return {
    resolvePlayUrl: vi.fn(async (sourceId, url) => ({ url })),
    getSource: vi.fn(async () => ({ type: 'm3u' })),
    getNextFailoverChannels: vi.fn(async (id) => {
      const group = groupOf(id) ?? [];
      return group.slice(group.findIndex((member) => member.stream_id === id) + 1);
    }),
    getFailoverPrimary: vi.fn(async (id) => groupOf(id)?.[0] ?? null),
    addToRecentChannels: vi.fn(async () => {}),
    captureAndSaveMetadata: vi.fn(async () => {}),
    translateBackendError: (text) => text,
    ...overrides,
  };
}

export function makeCore({ bridge = scriptedBridge(), services = groupServices(), settings = {}, log = silentLog } = {}) {
  const player = playerStub();
  const views = [];
  const core = createPlaybackCore({
    bridge, player: () => player, services, log, readSetting: (key) => settings[key], publish: (view) => views.push(view),
  });
  return { core, bridge, player, services, views, last: () => views.at(-1) ?? core.view() };
}
