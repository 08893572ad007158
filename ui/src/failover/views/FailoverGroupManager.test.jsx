import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import * as operations from './operations.js';
import FailoverGroupManager from './FailoverGroupManager.jsx';

vi.mock('./operations.js', () => ({
  addChannelToFailoverGroup: vi.fn(),
  getFailoverGroupMembers: vi.fn(),
  moveChannelToFailoverGroup: vi.fn(),
  removeChannelFromFailoverGroup: vi.fn(async () => {}),
  renameFailoverGroup: vi.fn(async () => {}),
  reorderFailoverGroup: vi.fn(async () => {}),
  suggestBackupChannels: vi.fn(),
}));
vi.mock('./viewData.js', async (importOriginal) => ({
  ...await importOriginal(),
  readChannelRows: vi.fn(async (ids) => new Map(ids.map((id) => [id, { stream_id: id, alias: `Alias ${id}` }]))),
  readCategoryNames: vi.fn(async () => new Map()),
}));
// The tree offers these channels; its own loading is tested with it.
const PICKABLE = [
  { stream_id: 'c', name: 'Channel C', source_id: 's2' },
  { stream_id: 'a', name: 'Channel A', source_id: 's1' },
];
vi.mock('../../live/index.js', async (importOriginal) => ({
  ...await importOriginal(),
  ChannelPickerTree: ({ isMember, onPick }) => (
    <div>
      {PICKABLE.map((channel) => (
        <button key={channel.stream_id} type="button" onClick={() => onPick(channel)}>
          {`${isMember(channel.stream_id) ? '✓' : '+'} pick ${channel.name}`}
        </button>
      ))}
    </div>
  ),
}));

const {
  addChannelToFailoverGroup, getFailoverGroupMembers, moveChannelToFailoverGroup, removeChannelFromFailoverGroup,
  suggestBackupChannels,
} = operations;
const flush = () => act(async () => { for (let i = 0; i < 12; i += 1) await Promise.resolve(); });
const memberNames = () => [...document.querySelectorAll('.fo-member .fo-name')].map((node) => node.textContent);
const conflictError = (message = 'in use') => Object.assign(new Error(message), {
  code: 'ALREADY_IN_GROUP', existingGroupId: 'g9', existingGroupName: 'Old Group', streamId: 'c',
});

async function renderManager() {
  render(<FailoverGroupManager groupId="g1" groupName="News" onClose={vi.fn()} />);
  await flush();
}

beforeEach(() => {
  vi.clearAllMocks();
  getFailoverGroupMembers.mockResolvedValue([{ stream_id: 'a', priority: 0, name: 'A' }, { stream_id: 'b', priority: 1, name: 'B' }]);
  addChannelToFailoverGroup.mockResolvedValue(undefined);
  moveChannelToFailoverGroup.mockResolvedValue(undefined);
  suggestBackupChannels.mockResolvedValue([]);
});

describe('the group channel manager', () => {
  it('lists the members with their channel rows, adds a picked channel at the end and removes a member', async () => {
    await renderManager();
    expect(memberNames()).toEqual(['Alias a', 'Alias b']);
    expect(screen.getByRole('button', { name: '✓ pick Channel A' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '+ pick Channel C' }));
    await flush();
    expect(addChannelToFailoverGroup).toHaveBeenCalledExactlyOnceWith('g1', 'c');
    expect(memberNames()).toEqual(['Alias a', 'Alias b', 'Channel C']);
    fireEvent.click(screen.getByRole('button', { name: '✓ pick Channel A' }));
    await flush();
    expect(removeChannelFromFailoverGroup).toHaveBeenCalledExactlyOnceWith('a');
    expect(memberNames()).toEqual(['Alias b', 'Channel C']);
  });

  it('moves a channel that is in another group here from the conflict banner', async () => {
    addChannelToFailoverGroup.mockRejectedValue(conflictError());
    await renderManager();
    fireEvent.click(screen.getByRole('button', { name: '+ pick Channel C' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('Channel "Channel C" is already in failover group "Old Group".');
    expect(memberNames()).toEqual(['Alias a', 'Alias b']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove from "Old Group" & Add Here' }));
    await flush();
    expect(moveChannelToFailoverGroup).toHaveBeenCalledExactlyOnceWith('g1', 'c');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(memberNames()).toEqual(['Alias a', 'Alias b', 'Channel C']);
  });

  it.each([
    ['its message', new Error('database is locked'), 'database is locked'],
    ['the fallback without one', new Error(''), 'Failed to move channel to this group.'],
  ])('shows a failed move with %s and keeps the list', async (_, error, shown) => {
    addChannelToFailoverGroup.mockRejectedValue(conflictError());
    moveChannelToFailoverGroup.mockRejectedValue(error);
    await renderManager();
    fireEvent.click(screen.getByRole('button', { name: '+ pick Channel C' }));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: /& Add Here/ }));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain(shown);
    expect(memberNames()).toEqual(['Alias a', 'Alias b']);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ignores a failed add that is no conflict', async () => {
    addChannelToFailoverGroup.mockRejectedValue(new Error('disk full'));
    await renderManager();
    fireEvent.click(screen.getByRole('button', { name: '+ pick Channel C' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(memberNames()).toEqual(['Alias a', 'Alias b']);
  });

  it('suggests backups for the primary without the members, and adds one', async () => {
    let answer;
    suggestBackupChannels.mockImplementation(() => new Promise((resolve) => { answer = resolve; }));
    await renderManager();
    expect(suggestBackupChannels).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'a' }));
    expect(screen.getByText('Checking...')).toBeTruthy();
    await act(async () => answer([
      { channel: { stream_id: 'b', name: 'B' }, score: 0.9, reason: 'same name' },
      { channel: { stream_id: 'd', name: 'D', source_id: 's7' }, score: 0.854, reason: 'same callsign' },
    ]));
    await flush();
    expect(screen.queryByText('Checking...')).toBeNull();
    const shown = [...document.querySelectorAll('.fo-suggestion')];
    expect(shown.map((node) => node.dataset.streamId)).toEqual(['d']);
    expect(shown[0].textContent).toContain('s7 • same callsign');
    expect(shown[0].textContent).toContain('85%');
    suggestBackupChannels.mockResolvedValue([]);
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    await flush();
    expect(addChannelToFailoverGroup).toHaveBeenCalledWith('g1', 'd');
    expect(memberNames()).toEqual(['Alias a', 'Alias b', 'D']);
  });
});
