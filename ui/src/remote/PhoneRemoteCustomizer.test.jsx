import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { DEFAULT_PHONE_REMOTE_CONFIG } from '../settings/phoneRemote.js';
import SettingsPanel from '../app/settingsPanel/SettingsPanel.jsx';
import { installFakeShell } from '../test/fakeShell.js';

const config = () => useSettingsStore.getState().phoneRemoteConfig;

// The customizer opens from the pairing card, which shows while the server is on.
const serverStatus = { running: true, port: 11470, local_ip: '127.0.0.1', remote_url: 'http://127.0.0.1:11470/remote?token=t', all_urls: [] };

function openCustomizer(start = {}) {
  installFakeShell({
    commands: { web_serve_start: () => serverStatus, web_serve_status: () => serverStatus, get_connected_gamepads: () => [] },
  });
  useSettingsStore.setState({
    layoutSettingsLoaded: true, remoteControlEnabled: true, phoneRemoteConfig: structuredClone(DEFAULT_PHONE_REMOTE_CONFIG),
  });
  if (Object.keys(start).length) useSettingsStore.getState().setPhoneRemoteConfig(start);
  render(<SettingsPanel initialTab="controllers" onClose={() => {}} />);
  fireEvent.click(screen.getByRole('button', { name: 'Customize Phone Remote Layout & Skins' }));
  return screen.getByRole('dialog', { name: 'Phone Remote Customizer' });
}

describe('the phone remote customizer', { timeout: 60_000 }, () => {
  it('switching off the default tab makes "remote" the default; "remote" cannot be switched off', () => {
    const dialog = openCustomizer({ layout: { defaultTab: 'sports' } });
    expect(within(dialog).getByRole('switch', { name: 'Remote' }).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Sports' }));
    expect(config().enabledTabs).toEqual(['remote', 'guide', 'multiview']);
    expect(config().layout.defaultTab).toBe('remote');
    expect(config().layout.showSearch).toBe(true);
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Destinations' }));
    expect(config().enabledTabs).toEqual(['remote', 'guide', 'multiview', 'destinations']);
  });

  it('"+ Add Button" after adding "back" adds the action shown first next, not "back" again', () => {
    const dialog = openCustomizer();
    const list = within(dialog).getByRole('combobox', { name: 'Quick Action Buttons' });
    fireEvent.change(list, { target: { value: 'back' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '+ Add Button' }));
    fireEvent.click(within(dialog).getByRole('button', { name: '+ Add Button' }));
    expect(config().quickActions).toEqual(['back', 'open_sections']);
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Remove' })[0]);
    expect(config().quickActions).toEqual(['open_sections']);
  });

  it('a skin card and a corner action write at once; the corner takes the short label', () => {
    const dialog = openCustomizer();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cyberpunk Neon' }));
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Top-Left Corner' }), { target: { value: 'toggle_mute' } });
    expect(config().skin).toBe('cyberpunk');
    expect(config().cornerButtons.topLeft).toEqual({ enabled: true, action: 'toggle_mute', customLabel: 'Mute' });
    expect(within(dialog).getByTestId('remote-preview').className).toContain('skin-cyberpunk');
  });

  it('resets only after the confirmation, and Cancel keeps the layout', () => {
    const dialog = openCustomizer({ skin: 'retro', quickActions: ['back'] });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Reset All Customizations' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(config().skin).toBe('retro');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Reset All Customizations' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Reset to Defaults' }));
    expect(config()).toEqual(DEFAULT_PHONE_REMOTE_CONFIG);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog', { name: 'Phone Remote Customizer' })).toBeNull();
  });
});
