import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { installFakeShell } from '../test/fakeShell.js';
import { storage } from '../platform/storage.js';
import { storedOnlyValues } from '../settings/generalOptions.js';
import ProxyScreen from './ProxyScreen.jsx';

let shell;
let relaunch;

function open(stored = {}, commands = {}) {
  // The settings file is opened once per page; every test's shell already holds it.
  shell = installFakeShell({ files: { '.settings.dat': { settings: {} } }, commands: { update_proxy_settings: () => null, ...commands } });
  shell.commands['plugin:process|restart'] = () => null;
  relaunch = vi.fn();
  const onChange = vi.fn();
  render(<ProxyScreen stored={storedOnlyValues(stored)} onChange={onChange} relaunch={relaunch} />);
  return onChange;
}

const field = (label) => screen.getByLabelText(label);
const type = (label, value) => fireEvent.change(field(label), { target: { value } });
const click = (name) => act(async () => fireEvent.click(screen.getByRole('button', { name })));
const written = () => shell.disk()?.settings ?? {};

beforeEach(() => { window.storage = storage; });
afterEach(() => {
  delete window.storage;
  localStorage.clear();
});

describe('proxy profiles', () => {
  it('are created, updated and deleted, with their passwords only in the vault', async () => {
    const onChange = open();
    fireEvent.click(field('Enable Proxy Routing'));
    type('SOCKS5 Proxy Server', '  socks5h://10.0.0.9:1080 ');
    type('Username (Optional)', 'ann');
    type('Password (Optional)', 'pw-one');
    expect(onChange).toHaveBeenCalledWith('socks5ProxyServer', '  socks5h://10.0.0.9:1080 ');

    await click('+ Save as New');
    expect(screen.getByRole('button', { name: 'Save' }).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Enter a descriptive name for this proxy configuration:'), { target: { value: ' Home ' } });
    await click('Save');
    expect(screen.getByText('Profile saved')).toBeTruthy();
    await waitFor(() => expect(written().socks5ProxyProfiles).toHaveLength(1));
    const [profile] = written().socks5ProxyProfiles;
    expect(profile).toEqual({ id: expect.any(String), name: 'Home', server: 'socks5h://10.0.0.9:1080', username: 'ann' });
    expect(written().socks5ProxyActiveProfileId).toBe(profile.id);
    expect(shell.vault.get(`socks5ProxyProfiles.${profile.id}.password`)).toBe('pw-one');
    expect(screen.getByRole('option', { name: 'Home (socks5h://10.0.0.9:1080)' }).selected).toBe(true);

    expect(screen.getByRole('button', { name: 'Update Profile' }).disabled).toBe(true);
    type('Password (Optional)', 'pw-two');
    await click('Update Profile');
    await waitFor(() => expect(shell.vault.get(`socks5ProxyProfiles.${profile.id}.password`)).toBe('pw-two'));
    expect(JSON.stringify(shell.disk())).not.toContain('pw-two');

    await click('Delete');
    expect(screen.getByText('Are you sure you want to delete the "Home" proxy profile?')).toBeTruthy();
    await act(async () => fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' })));
    await waitFor(() => expect(written().socks5ProxyProfiles).toEqual([]));
    expect(written().socks5ProxyActiveProfileId).toBeNull();
    expect(shell.vault.has(`socks5ProxyProfiles.${profile.id}.password`)).toBe(false);
    expect(screen.getByRole('option', { name: 'No saved proxies' }).selected).toBe(true);
  });

  it('cannot be saved without a server', () => {
    open({ socks5ProxyEnabled: true });
    expect(screen.getByRole('button', { name: '+ Save as New' }).disabled).toBe(true);
    expect(screen.getByRole('option', { name: 'No saved proxies' })).toBeTruthy();
  });

  it('choosing a saved profile fills the fields and applying stores it as the active one', async () => {
    const profiles = [{ id: 'p1', name: 'Work', server: 'w:1080', username: 'bo', password: 'wpw' }];
    open({ socks5ProxyEnabled: true, socks5ProxyServer: 'x:1', socks5ProxyProfiles: profiles });
    expect(screen.getByRole('option', { name: 'Custom / Unsaved' }).selected).toBe(true);
    fireEvent.change(screen.getByLabelText('Saved Proxies'), { target: { value: 'p1' } });
    expect(field('SOCKS5 Proxy Server').value).toBe('w:1080');
    expect(field('Password (Optional)').value).toBe('wpw');
    await click('Save & Apply Proxy');
    await click('Yes, Save & Restart');
    await waitFor(() => expect(relaunch).toHaveBeenCalled());
    expect(written()).toMatchObject({ socks5ProxyEnabled: true, socks5ProxyServer: 'w:1080', socks5ProxyActiveProfileId: 'p1' });
  });
});

describe('applying the proxy', () => {
  it('writes everything in one write, then tells the native side, then relaunches', async () => {
    open();
    fireEvent.click(field('Enable Proxy Routing'));
    type('SOCKS5 Proxy Server', '127.0.0.1:1080');
    type('Password (Optional)', 'secret-pw');
    await click('Save & Apply Proxy');
    expect(screen.getByText('Restart Required')).toBeTruthy();
    await click('Yes, Save & Restart');
    await waitFor(() => expect(relaunch).toHaveBeenCalledTimes(1));
    expect(screen.getByRole('button', { name: 'Applied' })).toBeTruthy();
    const order = shell.calls.map((call) => call.cmd).filter((cmd) => cmd === 'plugin:store|save' || cmd === 'update_proxy_settings');
    expect(order.at(-1)).toBe('update_proxy_settings');
    expect(written()).toMatchObject({
      socks5ProxyEnabled: true, socks5ProxyServer: '127.0.0.1:1080', socks5ProxyUsername: '', socks5ProxyProfiles: [],
      socks5ProxyActiveProfileId: null,
    });
    expect(written()).not.toHaveProperty('socks5ProxyPassword');
    expect(shell.vault.get('socks5ProxyPassword')).toBe('secret-pw');
    expect(localStorage.getItem('app-settings')).not.toContain('secret-pw');
  });

  it('shows "Failed to Apply" and does not relaunch when the native side refuses', async () => {
    open({}, { update_proxy_settings: () => { throw 'proxy: bad address'; } });
    fireEvent.click(field('Enable Proxy Routing'));
    type('SOCKS5 Proxy Server', 'nowhere');
    await click('Save & Apply Proxy');
    await click('Yes, Save & Restart');
    expect(await screen.findByRole('button', { name: 'Failed to Apply' })).toBeTruthy();
    expect(relaunch).not.toHaveBeenCalled();
  });

  it('asks before disabling; Cancel keeps it on and a failed disable turns the switch back on', async () => {
    open({ socks5ProxyEnabled: true, socks5ProxyServer: 'p:1080' }, { update_proxy_settings: () => { throw 'busy'; } });
    expect(screen.getByText('SOCKS5 Proxy is Enabled')).toBeTruthy();
    expect(screen.getByText('Server: p:1080')).toBeTruthy();
    fireEvent.click(field('Enable Proxy Routing'));
    await click('Cancel');
    expect(field('Enable Proxy Routing').checked).toBe(true);
    fireEvent.click(field('Enable Proxy Routing'));
    expect(screen.getByText('Restart Required to Disable')).toBeTruthy();
    await click('Yes, Disable & Restart');
    await waitFor(() => expect(shell.callsOf('update_proxy_settings')).toHaveLength(1));
    expect(field('Enable Proxy Routing').checked).toBe(true);
    expect(relaunch).not.toHaveBeenCalled();
  });
});

describe('the connection test', () => {
  it('is offered only for an applied proxy and shows the egress address or the error', async () => {
    let answer = () => '203.0.113.7';
    open({ socks5ProxyEnabled: true, socks5ProxyServer: 'p:1080' }, { test_proxy_connection: () => answer() });
    await click('Run Connection Test');
    expect((await screen.findByTestId('proxy-test-result')).textContent).toContain('203.0.113.7');
    answer = () => { throw 'Connection refused'; };
    await click('Run Connection Test');
    expect((await screen.findByText('Connection Test Failed'))).toBeTruthy();
    expect(screen.getByTestId('proxy-test-result').textContent).toContain('Error Detail');
    type('SOCKS5 Proxy Server', 'other:1080');
    expect(screen.getByText('You have unsaved changes. Please save and apply proxy settings before testing.')).toBeTruthy();
  });

  it('stays off while no proxy is applied', () => {
    open();
    expect(screen.getByRole('button', { name: 'Run Connection Test' }).disabled).toBe(true);
    expect(screen.getByText('Enable and apply SOCKS5 proxy to enable testing.')).toBeTruthy();
  });
});
