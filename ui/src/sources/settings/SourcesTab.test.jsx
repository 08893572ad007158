import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { freshModules } from '../../test/freshModules.js';

const FILE = '.settings.dat';

// The tab over the real source store, a fake shell and its vault.
async function renderTab(shellOptions, change = () => {}) {
  const { shell, modules: [{ storage }, { default: SourcesTab }, { useToastStore }] } = await freshModules(
    { files: { [FILE]: { sources: [] } }, ...shellOptions },
    '../platform/storage.js', '../sources/settings/SourcesTab.jsx', '../epg/toasts.js',
  );
  await import('../../i18n/index.js');
  change(shell);
  window.storage = storage;
  render(<SourcesTab />);
  return { shell, useToastStore };
}

function addXtream() {
  fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
  fireEvent.click(screen.getByRole('button', { name: 'Xtream Codes' }));
  fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Provider' } });
  fireEvent.change(screen.getByLabelText('Host URL'), { target: { value: 'http://tv.example.com' } });
  fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'anna' } });
  fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'hunter2' } });
  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
}

describe('the sources tab', { timeout: 60_000 }, () => {
  it('keeps the password out of the store file while the vault works', async () => {
    const { shell } = await renderTab({});
    addXtream();
    await screen.findByText('Provider', {}, { timeout: 10_000 });
    expect(JSON.stringify(shell.disk(FILE))).not.toContain('hunter2');
    expect(screen.queryByText('Warning: Password will be stored without encryption')).toBeNull();
  });

  it('warns, under every credential field, once the vault refused the passwords', async () => {
    const { shell, useToastStore } = await renderTab({}, (fake) => {
      fake.commands['plugin:credentials|set'] = () => { throw 'The vault is locked'; };
    });
    addXtream();
    await screen.findByText('Provider', {}, { timeout: 10_000 });
    expect(shell.disk(FILE).sources[0].password).toBe('hunter2');
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toContain('Warning: Password will be stored without encryption');

    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(screen.getByLabelText('Backup username'), { target: { value: 'backup' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Add' })[0]);
    const warnings = () => within(screen.getByRole('form')).queryAllByText('Warning: Password will be stored without encryption');
    expect(warnings()).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'M3U Playlist' }));
    expect(warnings()).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: /Xtream Catchup/ }));
    expect(warnings()).toHaveLength(1);
  });

  it('shows the first form problem above the form and saves nothing', async () => {
    const { shell } = await renderTab({});
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Home' } });
    fireEvent.change(screen.getByLabelText('Playlist URL'), { target: { value: 'http://nas.lan/list.m3u' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert', {}, { timeout: 10_000 })).textContent).toBe('LAN sources are disabled. Enable "Allow LAN Sources" in Security settings first.');
    expect(shell.disk(FILE).sources).toEqual([]);
  });

  it('splits a pasted account link into host, user name and password', async () => {
    await renderTab({});
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.click(screen.getByRole('button', { name: 'Xtream Codes' }));
    fireEvent.paste(screen.getByLabelText('Host URL'), {
      clipboardData: { getData: () => 'http://tv.example.com:8080/get.php?username=anna&password=pw&type=m3u' },
    });
    expect(screen.getByLabelText('Host URL').value).toBe('http://tv.example.com:8080/');
    expect(screen.getByLabelText('Username').value).toBe('anna');
    expect(screen.getByLabelText('Password').value).toBe('pw');
  });
});
