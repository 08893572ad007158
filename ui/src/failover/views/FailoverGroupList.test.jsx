import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import {
  createFailoverGroup, deleteAllFailoverGroups, getFailoverGroupMembers, listFailoverGroups, removeChannelFromFailoverGroup,
} from './operations.js';
import { SORT_STORAGE_KEY } from './sortPreference.js';
import FailoverGroupList from './FailoverGroupList.jsx';

vi.mock('./operations.js', () => ({
  createFailoverGroup: vi.fn(async () => 'new'),
  deleteAllFailoverGroups: vi.fn(async () => 3),
  deleteFailoverGroup: vi.fn(async () => {}),
  getFailoverGroupMembers: vi.fn(async () => []),
  listFailoverGroups: vi.fn(),
  removeChannelFromFailoverGroup: vi.fn(async () => {}),
  renameFailoverGroup: vi.fn(async () => {}),
  reorderFailoverGroup: vi.fn(async () => {}),
  SmartGroupingWizard: ({ onSaved }) => <div role="dialog" aria-label="wizard"><button type="button" onClick={onSaved}>save</button></div>,
}));
vi.mock('./FailoverGroupManager.jsx', () => ({ default: ({ groupName }) => <div role="dialog" aria-label={`manager ${groupName}`} /> }));

const GROUPS = [
  { group_id: 'g1', name: 'News 10', created_at: 100, memberCount: 2 },
  { group_id: 'g2', name: 'news 9', created_at: 300, memberCount: 1 },
  { group_id: 'g3', name: 'Arena', created_at: 200, memberCount: 4 },
];
const flush = () => act(async () => { for (let i = 0; i < 20; i += 1) await Promise.resolve(); });
const shownNames = () => [...document.querySelectorAll('.fo-group-name')].map((node) => node.textContent);
const storageWith = (text) => {
  const items = new Map(text === undefined ? [] : [[SORT_STORAGE_KEY, text]]);
  return { getItem: (key) => items.get(key) ?? null, setItem: vi.fn((key, value) => items.set(key, value)) };
};

async function renderList(storage = storageWith()) {
  const onClose = vi.fn();
  render(<FailoverGroupList onClose={onClose} storage={storage} />);
  await flush();
  return { onClose, storage };
}

beforeEach(() => {
  vi.clearAllMocks();
  listFailoverGroups.mockResolvedValue(GROUPS);
  getFailoverGroupMembers.mockResolvedValue([]);
});

describe('the failover group list', () => {
  it('counts groups and streams, and says so when there is none', async () => {
    await renderList();
    expect(screen.getByText('3 groups • 7 streams')).toBeTruthy();
    listFailoverGroups.mockResolvedValue([]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, Delete' }));
    await flush();
    expect(screen.getByText('No failover groups yet. Create one to get started.')).toBeTruthy();
  });

  it('sorts by the chips, flips the active one and keeps the choice', async () => {
    const { storage } = await renderList();
    expect(shownNames()).toEqual(['Arena', 'news 9', 'News 10']);
    const chips = within(screen.getByRole('group', { name: 'Sort by' }));
    fireEvent.click(chips.getByRole('button', { name: /Most Channels/ }));
    expect(shownNames()).toEqual(['Arena', 'News 10', 'news 9']);
    fireEvent.click(chips.getByRole('button', { name: /Date Created/ }));
    expect(shownNames()).toEqual(['news 9', 'Arena', 'News 10']);
    fireEvent.click(chips.getByRole('button', { name: /Date Created/ }));
    expect(shownNames()).toEqual(['News 10', 'Arena', 'news 9']);
    expect(JSON.parse(storage.setItem.mock.calls.at(-1)[1])).toEqual({ mode: 'created', dir: 'asc' });
  });

  it.each([
    ['a stored sort', '{"mode":"channels","dir":"asc"}', ['news 9', 'News 10', 'Arena']],
    ['an unknown stored mode', '{"mode":"size","dir":"desc"}', ['Arena', 'news 9', 'News 10']],
  ])('opens with %s', async (_, stored, names) => {
    await renderList(storageWith(stored));
    expect(shownNames()).toEqual(names);
  });

  it('finds a group by a member name only once that group was expanded', async () => {
    getFailoverGroupMembers.mockImplementation(async (id) => (id === 'g3' ? [{ stream_id: 'x', name: 'Sky Arena HD', priority: 0 }] : []));
    await renderList();
    const search = screen.getByRole('searchbox');
    fireEvent.change(search, { target: { value: 'sky' } });
    expect(shownNames()).toEqual([]);
    fireEvent.change(search, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Arena', expanded: false }));
    await flush();
    expect(getFailoverGroupMembers).toHaveBeenCalledWith('g3');
    fireEvent.change(search, { target: { value: 'SKY' } });
    expect(shownNames()).toEqual(['Arena']);
  });

  it('removes an expanded member and reloads; a group without members says how to add some', async () => {
    getFailoverGroupMembers.mockResolvedValueOnce([{ stream_id: 'x', name: 'Sky Arena', priority: 0 }]);
    await renderList();
    fireEvent.click(screen.getByRole('button', { name: 'Arena', expanded: false }));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Remove from group' }));
    await flush();
    expect(removeChannelFromFailoverGroup).toHaveBeenCalledWith('x');
    expect(listFailoverGroups).toHaveBeenCalledTimes(2);
    expect(screen.getByText('No channels in this group yet. Click "Manage Channels" to add streams.')).toBeTruthy();
  });

  it('creates a group with the trimmed name on Enter', async () => {
    await renderList();
    fireEvent.click(screen.getByRole('button', { name: 'Create New Group' }));
    const input = screen.getByPlaceholderText('Group name…');
    fireEvent.change(input, { target: { value: '  Movies  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await flush();
    expect(createFailoverGroup).toHaveBeenCalledExactlyOnceWith('Movies');
  });

  it('asks before deleting every group, with the number of assignments', async () => {
    await renderList();
    fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    const ask = screen.getByRole('alertdialog', { name: 'Delete All Failover Groups' });
    expect(ask.textContent).toContain('(7 channel assignments in total)');
    fireEvent.click(within(ask).getByRole('button', { name: 'Cancel' }));
    expect(deleteAllFailoverGroups).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, Delete' }));
    expect(screen.getByRole('button', { name: 'Deleting…' }).disabled).toBe(true);
    await flush();
    expect(deleteAllFailoverGroups).toHaveBeenCalledTimes(1);
  });

  it('closes the innermost open step with Escape before the dialog', async () => {
    const { onClose } = await renderList();
    fireEvent.click(screen.getByRole('button', { name: 'Create New Group' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete group' })[0]);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Group name…')).toBeNull();
    expect(screen.getByRole('button', { name: 'Yes, Delete' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('button', { name: 'Yes, Delete' })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('opens the channel manager of a group, and the wizard, whose saves reload the list', async () => {
    await renderList();
    fireEvent.click(screen.getAllByRole('button', { name: 'Manage Channels' })[0]);
    expect(screen.getByRole('dialog', { name: 'manager Arena' })).toBeTruthy();
    cleanup();
    await renderList();
    fireEvent.click(screen.getByRole('button', { name: 'Smart Auto-Group' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'wizard' })).getByRole('button', { name: 'save' }));
    await flush();
    expect(listFailoverGroups).toHaveBeenCalledTimes(3);
  });
});
