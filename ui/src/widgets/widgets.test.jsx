import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import { openLibrary } from '../test/libraryHarness.js';
import { useSportsSettingsStore, useTeamChannelLinksStore } from '../sports/index.js';
import { useToastStore } from '../uiState/toasts.js';
import { CustomGroupPicker } from './CustomGroupPicker.jsx';
import { PlayerWidgetMenu, WidgetsPanel } from './WidgetsPanel.jsx';
import { LinkTeamDialog } from './sports/LinkTeamDialog.jsx';

const holder = vi.hoisted(() => ({ db: null }));
vi.mock('../library/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  db: (await import('../test/libraryDb.js')).dbOf(holder),
}));
vi.mock('../sports/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  loadLeagueTeams: async () => [{ id: '12', name: 'Ridge Bears', shortName: 'RDG' }, { id: '13', name: 'Harbor Gulls', shortName: 'HAR' }],
}));

const NONE = { sportsOverlay: null, sportsLiveSidebar: false, recentLimit: null, favorites: false, whatsNext: false, customGroupIds: [] };

beforeEach(async () => {
  ({ db: holder.db } = await openLibrary());
  await holder.db.execute("INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g2', 'Kids', 1), ('g1', 'News', 0)");
});

describe('the widgets panel and the player menu', () => {
  it('lists the active widgets with their remove buttons and adds what is off', async () => {
    const onChoose = vi.fn();
    const onPickGroup = vi.fn();
    render(<WidgetsPanel choices={{ ...NONE, sportsOverlay: 'autohide', recentLimit: 10, customGroupIds: ['g1'] }} onChoose={onChoose} onPickGroup={onPickGroup} />);
    expect(await screen.findByText('News')).toBeTruthy();
    expect(screen.getByText('Live Sports (Autohide)')).toBeTruthy();
    expect(screen.getAllByRole('button').map((button) => button.getAttribute('aria-label') ?? button.textContent)).toEqual([
      'Stop Live Sports Overlay', 'Stop Recent Channels', 'Stop Custom Group',
      'Live Sports (Persistent)', 'Live Game Sidebar', 'Favorites', 'What’s Next', 'Custom Group…',
    ]);
    fireEvent.click(screen.getByLabelText('Stop Custom Group'));
    fireEvent.click(screen.getByText('Live Sports (Persistent)'));
    fireEvent.click(screen.getByText('Custom Group…'));
    expect(onChoose.mock.calls).toEqual([['customGroupIds', []], ['sportsOverlay', 'persistent']]);
    expect(onPickGroup).toHaveBeenCalledTimes(1);
  });

  it('offers the same in the menu\'s words and closes on a choice', () => {
    const onChoose = vi.fn();
    const onClose = vi.fn();
    render(<PlayerWidgetMenu position={{ x: 10, y: 10 }} choices={{ ...NONE, recentLimit: 10 }} onChoose={onChoose} onPickGroup={() => {}} onClose={onClose} />);
    expect(screen.getByText('Recent Channels (10)')).toBeTruthy();
    expect(screen.getByText('Live Sports (auto-hide)')).toBeTruthy();
    fireEvent.click(screen.getByText('Stop recent channels'));
    expect(onClose).toHaveBeenCalled();
    expect(onChoose).toHaveBeenCalledWith('recentLimit', null);
  });
});

describe('the custom group picker', () => {
  it('lists the groups in their order, marks the active one and adds another', async () => {
    const onAdd = vi.fn();
    const onRemove = vi.fn();
    const onClose = vi.fn();
    render(<CustomGroupPicker activeIds={['g2']} onAdd={onAdd} onRemove={onRemove} onClose={onClose} />);
    const rows = await screen.findAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['NewsAdd', 'KidsActiveRemove']);
    fireEvent.click(screen.getByText('Remove'));
    expect(onRemove).toHaveBeenCalledWith('g2');
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Add'));
    expect(onAdd).toHaveBeenCalledWith('g1');
    expect(onClose).toHaveBeenCalled();
  });

  it('says how to make a group when there is none', async () => {
    await holder.db.execute('DELETE FROM custom_groups');
    render(<CustomGroupPicker activeIds={[]} onAdd={() => {}} onRemove={() => {}} onClose={() => {}} />);
    expect(await screen.findByText('No custom groups yet.')).toBeTruthy();
  });
});

describe('linking the playing channel to a team', () => {
  beforeEach(() => {
    useSportsSettingsStore.setState({ enabledLeagues: ['nba'], loaded: true });
    useTeamChannelLinksStore.setState({ links: [], teamIndex: {}, loaded: false });
    useToastStore.setState({ toasts: [] });
  });

  const linkRows = () => holder.db.query(
    "SELECT stream_id, priority FROM team_channel_links WHERE league_id = 'nba' AND team_id = '12' ORDER BY priority",
  );

  it('moves a channel that is the second link into slot 0, the former primary becoming the first backup', async () => {
    await useTeamChannelLinksStore.getState().linkTeamAtSlot(
      { league_id: 'nba', team_id: '12', stream_id: 'a', channel_name: 'Bears TV', source_id: 'src', auto: 0, confidence: 1 }, 0);
    await useTeamChannelLinksStore.getState().linkTeamAtSlot(
      { league_id: 'nba', team_id: '12', stream_id: 'b', channel_name: 'Bears Two', source_id: 'src', auto: 0, confidence: 1 }, 1);
    const onClose = vi.fn();
    render(<LinkTeamDialog channel={{ stream_id: 'b', name: 'Bears Two', source_id: 'src' }} onClose={onClose} />);
    fireEvent.click(await screen.findByText('Ridge Bears'));
    const slots = screen.getAllByRole('button').filter((button) => button.className === 'link-team__slot');
    expect(slots.map((slot) => [slot.textContent, slot.disabled])).toEqual([
      ['PrimaryBears TV', false], ['Backup 1Bears Two · In this spot', true],
    ]);
    await act(async () => fireEvent.click(slots[0]));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(useTeamChannelLinksStore.getState().teamIndex['nba:12'].map((link) => link.stream_id)).toEqual(['b', 'a']);
    expect((await linkRows()).map((row) => row.stream_id)).toEqual(['b', 'a']);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Linked Ridge Bears to Bears Two']);
  });

  it('offers a free slot after the links for a channel not linked yet', async () => {
    render(<LinkTeamDialog channel={{ stream_id: 'n', name: 'New One', source_id: 'src' }} onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Harbor Gulls'));
    expect(screen.getAllByRole('button').filter((button) => button.className === 'link-team__slot').map((slot) => slot.textContent))
      .toEqual(['Primary+ Add Backup']);
  });
});
