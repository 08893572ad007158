import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell.js';
import { chooseFolder, importM3UFile, playlistNameFromPath, saveM3UFile } from './fileDialogs.js';

describe('file dialogs', () => {
  it('names an imported playlist after its file', () => {
    expect(playlistNameFromPath('/home/me/Sports.M3U8')).toBe('Sports');
    expect(playlistNameFromPath('C:\\lists\\news.m3u')).toBe('news');
    expect(playlistNameFromPath('/tmp/.m3u')).toBe('Imported Playlist');
  });

  it('answers a cancelled dialog as canceled and an opened playlist with its content', async () => {
    const shell = installFakeShell({
      commands: {
        'plugin:dialog|open': () => '/home/me/list.m3u',
        'plugin:dialog|save': () => null,
        'plugin:fs|read_text_file': () => '#EXTM3U',
      },
    });
    await expect(importM3UFile()).resolves.toEqual({ success: true, data: { content: '#EXTM3U', fileName: 'list' } });
    await expect(saveM3UFile('#EXTM3U', 'Favourites')).resolves.toEqual({ canceled: true });
    expect(shell.callsOf('plugin:dialog|save')[0]).toMatchObject({
      defaultPath: 'Favourites.m3u', filters: [{ name: 'M3U Playlist', extensions: ['m3u', 'm3u8'] }],
    });
    await saveM3UFile('#EXTM3U', '../News/Sport\\UK\u0007\n');
    expect(shell.callsOf('plugin:dialog|save')[1].defaultPath).toBe('.._News_Sport_UK__.m3u');
  });

  it('asks for one folder and answers its path, or null when closed without one', async () => {
    const answers = [['/media/rec'], '/media/tv', null];
    const shell = installFakeShell({ commands: { 'plugin:dialog|open': () => answers.shift() } });
    await expect(chooseFolder('Pick')).resolves.toBe('/media/rec');
    await expect(chooseFolder('Pick')).resolves.toBe('/media/tv');
    await expect(chooseFolder('Pick')).resolves.toBeNull();
    expect(shell.callsOf('plugin:dialog|open')[0]).toMatchObject({ directory: true, multiple: false, title: 'Pick' });
    shell.commands['plugin:dialog|open'] = () => { throw 'no portal'; };
    await expect(chooseFolder('Pick')).rejects.toBe('no portal');
  });
});
