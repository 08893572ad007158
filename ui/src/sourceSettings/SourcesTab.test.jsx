import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';

// The tab over the real source store, a fake shell and its vault.
async function renderTab(shellOptions, change = () => {}) {
  const { shell, modules: [{ storage }, { default: SourcesTab }, { useToastStore }] } = await freshModules(
    { files: { [FILE]: { sources: [] } }, ...shellOptions },
    '../platform/storage.js', '../sourceSettings/SourcesTab.jsx', '../uiState/toasts.js',
  );
  await import('../i18n/index.js');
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

  const LAN = 'LAN sources are disabled. Enable "Allow LAN Sources" in Security settings first.';
  it.each([
    ['a local playlist URL: at the URL field', 'Home', 'http://nas.lan/list.m3u', '', LAN, 'Playlist URL'],
    ['a local backup URL: at the URL field, naming it without its secrets', 'Home', 'http://tv.example.com/list.m3u',
      'http://192.168.1.10/get.php?username=anna&password=pw', `${LAN} (http://192.168.1.10/get.php?username=***&password=***)`, 'Playlist URL'],
    ['no name: above the form', '', 'http://nas.lan/list.m3u', '', 'Name is required', null],
  ])('shows the first form problem in view, %s, and saves nothing', async (_name, name, url, backup, text, field) => {
    // jsdom scrolls nothing; the call is what brings the answer into view.
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const { shell } = await renderTab({});
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: name } });
    fireEvent.change(screen.getByLabelText('Playlist URL'), { target: { value: url } });
    if (backup) {
      fireEvent.change(screen.getByRole('textbox', { name: 'Backup URLs' }), { target: { value: backup } });
      fireEvent.click(screen.getByRole('button', { name: 'Add URLs' }));
    }
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const alert = await screen.findByRole('alert', {}, { timeout: 10_000 });
    expect(alert.textContent).toBe(text);
    const at = alert.closest('.source-field');
    expect(at ? within(at).getByRole('textbox').id : null).toBe(field && screen.getByLabelText(field).id);
    // Brought into view by an effect, which may run after the alert is in the document.
    await waitFor(() => expect(scrolled.mock.contexts).toContain(alert));
    expect(shell.disk(FILE).sources).toEqual([]);
    delete Element.prototype.scrollIntoView;
  });

  it('saves a guide URL typed but not added, and keeps it through a failed save', async () => {
    const { shell } = await renderTab({});
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(screen.getByLabelText('Playlist URL'), { target: { value: 'http://tv.example.com/list.m3u' } });
    fireEvent.change(document.querySelector('#source-additional-epg-new'), { target: { value: ' http://guide.example.com/epg.xml ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert', {}, { timeout: 10_000 })).textContent).toBe('Name is required');
    expect(screen.getByText('http://guide.example.com/epg.xml')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Home' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Home', {}, { timeout: 10_000 });
    expect(shell.disk(FILE).sources.map((source) => source.additional_epg_urls)).toEqual([['http://guide.example.com/epg.xml']]);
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
