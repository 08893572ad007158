import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell.js';
import { CONFIRMED_PLAYER_KEY, buildPlayerArguments, launchExternalPlayer, tokenizeArguments, unquotePath } from './externalPlayer.js';

afterEach(() => localStorage.clear());

describe('the external player arguments', () => {
  const url = 'http://127.0.0.1:9/live/a.ts';

  it.each([
    ['--fs {url} --title "My Title"', url, ['--fs', url, '--title', 'My Title']],
    ['--fs', url, ['--fs', url]],
    ['--title="My Title" {url}', url, ['--title="My Title"', url]],
    ['--x={url}', url, [`--x=${url}`]],
    // blanks and quotes inside the URL never split it or add options
    ['{url} --fs', 'http://h/a" --script=/tmp/x "b.ts', ['http://h/a" --script=/tmp/x "b.ts', '--fs']],
    ['  --fs   {url}  ', 'http://h/a b.ts', ['--fs', 'http://h/a b.ts']],
  ])('%j with %j', (template, address, expected) => {
    expect(buildPlayerArguments(template, address)).toEqual(expected);
  });

  it('splits glued quoted parts into one token', () => {
    expect(tokenizeArguments('a"b c"d "e"')).toEqual(['a"b c"d', 'e']);
  });

  it.each([['"C:\\mpv\\mpv.exe"', 'C:\\mpv\\mpv.exe'], ["'/usr/bin/mpv'", '/usr/bin/mpv'], ['/usr/bin/mpv', '/usr/bin/mpv']])(
    'unquotes the path %s', (path, expected) => expect(unquotePath(path)).toBe(expected),
  );
});

describe('starting the external player', () => {
  const url = 'http://127.0.0.1:9/a.ts';

  it('asks once for the exact path, then starts it without asking', async () => {
    const shell = installFakeShell({ commands: { spawn_external_player_with_args: () => null } });
    const confirm = vi.fn(async () => true);
    const settings = { externalPlayerPath: '"/usr/bin/mpv"', externalPlayerArgs: '--fs {url}' };
    expect(await launchExternalPlayer({ url, settings, confirm })).toMatchObject({ started: true });
    expect(await launchExternalPlayer({ url, settings, confirm })).toMatchObject({ started: true });
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm).toHaveBeenCalledWith('/usr/bin/mpv');
    expect(localStorage.getItem(CONFIRMED_PLAYER_KEY)).toBe('/usr/bin/mpv');
    expect(shell.callsOf('spawn_external_player_with_args')).toEqual([
      { playerPath: '/usr/bin/mpv', args: ['--fs', url] }, { playerPath: '/usr/bin/mpv', args: ['--fs', url] },
    ]);
  });

  it('starts nothing when the user declines or the path changed since the confirmation', async () => {
    const shell = installFakeShell({ commands: { spawn_external_player: () => null } });
    localStorage.setItem(CONFIRMED_PLAYER_KEY, '/usr/bin/mpv');
    const result = await launchExternalPlayer({ url, settings: { externalPlayerPath: '/tmp/imported' }, confirm: async () => false });
    expect(result).toEqual({ started: false, reason: 'declined' });
    expect(shell.calls.filter((call) => call.cmd.startsWith('spawn'))).toEqual([]);
  });

  it.each([
    [{ externalPlayerReuse: true, externalPlayerArgs: '--fs' }, 'spawn_external_player_reuse', { playerPath: '/p', url }],
    [{ externalPlayerArgs: '   ' }, 'spawn_external_player', { playerPath: '/p', url }],
  ])('with %j calls %s', async (extra, command, args) => {
    const shell = installFakeShell({ commands: { [command]: () => null } });
    localStorage.setItem(CONFIRMED_PLAYER_KEY, '/p');
    await launchExternalPlayer({ url, settings: { externalPlayerPath: '/p', ...extra } });
    expect(shell.callsOf(command)).toEqual([args]);
  });

  it('never hands the user\'s arguments a URL the player would read as an option', async () => {
    const shell = installFakeShell({ commands: { spawn_external_player_with_args: () => null } });
    localStorage.setItem(CONFIRMED_PLAYER_KEY, '/p');
    for (const externalPlayerArgs of ['--fs', '--fs {url}']) {
      expect(await launchExternalPlayer({ url: '--script=/tmp/x.lua', settings: { externalPlayerPath: '/p', externalPlayerArgs } }))
        .toEqual({
          started: false,
          reason: 'failed',
          error: 'Failed to launch external player \'/p\': the URL begins with "-" and would be read as an option',
        });
    }
    expect(shell.callsOf('spawn_external_player_with_args')).toEqual([]);
  });

  it('answers the failure of the start instead of throwing', async () => {
    installFakeShell({ commands: { spawn_external_player: () => { throw 'No such file'; } } });
    localStorage.setItem(CONFIRMED_PLAYER_KEY, '/p');
    expect(await launchExternalPlayer({ url, settings: { externalPlayerPath: '/p' } }))
      .toEqual({ started: false, reason: 'failed', error: 'No such file' });
  });

  it('without a path plays nothing for channels', async () => {
    expect(await launchExternalPlayer({ url, settings: {} })).toEqual({ started: false, reason: 'no-player' });
  });
});
