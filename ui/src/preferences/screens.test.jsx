import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18n from '../i18n/index.js';
import { installFakeShell } from '../test/fakeShell.js';
import { fetchFrom } from '../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../platform/shellFetch.js';
import { createMetadataServer } from '../../../tests/fakes/metadata_server.mjs';
import { useSettingsStore } from '../settings/store.js';
import SettingsPanel from '../app/settingsPanel/SettingsPanel.jsx';
import MetadataScreen from '../vod/MetadataScreen.jsx';
import AboutScreen from './AboutScreen.jsx';
import StartupScreen from './StartupScreen.jsx';
import { rpdbBackdropUrl, rpdbKeyTier, rpdbPosterUrl, validateRpdbKey, validateTmdbKey } from '../vod/index.js';
import { ytdlpUpdateText } from './ytdlp.js';

const click = (element) => act(async () => fireEvent.click(element));

describe('the UI tab', () => {
  let writes;
  beforeEach(() => {
    writes = [];
    window.storage = {
      getSettings: async () => ({ success: true, data: { launchOnStartup: true, launchToTrayOnStartup: true, minimizeToTray: false } }),
      updateSettings: async (partial) => { writes.push(partial); return { success: true }; },
      debouncedUpdateSettings: () => {},
    };
    useSettingsStore.setState({ v3DefaultMigrated: true, layoutSettingsLoaded: true });
  });
  afterEach(() => { delete window.storage; });

  it('switching launch at startup off also clears the tray choice, natively and in the one write of the whole set', async () => {
    const shell = installFakeShell({ commands: { set_launch_at_startup: () => null, set_minimize_to_tray: () => null } });
    render(<SettingsPanel initialTab="ui" onClose={() => {}} />);
    const tray = await screen.findByLabelText(/Launch to tray on startup/);
    await waitFor(() => expect(tray.checked).toBe(true));
    await click(screen.getByLabelText(/^Launch on system startup/));
    expect(shell.callsOf('set_launch_at_startup')).toEqual([{ enabled: false, tray: false }]);
    expect(writes.at(-1)).toMatchObject({ launchOnStartup: false, launchToTrayOnStartup: false, minimizeToTray: false, uiScale: expect.any(Number) });
    expect(tray.disabled).toBe(true);
    expect(tray.checked).toBe(false);
    await click(tray);
    expect(shell.callsOf('set_launch_at_startup')).toHaveLength(1);
  });

  it('stores a typed window size as typed, and a size that does not parse as the default', async () => {
    installFakeShell();
    render(<SettingsPanel initialTab="ui" onClose={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Width (px)'), { target: { value: '200' } });
    fireEvent.change(screen.getByLabelText('Height (px)'), { target: { value: 'tall' } });
    await click(screen.getByRole('button', { name: 'Apply' }));
    expect(writes.at(-1)).toMatchObject({ startupWidth: 200, startupHeight: 1080 });
    expect(screen.getByRole('button', { name: 'Saved!' })).toBeTruthy();
  });
});

describe('metadata keys', () => {
  const fake = createMetadataServer();
  beforeAll(() => setShellFetchImplementation(fetchFrom(fake).fetch));
  afterAll(() => setShellFetchImplementation(null));
  beforeEach(() => {
    fake.paths.length = 0;
    useSettingsStore.setState({ tmdbApiKey: '', posterDbApiKey: '', rpdbBackdropsEnabled: false });
  });

  it('checks a TMDB token against the service and unlocks the streaming catalogues only for a valid one', async () => {
    expect(await validateTmdbKey('good-token')).toBe(true);
    render(<MetadataScreen />);
    const field = screen.getByLabelText('Access Token');
    fireEvent.change(field, { target: { value: 'wrong' } });
    expect(useSettingsStore.getState().tmdbApiKey).toBe('wrong');
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('button', { name: 'Invalid' })).toBeTruthy();
    expect(screen.getByLabelText('Enable Streaming Catalogs').matches(':disabled')).toBe(true);
    fireEvent.change(field, { target: { value: 'good-token' } });
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('button', { name: 'Valid' })).toBeTruthy();
    expect(screen.getByLabelText('Enable Streaming Catalogs').matches(':disabled')).toBe(false);
  });

  it.each([
    ['t1-good', 'Tier 1', true],
    ['t3-good', 'Tier 3', false],
    ['plain-good', null, true],
    ['t2', null, true],
  ])('an RPDB key %s shows %s and offers backdrops disabled: %s', async (key, badge, backdropsDisabled) => {
    render(<MetadataScreen initialSubTab="rpdb" />);
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: key } });
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('button', { name: 'Valid' })).toBeTruthy();
    expect(screen.queryByTestId('rpdb-tier')?.textContent ?? null).toBe(badge);
    expect(screen.getByLabelText('Use RPDB backdrop images').disabled).toBe(backdropsDisabled);
    expect(Boolean(screen.queryByText('Backdrops require a Tier 2+ subscription'))).toBe(backdropsDisabled);
  });

  it('keeps a key with "/" or "?" inside its own path segment, and counts an empty key valid', async () => {
    expect(await validateRpdbKey('t2/../x?y')).toBe(false);
    expect(fake.paths).toEqual(['/t2%2F..%2Fx%3Fy/isValid']);
    expect(await validateRpdbKey('')).toBe(true);
    expect(fake.paths).toHaveLength(1);
    expect(rpdbPosterUrl('t2/a?b', 55, 'series', 'https://r.test')).toBe('https://r.test/t2%2Fa%3Fb/tmdb/poster-default/series-55.jpg');
    expect(rpdbBackdropUrl('t2/a', 7, 'movie', 'https://r.test')).toBe('https://r.test/t2%2Fa/tmdb/backdrop-default/movie-7.jpg');
    expect(rpdbBackdropUrl('t1-x', 7, 'movie')).toBeNull();
  });

  it('marks a key stored before the panel opened valid without asking the service', () => {
    useSettingsStore.setState({ posterDbApiKey: 't2-stored' });
    render(<MetadataScreen initialSubTab="rpdb" />);
    expect(screen.getByRole('button', { name: 'Valid' })).toBeTruthy();
    expect(fake.paths).toEqual([]);
  });
});

describe('the About tab', () => {
  afterEach(() => localStorage.clear());

  it.each([
    [{ status: 'upToDate', version: '2025.01.01' }, 'Up to date (2025.01.01)'],
    [{ status: 'updated', version: '2025.02.02' }, 'Updated to 2025.02.02'],
    [{ status: 'notSupported' }, 'Updates are not supported on this platform.'],
    [{ status: 'error', message: 'checksum mismatch' }, 'Update failed: checksum mismatch'],
    [{ status: 'networkError' }, 'Update failed: networkError'],
  ])('words the yt-dlp update answer %j', (answer, text) => {
    const [key, values] = ytdlpUpdateText(answer);
    expect(i18n.t(`settings:${key}`, values)).toBe(text);
  });

  it('shows "Not found" and the command error while the downloads feature has no yt-dlp commands', async () => {
    installFakeShell({ commands: { 'plugin:app|version': () => '2.5.6' } });
    render(<AboutScreen />);
    expect(await screen.findByText('2.5.6')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('ytdlp-path').textContent).toBe('Not found'));
    expect(screen.getByTestId('ytdlp-version').textContent).toBe('Not found');
    await click(screen.getByRole('button', { name: 'Update yt-dlp' }));
    expect((await screen.findByTestId('ytdlp-message')).textContent).toBe('Update failed: Command update_ytdlp not found');
  });

  it('shows a found yt-dlp, and a chosen app icon is stored and applied', async () => {
    const shell = installFakeShell({
      commands: {
        ytdlp_info: () => ({ found: true, path: '/usr/bin/yt-dlp', version: '2024.12.13' }),
        update_ytdlp: () => ({ status: 'updated', path: '/home/u/.local/bin/yt-dlp', version: '2025.01.15' }),
        set_app_icon: vi.fn(() => null),
      },
    });
    render(<AboutScreen />);
    await waitFor(() => expect(screen.getByTestId('ytdlp-path').textContent).toBe('/usr/bin/yt-dlp'));
    await click(screen.getByRole('button', { name: 'Update yt-dlp' }));
    expect((await screen.findByTestId('ytdlp-message')).textContent).toBe('Updated to 2025.01.15');
    expect(screen.getByTestId('ytdlp-path').textContent).toBe('/home/u/.local/bin/yt-dlp');
    expect(document.querySelector('.settings-icon-card.active').dataset.iconId).toBe('midnight-4b');
    await click(document.querySelector('[data-icon-id="neon-robot"]'));
    expect(localStorage.getItem('kemra_app_icon')).toBe('neon-robot');
    expect(shell.callsOf('set_app_icon')).toEqual([{ iconId: 'neon-robot' }]);
    // The project links have no addresses yet, so none is shown.
    expect(screen.queryByRole('button', { name: 'GitHub' })).toBeNull();
  });
});

describe('the Startup tab', () => {
  it('shows the saved layout while remembering is on, counting the main channel and the active slots', () => {
    useSettingsStore.setState({
      rememberLastChannels: true,
      reopenLastOnStartup: false,
      savedLayoutState: {
        layout: '2x2',
        mainChannel: { channelUrl: 'http://x/1', channelName: 'News 24' },
        slots: [{ id: 2, active: true, channelName: 'Sport One' }, { id: 3, active: false, channelName: 'Idle' }, { id: 4, active: true, channelName: 'Cartoons' }],
      },
    });
    const onChange = vi.fn();
    const { rerender } = render(<StartupScreen onChange={onChange} />);
    expect(screen.getByTestId('saved-layout').textContent).toBe(
      'Saved Layout StateLayout: 2x2 GridActive Channels: 3Main: News 24Slot 2: Sport One, Slot 4: Cartoons',
    );
    act(() => useSettingsStore.setState({ rememberLastChannels: false, savedLayoutState: { layout: 'triple', slots: [] } }));
    rerender(<StartupScreen onChange={onChange} />);
    expect(screen.queryByTestId('saved-layout')).toBeNull();
    expect(screen.getByLabelText('Reopen last active channels on app startup').disabled).toBe(true);
    act(() => useSettingsStore.setState({ rememberLastChannels: true }));
    expect(screen.getByTestId('saved-layout').textContent).toBe('Saved Layout StateLayout: tripleActive Channels: 0');
  });

  it('shows a layout it has no name for as stored, and a stored reopen ticked but locked while remembering is off', () => {
    useSettingsStore.setState({ rememberLastChannels: true, reopenLastOnStartup: true, savedLayoutState: { layout: 'custom3', slots: [] } });
    const onChange = vi.fn();
    const { rerender } = render(<StartupScreen onChange={onChange} />);
    expect(screen.getByTestId('saved-layout').textContent).toContain('Layout: custom3');
    act(() => useSettingsStore.setState({ rememberLastChannels: false }));
    rerender(<StartupScreen onChange={onChange} />);
    const reopen = screen.getByLabelText('Reopen last active channels on app startup');
    expect([reopen.checked, reopen.disabled]).toEqual([true, true]);
    fireEvent.click(reopen);
    expect(onChange).not.toHaveBeenCalled();
  });
});
