import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import '../../../i18n/index.js';
import { openLibrary } from '../../../test/libraryHarness.js';
import { MemoryStorage } from '../../../test/memoryStorage.js';
import { createLeagueAutoLinkConfigStore } from '../../links/autoLinkConfig.js';
import { createSportsSettingsStore } from '../../settings/index.js';
import { createSportsSearchConfigStore } from '../../streams/searchConfig.js';
import AutoLinkSettingsDialog from './AutoLinkSettingsDialog.jsx';
import StreamSearchSettingsDialog from './StreamSearchSettingsDialog.jsx';
import CategoryBrowser from './CategoryBrowser.jsx';

const CATEGORIES = [
  { id: 'c1', name: 'US Sports', source_id: 's1', source_name: 'Home TV', channel_count: 12 },
  { id: 'c2', name: 'Movies', source_id: 's1', source_name: 'Home TV', channel_count: 0 },
  { id: 'c3', name: 'ESPN Extra', source_id: 's2', source_name: 'Away TV', channel_count: 3 },
  { id: 'c4', name: 'Kids', source_id: 's2', source_name: 'Away TV', channel_count: 5 },
];

function Browser({ initial = [], sourceIds = [] }) {
  const [selected, setSelected] = useState(initial);
  return (
    <>
      <CategoryBrowser categories={CATEGORIES} sourceIds={sourceIds} selected={selected} onChange={setSelected} />
      <output data-testid="picked">{[...selected].sort().join(',')}</output>
    </>
  );
}
const picked = () => screen.getByTestId('picked').textContent;

describe('CategoryBrowser', () => {
  it.each([
    ['"Sports Only" takes the names that look like sport', [], 'Sports Only', 'c1,c3'],
    ['"All Categories" clears the choice', ['c2'], 'All Categories', ''],
    ['"Clear" clears it too', ['c2', 'c4'], 'Clear (2)', ''],
  ])('%s', (_, initial, button, expected) => {
    render(<Browser initial={initial} />);
    fireEvent.click(screen.getByRole('button', { name: new RegExp(button.replace(/[()]/g, '\\$&')) }));
    expect(picked()).toBe(expected);
  });

  it('a search offers to select and deselect what it shows, over names and source names', () => {
    render(<Browser initial={['c2']} />);
    fireEvent.change(screen.getByPlaceholderText('Search categories...'), { target: { value: 'away' } });
    fireEvent.click(screen.getByRole('button', { name: /Select Matching \(2\)/ }));
    expect(picked()).toBe('c2,c3,c4');
    fireEvent.click(screen.getByRole('button', { name: /Deselect Matching/ }));
    expect(picked()).toBe('c2');
    fireEvent.change(screen.getByPlaceholderText('Search categories...'), { target: { value: 'zzz' } });
    expect(screen.getByText('No enabled categories found matching "zzz"')).toBeTruthy();
  });

  it('a group box is half checked with some of it chosen and takes the whole group', () => {
    render(<Browser initial={['c3']} />);
    const away = screen.getByRole('checkbox', { name: 'Away TV' });
    expect([away.checked, away.indeterminate]).toEqual([false, true]);
    expect(screen.getByText('1 / 2 selected')).toBeTruthy();
    fireEvent.click(away);
    expect(picked()).toBe('c3,c4');
    expect(screen.getByRole('checkbox', { name: 'Away TV' }).checked).toBe(true);
  });

  it('hides the categories of sources not chosen', () => {
    render(<Browser sourceIds={['s2']} />);
    expect(screen.queryByText('Home TV')).toBeNull();
    expect(screen.getByText('Searching all enabled categories (2 total)')).toBeTruthy();
  });
});

describe('AutoLinkSettingsDialog', () => {
  it('loads the stored rules, saves the form and hands it to the run', async () => {
    const { db } = await openLibrary();
    const configStore = createLeagueAutoLinkConfigStore({ db, storage: new MemoryStorage() });
    await configStore.getState().ensureLoaded();
    await configStore.getState().setConfig('nfl', { minConfidence: 0.8 });
    const onSaveAndRun = vi.fn();
    const onClose = vi.fn();
    render(
      <AutoLinkSettingsDialog
        league={{ key: 'nfl', name: 'NFL' }} open onClose={onClose} onSaveAndRun={onSaveAndRun}
        sources={[{ id: 's1', name: 'Home TV' }]} categories={CATEGORIES} configStore={configStore}
      />,
    );
    expect(screen.getByText('Auto-Link Settings: NFL')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('combobox', { name: /Min Confidence/ }).value).toBe('0.8'));
    fireEvent.click(screen.getByRole('radio', { name: /Team Nickname Only/ }));
    fireEvent.change(screen.getByRole('combobox', { name: /Channels per Team/ }), { target: { value: '3' } });
    fireEvent.click(screen.getByRole('tab', { name: /Playlist Sources/ }));
    fireEvent.click(within(document.querySelector('.tc-source-list')).getByRole('checkbox', { name: 'Home TV' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save & Auto-Link Now' }));
    await waitFor(() => expect(onSaveAndRun).toHaveBeenCalled());
    const expected = { matchMode: 'nickname', minConfidence: 0.8, maxCandidatesPerTeam: 3, sourceIds: ['s1'], autoApply: false };
    expect(onSaveAndRun.mock.calls[0][0]).toMatchObject(expected);
    expect(configStore.getState().getConfig('nfl')).toMatchObject(expected);
    expect(onClose).toHaveBeenCalled();
  });
});

describe('StreamSearchSettingsDialog', () => {
  it('opens on the given league, stores its sources and categories, and resets only a custom scope', async () => {
    const { db, file } = await openLibrary();
    file.run("INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES ('c1', 's1', 'US Sports', 1)");
    const searchConfigs = createSportsSearchConfigStore({ db, storage: new MemoryStorage() });
    const sportsSettings = createSportsSettingsStore({ get: async () => undefined, put: async () => {} });
    sportsSettings.setState({ enabledLeagues: ['nba', 'nfl', 'ufc'] });
    const onClose = vi.fn();
    render(
      <StreamSearchSettingsDialog
        open onClose={onClose} initialLeague="nba"
        services={{ searchConfigs, sportsSettings, db, listSources: async () => [{ id: 's1', name: 'Home TV' }] }}
      />,
    );
    expect(screen.getByText(/live streams for NBA\./)).toBeTruthy();
    expect(screen.getAllByRole('button', { name: /^(NBA|NFL|UFC)$/ }).map((node) => node.textContent)).toEqual(['NBA', 'NFL', 'UFC']);
    const reset = screen.getByRole('button', { name: 'Reset to Defaults' });
    expect(reset.disabled).toBe(true);
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Home TV' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Category Filters' }));
    fireEvent.click(screen.getByRole('button', { name: /Sports Only/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(searchConfigs.getState().getConfig('nba')).toEqual({ sourceIds: ['s1'], categoryIds: ['c1'] });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Reset to Defaults' }).disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(searchConfigs.getState().hasCustomConfig('nba')).toBe(false);
  });
});
