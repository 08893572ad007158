import { beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_SUBTITLE_SETTINGS } from '../../settings/defaults.js';
import { installFakeShell } from '../../test/fakeShell.js';
import SubtitlesScreen, { previewBackground } from './SubtitlesScreen.jsx';

// Fakes of the clients, the command bridge, the player and the toasts, each
// recording what the pane asked of it.
function fakeServices({ keyValid = true, login = { success: true, token: 'tok', user: { username: 'alice', vip: true, level: 'Gold', allowed_downloads: 20 } } } = {}) {
  const calls = [];
  const record = (name, answer) => async (...args) => {
    calls.push([name, ...args]);
    return typeof answer === 'function' ? answer(...args) : answer;
  };
  return {
    calls,
    services: {
      subSource: { validateSubsourceKey: record('validate', keyValid) },
      openSubtitles: { openSubtitlesLogin: record('login', login), openSubtitlesLogout: record('logout', { success: true }) },
      invoke: record('invoke', null),
      player: {
        getProperty: record('getProperty', [{ name: 'auto', description: 'Autoselect' }, { name: 'pulse/hdmi', description: 'HDMI' }]),
        applyAudioSettings: record('applyAudio', undefined),
        setProperty: record('setProperty', undefined),
      },
      toast: (text, kind) => calls.push(['toast', kind, text]),
    },
  };
}

const subtitles = () => useSettingsStore.getState().subtitleSettings;

function setup(stored = {}, options, props = {}) {
  installFakeShell();
  useSettingsStore.setState({ layoutSettingsLoaded: true, subtitleSettings: { ...DEFAULT_SUBTITLE_SETTINGS, ...stored } });
  const fake = fakeServices(options);
  render(<SubtitlesScreen services={fake.services} {...props} />);
  return fake;
}

describe('the Subtitles pane, Subtitles tab', () => {
  beforeEach(() => {
    useSettingsStore.setState({ subtitleSettings: { ...DEFAULT_SUBTITLE_SETTINGS } });
  });

  it('keeps the old SubSource key when the new one is invalid', async () => {
    const { calls } = setup({ subsourceApiKey: 'old-key' }, { keyValid: false });
    fireEvent.change(screen.getByPlaceholderText('Enter your SubSource API key'), { target: { value: ' new-key ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('button', { name: 'Invalid' })).toBeTruthy();
    expect(calls).toContainEqual(['validate', 'new-key']);
    expect(subtitles().subsourceApiKey).toBe('old-key');
  });

  it('stores a valid key trimmed, and an empty one without asking', async () => {
    const { calls } = setup({ subsourceApiKey: 'old-key' });
    const field = screen.getByPlaceholderText('Enter your SubSource API key');
    fireEvent.change(field, { target: { value: ' new-key ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Valid' });
    expect(subtitles().subsourceApiKey).toBe('new-key');
    fireEvent.change(field, { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Valid' });
    expect(subtitles().subsourceApiKey).toBe('');
    expect(calls.filter(([name]) => name === 'validate')).toHaveLength(1);
  });

  it('logs in, keeps the login in the credential store and shows the account', async () => {
    const { calls } = setup({ openSubtitlesPassword: 'legacy' });
    const login = screen.getByRole('button', { name: 'Log In' });
    expect(login.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Enter your OpenSubtitles username'), { target: { value: ' alice ' } });
    fireEvent.change(screen.getByPlaceholderText('Enter your OpenSubtitles password'), { target: { value: 'pw' } });
    fireEvent.click(login);
    expect(await screen.findByText('Logged in as alice')).toBeTruthy();
    expect(screen.getByText('VIP')).toBeTruthy();
    expect(screen.getByText('Allowed downloads per day: 20')).toBeTruthy();
    expect(calls).toContainEqual(['invoke', 'save_opensubtitles_credentials', { username: 'alice', password: 'pw' }]);
    expect(calls).toContainEqual(['toast', 'success', 'Logged in to OpenSubtitles as alice']);
    expect(subtitles()).toMatchObject({ openSubtitlesToken: 'tok', openSubtitlesUsername: 'alice' });
    expect(subtitles().openSubtitlesPassword).toBeUndefined();
  });

  it('shows a failed login under the form and leaves the stored state', async () => {
    const { calls } = setup({}, { login: { success: false, error: 'Invalid credentials' } });
    fireEvent.change(screen.getByPlaceholderText('Enter your OpenSubtitles username'), { target: { value: 'alice' } });
    fireEvent.change(screen.getByPlaceholderText('Enter your OpenSubtitles password'), { target: { value: 'bad' } });
    fireEvent.click(screen.getByRole('button', { name: 'Log In' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid credentials');
    expect(calls).toContainEqual(['toast', 'error', 'Invalid credentials']);
    expect(subtitles().openSubtitlesToken).toBe('');
  });

  it('switches the preferred provider to SubSource on logout', async () => {
    const { calls } = setup({
      openSubtitlesToken: 'tok', openSubtitlesUsername: 'alice', openSubtitlesUser: { username: 'alice' }, preferredProvider: 'opensubtitles',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Log Out' }));
    await screen.findByPlaceholderText('Enter your OpenSubtitles username');
    expect(calls).toContainEqual(['logout', 'tok']);
    expect(calls).toContainEqual(['invoke', 'delete_opensubtitles_credentials']);
    expect(subtitles()).toMatchObject({ openSubtitlesToken: '', openSubtitlesUsername: '', preferredProvider: 'subsource' });
    expect(subtitles().openSubtitlesUser).toBeUndefined();
  });

  it('offers OpenSubtitles as provider only after a login', () => {
    setup({ subsourceApiKey: '' });
    const [subsource, opensubtitles] = screen.getByLabelText('Preferred Provider').options;
    expect(subsource.textContent).toBe('SubSource (Not configured)');
    expect(opensubtitles.disabled).toBe(true);
    expect(opensubtitles.textContent).toBe('OpenSubtitles (Requires Login)');
  });

  it.each([
    [{ subBackgroundEnabled: true, subBackgroundColor: '#000000', subBackgroundOpacity: 50 }, '#00000080'],
    [{ subBackgroundEnabled: true, subBackgroundColor: '#FF0000', subBackgroundOpacity: 100 }, '#FF0000FF'],
    [{ subBackgroundEnabled: true, subBackgroundColor: '#123456', subBackgroundOpacity: 0 }, '#12345600'],
    [{ subBackgroundEnabled: false, subBackgroundColor: '#000000', subBackgroundOpacity: 50 }, 'transparent'],
  ])('previews the background of %j as %s', (settings, background) => {
    expect(previewBackground(settings)).toBe(background);
  });

  it('draws the preview in the chosen size and colours', () => {
    setup({ subBackgroundEnabled: true, subBackgroundOpacity: 50, defaultSize: 40, subColor: '#FFFF00' });
    const preview = screen.getByTestId('subtitles-preview-text');
    expect(preview.textContent).toBe('This is a preview of your subtitles');
    expect(preview.style.fontSize).toBe('40px');
    expect(preview.style.color).toBe('rgb(255, 255, 0)');
    expect(preview.style.background).toContain('rgba(0, 0, 0, 0.5');
  });
});

describe('the Subtitles pane, Audio tab', () => {
  it('opens on the Audio tab when asked, applies a profile with the whole audio settings, and sets a device', async () => {
    const { calls } = setup({ audioNormalize: true }, undefined, { initialSubTab: 'audio' });
    await screen.findByRole('option', { name: 'HDMI' });
    expect(screen.queryByRole('option', { name: 'Autoselect' })).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: /Night Mode/ }));
    await waitFor(() => expect(calls.some(([name]) => name === 'applyAudio')).toBe(true));
    const [, applied] = calls.find(([name]) => name === 'applyAudio');
    expect(applied).toMatchObject({ audioProfile: 'night', audioNormalize: true, audioMaxVolume: 100 });
    expect(subtitles().audioProfile).toBe('night');
    await act(async () => {
      fireEvent.change(screen.getByLabelText('Audio Device'), { target: { value: 'pulse/hdmi' } });
    });
    expect(calls).toContainEqual(['setProperty', 'audio-device', 'pulse/hdmi']);
    expect(subtitles().audioDevice).toBe('pulse/hdmi');
    fireEvent.click(screen.getByRole('tab', { name: 'Subtitles' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Audio' }));
    expect(calls.filter(([name]) => name === 'getProperty')).toEqual([['getProperty', 'audio-device-list']]);
  });
});
