import { describe, expect, it, vi } from 'vitest';
import { NotAvailableError } from '../seams.js';
import { createPlaybackRouter } from './router.js';
import { resumePosition } from './resume.js';

const channel = (id, extra = {}) => ({
  stream_id: id, source_id: 's1', name: id, category_ids: '["c1"]', direct_url: `http://127.0.0.1:9/${id}.ts`, ...extra,
});
const unavailable = (name) => vi.fn(async () => { throw new NotAvailableError(name); });

function setup({ settings = {}, core = {}, shown = [], sourceRows = [], seams = {}, clock } = {}) {
  const player = {
    currentChannel: null, vodInfo: null, userPausedRef: { current: false },
    handlePlayChannel: vi.fn(async (next) => { player.currentChannel = next; return true; }),
    handlePlayVod: vi.fn(async () => true),
    handleStop: vi.fn(async () => {}),
    ...core,
  };
  const nav = {
    view: 'none', source: null, category: null,
    getActiveView: () => nav.view, setActiveView: (view) => { nav.view = view; },
    getCategoryId: () => nav.category, setCategoryId: (id) => { nav.category = id; },
    getShownChannels: () => shown, getSourceView: () => nav.source, setSourceView: (view) => { nav.source = view; },
  };
  const fakeSeams = {
    getFailoverPrimary: unavailable('failover'), resolvePlaybackUrl: unavailable('resolver'), playInPopout: unavailable('popout'),
    castLoad: vi.fn(async () => {}), addRecentChannel: unavailable('recent'), ...seams,
  };
  const notify = vi.fn();
  const invoke = vi.fn(async () => null);
  const router = createPlaybackRouter({
    core: () => player, settings: () => settings, nav, seams: fakeSeams, notify, invoke,
    loadSourceChannels: vi.fn(async () => sourceRows),
    lookupChannel: async (id) => sourceRows.find((row) => row.stream_id === id) ?? null,
    playAdjacentEpisode: vi.fn(async () => true),
    now: clock ?? (() => 0),
  });
  return { router, player, nav, seams: fakeSeams, notify, invoke };
}

describe('channel steps', () => {
  it('wrap at both ends of the shown list', async () => {
    const shown = [channel('a'), channel('b'), channel('c')];
    const { router, player } = setup({ shown, core: { currentChannel: shown[2] } });
    await router.playNext();
    expect(player.currentChannel.stream_id).toBe('a');
    await router.playPrevious();
    expect(player.currentChannel.stream_id).toBe('c');
  });

  it('use the source\'s channels when the channel is not in the shown list', async () => {
    const rows = [channel('x', { channel_num: 1 }), channel('y', { channel_num: 2 })];
    const { router, player } = setup({ shown: [channel('other')], sourceRows: rows, core: { currentChannel: rows[1] } });
    await router.playNext();
    expect(player.currentChannel.stream_id).toBe('x');
  });
});

describe('play requests', () => {
  it('let only the latest request proceed after the fail-over lookup', async () => {
    let releaseFirst;
    const getFailoverPrimary = vi.fn((id) => (id === 'slow'
      ? new Promise((resolve) => { releaseFirst = () => resolve(null); })
      : Promise.resolve(null)));
    const { router, player } = setup({ settings: { failoverAlwaysPlayPrimary: true }, seams: { getFailoverPrimary } });
    const first = router.playChannel(channel('slow'));
    await router.playChannel(channel('fast'));
    releaseFirst();
    expect(await first).toBe(false);
    expect(player.handlePlayChannel.mock.calls.map(([played]) => played.stream_id)).toEqual(['fast']);
  });

  it('play the fail-over primary, and the request itself while fail-over is not available', async () => {
    const primary = channel('primary');
    const withPrimary = setup({ settings: { failoverAlwaysPlayPrimary: true }, seams: { getFailoverPrimary: async () => primary } });
    await withPrimary.router.playChannel(channel('backup'));
    expect(withPrimary.player.currentChannel).toBe(primary);
    const without = setup({ settings: { failoverAlwaysPlayPrimary: true } });
    await without.router.playChannel(channel('backup'));
    expect(without.player.currentChannel.stream_id).toBe('backup');
  });

  it('tell the user when the external player cannot get an address', async () => {
    const { router, notify, player } = setup({ settings: { popoutMode: 'external', externalPlayerPath: '/p' } });
    expect(await router.playChannel(channel('ref', { direct_url: 'stalker_ch:42' }))).toBe(false);
    expect(notify).toHaveBeenCalledWith(expect.stringContaining('player:externalResolveFailed'));
    expect(player.handlePlayChannel).not.toHaveBeenCalled();
  });
});

describe('the end of an item', () => {
  const episode = { type: 'series', mediaId: 's1_ep_4', url: 'http://127.0.0.1:9/e4.mkv' };

  it.each([
    ['eof at 92 % plays the next episode', { reason: 'eof', position: 92, duration: 100 }, false, true],
    ['a stop by itself at 92 % plays the next episode', { stopped: true, position: 92, duration: 100 }, false, true],
    ['a user pause at 92 % does not', { stopped: true, position: 92, duration: 100 }, true, false],
    ['eof at half way does not', { reason: 'eof', position: 50, duration: 100 }, false, false],
    ['an error end does not', { reason: 'error', position: 99, duration: 100 }, false, false],
  ])('%s', async (_, report, userPaused, advances) => {
    const { router } = setup({
      settings: { vodAutoPlayNextEpisode: true }, core: { vodInfo: episode, userPausedRef: { current: userPaused } },
    });
    expect(await router.itemEnded(report)).toBe(advances);
  });

  it('handles the same item once within ten seconds', async () => {
    let now = 0;
    const { router } = setup({ settings: { vodAutoPlayNextEpisode: true }, core: { vodInfo: episode }, clock: () => now });
    const end = { reason: 'eof', position: 99, duration: 100 };
    expect(await router.itemEnded(end)).toBe(true);
    now = 9_000;
    expect(await router.itemEnded(end)).toBe(false);
    now = 20_000;
    expect(await router.itemEnded(end)).toBe(true);
  });

  it.each([
    [{ position: 8, duration: 1500 }, 0],
    [{ position: 600, duration: 1500 }, 600],
    [{ position: 1450, duration: 1500 }, 0],
    [{ position: 600, duration: 1500, completed: 1 }, 0],
    [null, 0],
  ])('an episode with history %j resumes at %i', (history, position) => {
    expect(resumePosition(history)).toBe(position);
  });
});

describe('casting and the DVR', () => {
  it('a recording is never sent to the device', async () => {
    const { router, seams, notify } = setup({ core: { currentChannel: channel('recording_7', { direct_url: '/home/u/rec.ts' }) } });
    expect(await router.castCurrent()).toBe(false);
    expect(seams.castLoad).not.toHaveBeenCalled();
    expect(notify).toHaveBeenCalledWith('cast:localFilesNotSupported');
  });

  it('a remote channel is cast with its raw URL while the resolver is not available', async () => {
    const { router, seams } = setup({ core: { currentChannel: channel('live') } });
    expect(await router.castCurrent()).toBe(true);
    expect(seams.castLoad).toHaveBeenCalledWith({ url: 'http://127.0.0.1:9/live.ts', title: 'live', subtitle: 'Live TV' });
  });

  it('refreshes the recording address only for portal channels', async () => {
    const rows = [channel('portal', { direct_url: 'stalker_ch:5' }), channel('plain')];
    const resolvePlaybackUrl = vi.fn(async () => 'http://127.0.0.1:9/fresh.ts');
    const { router, invoke } = setup({ sourceRows: rows, seams: { resolvePlaybackUrl } });
    await router.handleDvrResolve({ schedule_id: 3, channel_id: 'plain' });
    await router.handleDvrResolve({ schedule_id: 4, channel_id: 'portal' });
    expect(invoke.mock.calls).toEqual([['update_dvr_stream_url', { scheduleId: 4, streamUrl: 'http://127.0.0.1:9/fresh.ts' }]]);
  });
});

describe('Back', () => {
  it.each([
    ['the source view', { source: 'movies' }, undefined, { source_id: 'src' }, 'movies'],
    ['an accepted target first', { source: 'movies' }, 'series', { source_id: 'src' }, 'series'],
    ['stremio for a trailer', {}, undefined, { source_id: 'trailer' }, 'stremio'],
    ['jellyfin only while enabled', {}, 'jellyfin', { source_id: 'x' }, 'none'],
  ])('returns to %s', async (_, navState, target, vodInfo, view) => {
    const { router, nav, player } = setup({ core: { vodInfo } });
    Object.assign(nav, navState);
    await router.back(target);
    expect(player.handleStop).toHaveBeenCalled();
    expect(nav.view).toBe(view);
    expect(nav.source).toBeNull();
  });
});

describe('Stremio streams', () => {
  it.each([
    [{ url: 'http://127.0.0.1:9/m.mkv' }, 'http://127.0.0.1:9/m.mkv'],
    [{ infoHash: 'abc', fileIdx: 2 }, 'infoHash:abc:2'],
    [{ infoHash: 'abc' }, 'infoHash:abc'],
    [{}, null],
  ])('%j plays %j', async (stream, url) => {
    const { router, player, nav } = setup({ seams: { recordStremioWatch: vi.fn(async () => {}) } });
    nav.view = 'stremio';
    const meta = { id: 'tt1', name: 'Show', type: 'series' };
    const episodeVideo = { id: 'tt1:1:2', season: 1, episode: 2, title: 'Second' };
    await router.handleStremioPlay({ stream, meta, episodeVideo });
    if (url === null) {
      expect(player.handlePlayVod).not.toHaveBeenCalled();
      return;
    }
    expect(player.handlePlayVod.mock.calls[0][0]).toMatchObject({
      url, type: 'series', source_id: 'stremio', mediaId: 'tt1_ep_tt1:1:2', episodeInfo: 'S1 E2 · Second',
    });
    expect([nav.view, nav.source]).toEqual(['none', 'stremio']);
  });
});
