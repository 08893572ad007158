import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { createAddonServer } from '../../../tests/fakes/addon_server.mjs';
import { fetchFrom } from '../test/fakeShellFetch.js';
import '../i18n/index.js';
import AddonManager from './AddonManager.jsx';
import { createAddonClient } from './client.js';
import { openAddonConfigure } from './configure.js';
import { createStremioAddonStore } from './store.js';

function setUp(props = {}) {
  const fake = createAddonServer();
  fake.origin = 'http://addons.test';
  const storage = { getItem: () => null, setItem: () => {}, removeItem: () => {} };
  const useStore = createStremioAddonStore({
    client: createAddonClient({ fetch: fetchFrom(fake).fetch }), storage, defaults: () => [fake.manifestUrl('meta')],
  });
  const onClose = vi.fn();
  const openConfigure = vi.fn();
  const view = render(<AddonManager useStore={useStore} onClose={onClose} openConfigure={openConfigure} {...props} />);
  return { fake, useStore, onClose, openConfigure, view };
}

const rows = () => screen.queryAllByRole('listitem');
const install = async (url) => {
  fireEvent.change(screen.getByRole('textbox', { name: 'Addon manifest URL' }), { target: { value: url } });
  await act(async () => fireEvent.submit(screen.getByRole('textbox', { name: 'Addon manifest URL' }).closest('form')));
};

describe('addon manager', () => {
  it('installs by address, shows why an install failed, and offers no uninstall for the default', async () => {
    const { fake, useStore, openConfigure } = setUp();
    await act(async () => useStore.getState().initializeDefaults());
    expect(screen.getByRole('heading').textContent).toBe('Addon Manager (1)');
    expect(within(rows()[0]).getByText('default')).toBeTruthy();
    expect(within(rows()[0]).queryByRole('button', { name: 'Uninstall' })).toBeNull();

    await install(fake.manifestUrl('configured'));
    expect(screen.getByRole('heading').textContent).toBe('Addon Manager (2)');
    expect(screen.getByRole('textbox', { name: 'Addon manifest URL' }).value).toBe('');
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Configure Configured Streams' }));
    expect(openConfigure).toHaveBeenCalledWith('http://addons.test/configured?token=k123');

    await install('http://addons.test/meta/');
    expect(screen.getByRole('alert').textContent).toBe('Addon "Fake Meta" is already installed.');
    await install('http://addons.test/nothing-here/manifest.json');
    expect(screen.getByRole('alert').textContent).toBe('HTTP 404 for http://addons.test/nothing-here/manifest.json');
  });

  it('orders, toggles and removes, and offers a position sync only while the account keeps the list', async () => {
    const { fake, useStore, view, onClose } = setUp({ accountSyncActive: false });
    for (const name of ['meta', 'fast', 'slow']) await act(async () => useStore.getState().addAddon(fake.manifestUrl(name)));
    const arrows = (index) => within(rows()[index]).getAllByRole('button', { name: /^Move/ });
    expect(arrows(0).map((button) => button.disabled)).toEqual([true, false]);
    expect(arrows(2).map((button) => button.disabled)).toEqual([false, true]);
    fireEvent.click(arrows(2)[0]);
    expect(rows().map((row) => row.querySelector('.addon-manager-name').textContent)).toEqual(['Fake Meta', 'Slow Streams', 'Fast Streams']);
    expect(screen.queryByRole('button', { name: 'Sync Addon Positions' })).toBeNull();

    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Disable' }));
    expect(within(rows()[1]).getByRole('button', { name: 'Enable' })).toBeTruthy();
    fireEvent.click(within(rows()[2]).getByRole('button', { name: 'Uninstall' }));
    expect(rows()).toHaveLength(2);

    const pushAddons = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(true);
    useStore.getState().setAccountLink({ isActive: () => true, pushAddons });
    view.rerender(<AddonManager useStore={useStore} onClose={onClose} accountSyncActive />);
    fireEvent.click(arrows(1)[0]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sync Addon Positions' })));
    expect(screen.getByRole('alert').textContent).toBe('Failed to sync addon positions.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sync Addon Positions' })));
    expect(screen.queryByRole('button', { name: 'Sync Addon Positions' })).toBeNull();

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('addon configure pages', () => {
  it('open web addresses in the desktop browser, else in a window of their own, and nothing else', async () => {
    const run = vi.fn(async () => null);
    const openWindow = vi.fn();
    expect(await openAddonConfigure('https://a.test/x/manifest.json?k=1', { run, openWindow })).toBe(true);
    expect(run).toHaveBeenCalledWith('open_external_url', { url: 'https://a.test/x/configure?k=1' });
    run.mockRejectedValueOnce('no browser');
    await openAddonConfigure('http://a.test/y', { run, openWindow });
    expect(openWindow).toHaveBeenCalledWith('http://a.test/y/configure');
    expect(await openAddonConfigure('javascript:alert(1)//', { run, openWindow })).toBe(false);
    expect(await openAddonConfigure('file:///home/user/addon', { run, openWindow })).toBe(false);
    expect(run).toHaveBeenCalledTimes(2);
  });
});
