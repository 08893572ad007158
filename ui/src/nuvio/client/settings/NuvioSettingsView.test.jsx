import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import '../../../i18n/index.js';
import { createNuvioAuthStore } from '../authStore.js';
import NuvioSettingsView from './NuvioSettingsView.jsx';

function memory() {
  const map = new Map();
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => map.get(key) ?? null,
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
  };
}

const PROFILES = [
  { profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff' },
  { profile_index: 2, name: 'Locked', avatar_color_hex: '#ff007f', pin_enabled: true },
];

function setup({ signedIn = true } = {}) {
  const api = {
    signIn: vi.fn(async () => ({ access_token: 'a1', refresh_token: 'r1', user: { id: 'u', email: 'v@x.test' } })),
    pullProfiles: vi.fn(async () => PROFILES),
    verifyPin: vi.fn(async (_token, _index, pin) => ({ unlocked: pin === '4321', message: pin === '4321' ? null : 'Incorrect PIN code' })),
    pullSettings: vi.fn(async () => ({ version: 3, features: { tmdb_settings: { enabled: true, apiKey: 'old', language: 'de' } } })),
    pushSettings: vi.fn(async () => ({})),
    pullHomeLayout: vi.fn(async () => null),
    pullCollections: vi.fn(async () => []),
    pullPlugins: vi.fn(async () => []),
  };
  const addons = create(() => ({
    addons: [], enabledAddons: [{ id: 'a', manifest: { name: 'Torrentio' } }], initialized: true, loading: false,
    pullAddons: vi.fn(async () => {}),
  }));
  const vault = { get: async () => null, put: async () => true };
  const { store: auth } = createNuvioAuthStore({
    api, client: { clearCache() {} }, vault, storage: memory(), links: () => ({}), t: (key) => key,
  });
  if (signedIn) auth.setState({ token: 'a1', user: { id: 'u', email: 'v@x.test' } });
  const onChange = vi.fn();
  render(<NuvioSettingsView settings={{}} onChange={onChange} stores={{ auth, addons, plugins: null }} />);
  return { api, auth, onChange };
}

describe('the Nuvio settings', () => {
  it('asks for both fields before signing in, then signs in', async () => {
    const { api, auth } = setup({ signedIn: false });
    fireEvent.click(screen.getAllByRole('button', { name: 'Login' }).at(-1));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Please fill in all fields.');
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: ' v@x.test ' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Login' }).at(-1));
    await waitFor(() => expect(auth.getState().token).toBe('a1'));
    expect(api.signIn).toHaveBeenCalledWith('v@x.test', 'pw');
    expect(await screen.findByText('SIGNED IN AS')).toBeTruthy();
  });

  it('unlocks a PIN profile once four digits are typed, and clears the field on a wrong PIN', async () => {
    const { api, auth } = setup();
    fireEvent.click(await screen.findByRole('button', { name: /Locked/ }));
    const field = screen.getByLabelText('PIN');
    fireEvent.change(field, { target: { value: '12a34' } });
    expect(await screen.findByText('Incorrect PIN code')).toBeTruthy();
    expect(screen.getByLabelText('PIN').value).toBe('');
    fireEvent.change(screen.getByLabelText('PIN'), { target: { value: '4321' } });
    await waitFor(() => expect(auth.getState().activeProfile?.profile_index).toBe(2));
    expect(api.verifyPin.mock.calls.map((call) => call[2])).toEqual(['1234', '4321']);
    expect(screen.queryByLabelText('PIN')).toBeNull();
  });

  it('saves the profile cloud settings trimmed and says so', async () => {
    const { api, auth } = setup();
    await act(() => auth.getState().fetchProfiles());
    await act(() => auth.getState().selectProfile(1));
    const token = await screen.findByLabelText('TMDB Token');
    await waitFor(() => expect(token.value).toBe('old'));
    fireEvent.change(token, { target: { value: '  new-key ' } });
    fireEvent.change(screen.getByLabelText('Metadata Language'), { target: { value: '  ' } });
    fireEvent.change(screen.getByLabelText('Torbox API Key'), { target: { value: ' tb ' } });
    fireEvent.change(screen.getByLabelText('Preferred Provider'), { target: { value: 'torbox' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Profile Cloud Settings' }));
    expect(await screen.findByText('Settings saved and synced to Nuvio cloud successfully!')).toBeTruthy();
    const [, , blob] = api.pushSettings.mock.calls.at(-1);
    expect(blob.features).toEqual({
      tmdb_settings: { enabled: true, apiKey: 'new-key', language: 'en' },
      debrid_settings: {
        enabled: false, cloudLibraryEnabled: true, preferredResolverProviderId: 'torbox',
        providerApiKeys: { realdebrid: '', premiumize: '', torbox: 'tb' },
      },
    });
  });

  it('sends the stream settings by their keys and picks allowed addons by name', () => {
    const { onChange } = setup({ signedIn: false });
    fireEvent.change(screen.getByLabelText('Auto Stream Selection'), { target: { value: 'regex-match' } });
    fireEvent.change(screen.getByLabelText('Selection Timeout (0s)'), { target: { value: '12' } });
    fireEvent.click(screen.getByLabelText('Hover Details'));
    fireEvent.click(screen.getByRole('button', { name: 'Allowed Addons (All)' }));
    fireEvent.click(screen.getByLabelText('Torrentio'));
    expect(onChange.mock.calls).toEqual([
      ['nuvioAutoPlayMode', 'regex-match'], ['nuvioAutoPlayTimeout', 12], ['showNuvioHoverDetails', false],
      ['nuvioAutoPlayAllowedAddons', ['Torrentio']],
    ]);
  });
});
