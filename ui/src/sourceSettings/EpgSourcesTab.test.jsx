import { beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { useToastStore } from '../uiState/toasts.js';
import EpgSourcesTab from './EpgSourcesTab.jsx';
import { createEpgLinkActions } from './epgLinks.js';

const SOURCES = [
  { id: 's1', name: 'Provider', type: 'xtream', display_order: 0 },
  { id: 's2', name: 'Playlist', type: 'm3u', display_order: 1 },
];
const LINKS = [
  { id: 'A', name: 'Alpha', url: 'http://a.test/guide.xml', sourceIds: ['s1'], display_order: 0 },
  { id: 'B', name: 'Beta', url: 'http://b.test/guide.xml', sourceIds: ['s1', 's2'], display_order: 1 },
  { id: 'C', name: 'Gamma', url: 'http://c.test/guide.xml', sourceIds: ['s2'], display_order: 2 },
];

const stored = () => useSettingsStore.getState().globalEpgLinks;
const cardNames = () => [...document.querySelectorAll('.epg-link-item .source-name')].map((node) => node.textContent);
const card = (name) => screen.getByText(name, { selector: '.source-name' }).closest('li');
const toasts = () => useToastStore.getState().toasts.map((toast) => toast.message);

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
  return { promise, resolve, reject };
}

function renderTab(overrides = {}) {
  const actions = createEpgLinkActions({ newId: () => 'N', releasePins: async () => 0, cleanupCache: async () => {}, ...overrides });
  render(<EpgSourcesTab actions={actions} />);
}

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: SOURCES }), updateSettings: async () => ({ success: true }) };
  useSettingsStore.setState({ globalEpgLinks: LINKS });
  useToastStore.setState({ toasts: [] });
});

describe('the EPG Sources tab', () => {
  it('moves the last link above the one before it and numbers every link anew', async () => {
    renderTab();
    expect(cardNames()).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(within(card('Alpha')).getByRole('button', { name: 'Higher priority' }).disabled).toBe(true);
    fireEvent.click(within(card('Gamma')).getByRole('button', { name: 'Higher priority' }));
    await waitFor(() => expect(cardNames()).toEqual(['Alpha', 'Gamma', 'Beta']));
    expect(stored().map((link) => [link.id, link.display_order])).toEqual([['A', 0], ['C', 1], ['B', 2]]);
    expect(within(card('Beta')).getByRole('button', { name: 'Lower priority' }).disabled).toBe(true);
  });

  it('syncs all links one after another; a failure is told without the credentials and the rest still run', async () => {
    const runs = { A: deferred(), B: deferred(), C: deferred() };
    const started = [];
    renderTab({ syncLink: (link) => { started.push(link.id); return runs[link.id].promise; } });
    fireEvent.click(screen.getByRole('button', { name: 'Sync All' }));
    await waitFor(() => expect(started).toEqual(['A']));
    expect(within(card('Alpha')).getByRole('button', { name: 'Syncing…' })).toBeTruthy();
    expect(within(card('Gamma')).getByRole('button', { name: 'Sync' }).disabled).toBe(true);
    await act(async () => runs.A.resolve(10));
    await waitFor(() => expect(started).toEqual(['A', 'B']));
    await act(async () => runs.B.reject(new Error('Stream parse failed for http://b.test/xmltv.php?username=anna&password=secret')));
    await waitFor(() => expect(started).toEqual(['A', 'B', 'C']));
    await act(async () => runs.C.resolve(0));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Sync All' }).disabled).toBe(false));
    expect(toasts()).toEqual(['EPG sync failed: Beta - Stream parse failed for http://b.test/xmltv.php?username=***&password=***']);
  });

  it('adds a link from the dialog once it is complete', async () => {
    renderTab();
    fireEvent.click(screen.getByRole('button', { name: '+ Add EPG' }));
    const dialog = screen.getByRole('dialog', { name: 'Add Global EPG' });
    fireEvent.change(within(dialog).getByLabelText('Name'), { target: { value: 'Shared' } });
    fireEvent.change(within(dialog).getByLabelText('EPG URL'), { target: { value: 'http://g.test/all.xml' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByRole('alert').textContent).toBe('Select at least one source');
    await within(dialog).findByText('Playlist');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Select All' }));
    fireEvent.click(within(dialog).getByLabelText('Cache entire Epg locally (enables manual search/matching in Epg editor)'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(stored().at(-1)).toEqual({ id: 'N', name: 'Shared', url: 'http://g.test/all.xml', sourceIds: ['s1', 's2'], saveEntireEpg: true });
    expect(cardNames()).toEqual(['Alpha', 'Beta', 'Gamma', 'Shared']);
  });

  it('deletes a link after the question and tells how many locks it released', async () => {
    const cleaned = [];
    renderTab({ cleanupCache: async (id) => cleaned.push(id), releasePins: async (feed) => (feed === 'global_epg_B' ? 3 : 0) });
    fireEvent.click(within(card('Beta')).getByRole('button', { name: 'Delete' }));
    expect(screen.getByText('This will stop this EPG from being applied to linked sources on next sync.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Yes, Delete' }));
    await waitFor(() => expect(cardNames()).toEqual(['Alpha', 'Gamma']));
    await waitFor(() => expect(toasts()).toEqual(['Released 3 channel locks — they will follow the normal EPG order again.']));
    expect(cleaned).toEqual(['B']);
  });

  it('says so when there are no links', () => {
    useSettingsStore.setState({ globalEpgLinks: [] });
    renderTab();
    expect(screen.getByText('No global EPG links configured')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sync All' }).disabled).toBe(true);
  });
});
