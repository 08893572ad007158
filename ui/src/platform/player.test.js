import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';

async function setUp(shellOptions = {}) {
  const { shell, modules: [player, choice] } = await freshModules(
    { files: { [FILE]: { settings: {} } }, ...shellOptions },
    '../platform/player.js', '../platform/subtitleChoice.js',
  );
  return { shell, Bridge: player.Bridge, player, choice };
}

function deferred() {
  let resolve;
  const promise = new Promise((done) => { resolve = done; });
  return { promise, resolve };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('the player bridge', () => {
  it('answers load failures with the command text, a translation, or a general message', async () => {
    const { shell, Bridge } = await setUp();
    await expect(Bridge.load('http://h/1')).resolves.toEqual({ success: false, error: 'Command mpv_load not found' });
    shell.commands.mpv_load = () => null;
    await expect(Bridge.load('http://h/1')).resolves.toEqual({ success: true });

    vi.resetModules();
    const { setInvokeImplementation } = await import('../shell/core.js');
    const { Bridge: fresh } = await import('./player.js');
    const thrown = [new Error('IPC not connected'), new Error('')];
    setInvokeImplementation(async () => { throw thrown.shift(); });
    await expect(fresh.load('http://h/1')).resolves.toEqual({ success: false, error: 'MPV is not connected' });
    await expect(fresh.load('http://h/1')).resolves.toEqual({ success: false, error: 'Unknown error' });
  });

  it('starts the player with the cache and the last volume', async () => {
    localStorage.setItem('kemra_volume', '35');
    const { shell, Bridge } = await setUp({ commands: { init_mpv: () => true } });
    await Bridge.init(true, 1048576);
    localStorage.setItem('kemra_volume', '250');
    await Bridge.init(false, 1048576);
    expect(shell.callsOf('init_mpv')).toEqual([
      { args: ['--cache=yes', '--demuxer-max-back-bytes=1048576', '--volume=35'] },
      { args: [] },
    ]);
  });

  it('sends transport controls to the cast device and falls back to the player when it refuses', async () => {
    const { shell, Bridge } = await setUp({
      commands: {
        cast_pause: () => { throw 'No media session'; },
        cast_seek: () => null,
        mpv_pause: () => null,
        mpv_seek: () => null,
      },
    });
    Bridge.setIsCasting(true);
    await Bridge.pause();
    await Bridge.seek('42.5');
    expect(shell.calls.map(({ cmd }) => cmd)).toEqual(['cast_pause', 'mpv_pause', 'cast_seek']);
    expect(shell.callsOf('cast_seek')).toEqual([{ seconds: 42.5 }]);
  });

  it('lets only the newest of overlapping cast loads reach the device', async () => {
    vi.useFakeTimers();
    const stopped = deferred();
    const { shell, Bridge } = await setUp({
      files: { [FILE]: { settings: { castRewriteTs: false } } },
      commands: {
        cast_stop: () => stopped.promise,
        cast_resolve_url: ({ url }) => url,
        cast_load_media: () => null,
      },
    });
    Bridge.setIsCasting(true);
    Bridge.setCastMetadata('News', 'Channel 1');

    const first = Bridge.load('http://h/first.mp4', 'UA');
    await vi.advanceTimersByTimeAsync(0);
    const second = Bridge.load('http://h/second.mp4');
    await vi.advanceTimersByTimeAsync(100);
    const third = Bridge.load('http://h/live/u/p/3.ts');
    stopped.resolve();
    await vi.advanceTimersByTimeAsync(500);

    await expect(Promise.all([first, second, third])).resolves.toEqual([
      { success: true }, { success: true }, { success: true },
    ]);
    expect(shell.callsOf('cast_load_media')).toEqual([
      { url: 'http://h/first.mp4', title: 'News', subtitle: 'Channel 1', mimeType: 'video/mp4' },
      { url: 'http://h/live/u/p/3.m3u8', title: 'News', subtitle: 'Channel 1', mimeType: 'application/x-mpegURL' },
    ]);
    expect(shell.callsOf('cast_resolve_url')[0]).toEqual({ url: 'http://h/first.mp4', userAgent: 'UA' });
  });

  it('refuses to cast local files and reports a failed cast load', async () => {
    const { Bridge } = await setUp({ commands: { cast_stop: () => null, cast_resolve_url: () => { throw 'x'; } } });
    Bridge.setIsCasting(true);
    await expect(Bridge.load('/home/me/film.mkv')).resolves.toEqual({
      success: false, error: 'Local files cannot be cast. Only remote streams are supported.',
    });
    await expect(Bridge.load('https://h/a.m3u8')).resolves.toEqual({
      success: false, error: 'Command cast_load_media not found',
    });
  });

  it('styles a selected subtitle track from the subtitle settings and hides subtitles for track 0', async () => {
    const { shell, Bridge, choice } = await setUp({
      files: { [FILE]: { settings: { subtitleSettings: { defaultSize: 35, subAlign: 'right', subBackgroundEnabled: false } } } },
      commands: { mpv_set_subtitle: () => null, mpv_set_property: () => null },
    });
    await Bridge.setSubtitleTrack(3, { userInitiated: true });
    expect(choice.getUserSubtitleChoice()).toEqual({ id: 3 });
    expect(Bridge.getSubtitleTrackId()).toBe(3);
    const properties = shell.callsOf('mpv_set_property').map(({ name, value }) => [name, value]);
    expect(properties[0]).toEqual(['sub-visibility', true]);
    expect(properties).toContainEqual(['sub-align-x', 'right']);
    expect(properties).toContainEqual(['sub-back-color', '0/0/0/0']);

    shell.calls.length = 0;
    await Bridge.setSubtitleTrack(0);
    expect(shell.callsOf('mpv_set_property')).toEqual([{ name: 'sub-visibility', value: false }]);
    expect(choice.getUserSubtitleChoice()).toEqual({ id: 3 });
  });

  it('remembers the volume locally and, debounced, in the settings', async () => {
    vi.useFakeTimers();
    const { shell, Bridge } = await setUp({ commands: { mpv_set_volume: () => null, mpv_set_property: () => null } });
    await Bridge.setVolume(40);
    await Bridge.setProperty('volume', 64.4);
    expect(localStorage.getItem('kemra_volume')).toBe('64');
    await vi.advanceTimersByTimeAsync(300);
    await vi.waitFor(() => expect(shell.disk(FILE).settings).toEqual({ savedVolume: 64.4 }));
    expect(shell.callsOf('mpv_set_volume')).toEqual([{ volume: 40 }]);
  });

  it('goes full screen through the window itself when the player command fails, and restores maximised', async () => {
    const window = { fullscreen: false, maximized: true };
    const { shell, Bridge } = await setUp({
      commands: {
        'plugin:window|is_fullscreen': () => window.fullscreen,
        'plugin:window|is_maximized': () => window.maximized,
        'plugin:window|set_fullscreen': ({ value }) => { window.fullscreen = value; if (value) window.maximized = false; },
        'plugin:window|maximize': () => { window.maximized = true; },
      },
    });
    await Bridge.toggleFullscreen();
    expect(window).toEqual({ fullscreen: true, maximized: false });
    await Bridge.toggleFullscreen();
    expect(window).toEqual({ fullscreen: false, maximized: true });
    expect(shell.callsOf('mpv_toggle_fullscreen')).toEqual([{ restoreToMaximized: false }, { restoreToMaximized: true }]);
  });

  it('sets aspect presets as one property batch', async () => {
    const { shell, player } = await setUp({ commands: { mpv_set_properties: () => null } });
    await player.applyAspectRatio('fill');
    await player.applyAspectRatio('21:9');
    expect(shell.callsOf('mpv_set_properties')).toEqual([
      { properties: [['video-aspect-override', -1], ['panscan', 1], ['keepaspect', true]] },
    ]);
  });
});
