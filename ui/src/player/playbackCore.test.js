// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TEXTS } from './playbackCore.js';
import { STARVED, channel, groupServices, makeCore, scriptedBridge } from './testing/scriptedPlayer.js';

const advance = (ms) => vi.advanceTimersByTimeAsync(ms);

// Steps the clock a second at a time until `done()` or the limit.
async function until(done, limitMs = 120_000) {
  for (let waited = 0; waited < limitMs && !done(); waited += 1000) await advance(1000);
  return done();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('failover walk', () => {
  it('walks the group from the dead member, rotates once to the primary, then retries on the last candidate', async () => {
    const [a, b, c] = ['a', 'b', 'c'].map((id) => channel(id));
    const { core, bridge, last } = makeCore({ services: groupServices([[a, b, c]]) });
    await core.handlePlayChannel(b, false, true);
    const expected = [b, c, a, b, c].map((entry) => entry.direct_url);
    expect(await until(() => bridge.loads.length >= expected.length)).toBe(true);
    expect(bridge.loads).toEqual(expected);
    expect(await until(() => last().retryState !== null)).toBe(true);
    expect(last().retryState).toMatchObject({ isRetrying: true, attempt: 1, countdown: 1 });
    expect(last().currentChannel.stream_id).toBe('c');
    await advance(1000);
    expect(bridge.loads.at(-1)).toBe(c.direct_url);
    expect(bridge.loads).toHaveLength(6);
  });

  it('tries the next member when a backup refuses to load', async () => {
    const [a, b, c] = ['a', 'b', 'c'].map((id) => channel(id));
    const bridge = scriptedBridge({ refuse: (url) => url.includes('/b.') });
    const { core, last } = makeCore({ bridge, services: groupServices([[a, b, c]]) });
    await core.handlePlayChannel(a, false, true);
    // b is refused with every fallback address, then c plays.
    expect(await until(() => last().currentChannel?.stream_id === 'c' && !last().loadingChannel)).toBe(true);
    expect(bridge.loads.filter((url) => url.includes('/b.'))).toEqual([
      b.direct_url, b.direct_url.replace('.ts', '.m3u8'), b.direct_url.replace('.ts', '.m3u'),
    ]);
    expect(last().failoverState).toBeNull();
  });
});

describe('stream death guards', () => {
  const cases = [
    ['user paused', ({ core }) => { core.refs.userPaused = true; }],
    ['casting', ({ bridge }) => { bridge.casting = true; }],
    ['not established', ({ core }) => { core.refs.playbackEstablished = false; }],
    ['intentional stop', ({ core }) => core.handleIntentionalStop()],
    ['retry in progress', ({ core }) => { core.refs.retryInProgress = true; }],
    ['switch in progress', ({ core }) => { core.refs.failoverSwitchInProgress = true; }],
    ['handler running', ({ core }) => { core.refs.handlingFailure = true; }],
  ];
  it.each(cases)('a death while %s changes nothing', async (name, arrange) => {
    const [a, b] = [channel('a'), channel('b')];
    const setup = makeCore({ services: groupServices([[a, b]]) });
    await setup.core.handlePlayChannel(a, false, true);
    arrange(setup);
    await setup.core.handleStreamFailure();
    expect(setup.bridge.loads).toEqual([a.direct_url]);
    expect(setup.last().retryState).toBeNull();
    expect(setup.last().currentChannel.stream_id).toBe('a');
  });

  it('a death during a retry only marks it: in the countdown nothing more, during its load the retry fails', async () => {
    let hold = null;
    const services = groupServices([], {
      resolvePlayUrl: vi.fn((sourceId, url) => (services.resolvePlayUrl.mock.calls.length === 2
        ? new Promise((resolve) => { hold = () => resolve({ url }); })
        : Promise.resolve({ url }))),
    });
    const { core, bridge, last, player } = makeCore({ services });
    player.position = STARVED['time-pos'];
    await core.handlePlayChannel(channel('solo'), false, true);
    await core.handleStreamFailure();
    expect(last().retryState.attempt).toBe(1);
    await core.handleStreamFailure();
    expect(last().retryState.attempt).toBe(1);
    await advance(1000);
    expect(hold).toBeTypeOf('function');
    await core.handleStreamFailure();
    hold();
    await advance(0);
    // Loaded, but a death arrived meanwhile: the next attempt counts down.
    expect(bridge.loads).toHaveLength(2);
    expect(last().retryState).toMatchObject({ attempt: 2, countdown: 2 });
  });
});

describe('counted retries', () => {
  it('waits 1, 2, 3, 4, 5, 5 seconds and gives up after the limit', async () => {
    // The first load plays, every retry's load is refused; the address has no extension to vary.
    const bridge = scriptedBridge({ refuse: () => bridge.loads.length > 1 });
    const { core, last, player } = makeCore({ bridge });
    player.position = STARVED['time-pos'];
    await core.handlePlayChannel(channel('solo', { direct_url: 'http://127.0.0.1:9/solo' }), false, true);
    await core.handleStreamFailure();
    const countdowns = [];
    let seen = 0;
    for (let step = 0; step < 200 && player.error !== TEXTS.gaveUp; step += 1) {
      const state = last().retryState;
      if (state && state.attempt !== seen) {
        seen = state.attempt;
        countdowns.push(state.countdown);
      }
      await advance(1000);
    }
    expect(countdowns.slice(0, 6)).toEqual([1, 2, 3, 4, 5, 5]);
    expect(countdowns).toHaveLength(20);
    expect(player.error).toBe(TEXTS.gaveUp);
    expect(last().retryState).toBeNull();
    expect(bridge.loads).toHaveLength(21);
    await advance(30_000);
    expect(bridge.loads).toHaveLength(21);
  });

  it('keeps the attempt count until the player shows progress', async () => {
    const { core, bridge, last, player } = makeCore();
    player.position = STARVED['time-pos'];
    await core.handlePlayChannel(channel('solo'), false, true);
    await core.handleStreamFailure();
    await advance(1000);
    expect(bridge.loads).toHaveLength(2);
    expect(last().retryState).toBeNull();
    expect(core.refs.retryAttempt).toBe(1);
    // Accepted but still dead: the next death counts on.
    expect(await until(() => last().retryState !== null)).toBe(true);
    expect(last().retryState.attempt).toBe(2);
    await advance(2000);
    bridge.props = { ...STARVED, 'paused-for-cache': 'no', 'time-pos': 11 };
    await advance(6000);
    bridge.props = { ...bridge.props, 'time-pos': 12 };
    await advance(1000);
    expect(core.refs.retryAttempt).toBe(0);
  });
});

describe('play requests', () => {
  it('a slow resolve loses to a newer request', async () => {
    let release;
    const services = groupServices([], {
      resolvePlayUrl: vi.fn((sourceId, url) => (url.includes('/slow.')
        ? new Promise((resolve) => { release = () => resolve({ url }); })
        : Promise.resolve({ url }))),
    });
    const { core, bridge, last } = makeCore({ services });
    const slow = core.handlePlayChannel(channel('slow'), false, true);
    await advance(0);
    await expect(core.handlePlayChannel(channel('fast'), false, true)).resolves.toBe(true);
    release();
    await expect(slow).resolves.toBe(false);
    expect(bridge.loads).toEqual([channel('fast').direct_url]);
    expect(last().currentChannel.stream_id).toBe('fast');
    expect(last().loadingChannel).toBe(false);
  });

  it('starts on the primary when asked and records the recent channel', async () => {
    const [a, b] = [channel('a'), channel('b')];
    const { core, bridge, services } = makeCore({
      services: groupServices([[a, b]]), settings: { failoverAlwaysPlayPrimary: true },
    });
    await core.handlePlayChannel(b);
    expect(bridge.loads).toEqual([a.direct_url]);
    expect(services.addToRecentChannels).toHaveBeenCalledWith(a);
    await core.handlePlayChannel(b, true);
    expect(bridge.loads.at(-1)).toBe(b.direct_url);
    expect(services.addToRecentChannels).toHaveBeenCalledTimes(1);
  });

  it('reports a failed resolution and restores the audio delay of a loaded channel', async () => {
    const services = groupServices([], { resolvePlayUrl: vi.fn(async () => { throw new Error('portal down'); }) });
    const failed = makeCore({ services });
    await expect(failed.core.handlePlayChannel(channel('x'), false, true)).resolves.toBe(false);
    expect(failed.player.error).toBe(TEXTS.resolveFailed);
    expect(failed.bridge.loads).toEqual([]);

    const { core, bridge, player } = makeCore({ settings: { channelAudioDelays: { src_y: 0.4 } } });
    await core.handlePlayChannel(channel('y'), false, true);
    expect(bridge.setProperty).toHaveBeenCalledWith('audio-delay', 0.4);
    expect(player.playing).toBe(true);
    expect(player.ignoreHttpErrors).toBe(true);
  });
});
