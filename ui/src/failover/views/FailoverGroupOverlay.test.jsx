import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { getFailoverGroupMembers, reorderFailoverGroup } from './operations.js';
import { findGroupOf, readChannelRow } from './viewData.js';
import FailoverGroupOverlay from './FailoverGroupOverlay.jsx';

vi.mock('./operations.js', async (importOriginal) => ({
  minimalChannel: (await importOriginal()).minimalChannel,
  getFailoverGroupMembers: vi.fn(),
  reorderFailoverGroup: vi.fn(async () => {}),
}));
vi.mock('./viewData.js', async (importOriginal) => ({
  ...await importOriginal(),
  findGroupOf: vi.fn(),
  readChannelRow: vi.fn(),
}));

const member = (id, priority) => ({ stream_id: id, priority, name: `Channel ${id}`, stream_icon: '', source_id: 's1', category_ids: '[]' });
const flush = () => act(async () => { for (let i = 0; i < 6; i += 1) await Promise.resolve(); });

async function renderOverlay(streamId, props = {}) {
  const onPlay = vi.fn();
  const view = render(<FailoverGroupOverlay channel={{ stream_id: streamId, name: streamId }} onPlay={onPlay} {...props} />);
  await flush();
  return { ...view, onPlay };
}

beforeEach(() => {
  vi.clearAllMocks();
  findGroupOf.mockResolvedValue({ groupId: 'g1', name: 'Sports One' });
  getFailoverGroupMembers.mockResolvedValue([member('a', 0), member('b', 1)]);
  readChannelRow.mockImplementation(async (id) => ({ stream_id: id, name: `Row ${id}`, direct_url: `http://h/${id}` }));
});

describe('the failover overlay', () => {
  it.each([
    ['a group of one member', 'a', [member('a', 0)], { groupId: 'g1', name: 'G' }],
    ['a channel in no group', 'a', [], null],
    ['an on-demand item', 'vod', [member('a', 0), member('b', 1)], { groupId: 'g1', name: 'G' }],
    ['a recording', 'recording_5', [member('a', 0), member('b', 1)], { groupId: 'g1', name: 'G' }],
  ])('shows nothing for %s', async (_, streamId, members, group) => {
    findGroupOf.mockResolvedValue(group);
    getFailoverGroupMembers.mockResolvedValue(members);
    const { container } = await renderOverlay(streamId);
    expect(container.innerHTML).toBe('');
  });

  it('shows a group of two with its count and names the group, or the fallback when its row is gone', async () => {
    const { rerender } = await renderOverlay('a');
    expect(screen.getByRole('button', { name: 'Failover Group: Sports One (2 available)' }).textContent).toContain('2');
    findGroupOf.mockResolvedValue({ groupId: 'g1', name: null });
    rerender(<FailoverGroupOverlay channel={{ stream_id: 'b' }} onPlay={vi.fn()} />);
    await flush();
    expect(screen.getByRole('button', { name: 'Failover Group: Failover Group (2 available)' })).toBeTruthy();
  });

  it('plays a picked backup with the overlay mark and closes; the playing member cannot be picked', async () => {
    const { onPlay } = await renderOverlay('a');
    fireEvent.click(screen.getByRole('button', { name: /Failover Group: Sports One/ }));
    expect(screen.getByText('Primary')).toBeTruthy();
    expect(screen.getByText('Backup 1')).toBeTruthy();
    const playing = screen.getByTitle('Currently playing');
    expect(playing.disabled).toBe(true);
    fireEvent.click(playing);
    await flush();
    expect(onPlay).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTitle('Switch to Channel b'));
    await flush();
    expect(onPlay).toHaveBeenCalledExactlyOnceWith({ stream_id: 'b', name: 'Row b', direct_url: 'http://h/b' }, false, null, true);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('plays a minimal record for a member without a channel row', async () => {
    readChannelRow.mockResolvedValue(null);
    const { onPlay } = await renderOverlay('a');
    fireEvent.click(screen.getByRole('button', { name: /Failover Group/ }));
    fireEvent.click(screen.getByTitle('Switch to Channel b'));
    await flush();
    expect(onPlay.mock.calls[0]).toEqual([{
      stream_id: 'b', name: 'Channel b', source_id: 's1', stream_icon: '', epg_channel_id: '', direct_url: '',
      category_ids: [], stream_type: 'live',
    }, false, null, true]);
  });

  it('closes on Escape and on a press outside, and reloads when the stream changes', async () => {
    const { rerender } = await renderOverlay('a');
    const button = screen.getByRole('button', { name: /Failover Group/ });
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('dialog')).toBeNull();

    getFailoverGroupMembers.mockResolvedValue([member('a', 0), member('b', 1), member('c', 2)]);
    rerender(<FailoverGroupOverlay channel={{ stream_id: 'c' }} onPlay={vi.fn()} />);
    await flush();
    expect(findGroupOf).toHaveBeenLastCalledWith('c');
    expect(screen.getByRole('button', { name: /\(3 available\)/ })).toBeTruthy();
    expect(reorderFailoverGroup).not.toHaveBeenCalled();
  });

  it('offers the group list from the gear only when it is handed an opener', async () => {
    const onOpenGroups = vi.fn();
    await renderOverlay('a', { onOpenGroups, showLabel: true, placement: 'bottom-right' });
    expect(screen.getByText('Backup')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Manage Failover Groups' }));
    expect(onOpenGroups).toHaveBeenCalledTimes(1);
  });

  it('reorders by keyboard drag at once and stores the new order', async () => {
    // jsdom lays nothing out: each row gets a 40 px slot in its list.
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
      const row = this.closest('li');
      const top = row ? [...row.parentElement.children].indexOf(row) * 40 : 0;
      return { x: 0, y: top, left: 0, top, width: 360, height: 40, right: 360, bottom: top + 40 };
    });
    getFailoverGroupMembers.mockResolvedValue([member('a', 0), member('b', 1), member('c', 2)]);
    await renderOverlay('a');
    fireEvent.click(screen.getByRole('button', { name: /Failover Group/ }));
    const first = screen.getByTitle('Currently playing').closest('li');
    first.focus();
    fireEvent.keyDown(first, { key: ' ', code: 'Space' });
    await flush();
    fireEvent.keyDown(first, { key: 'ArrowDown', code: 'ArrowDown' });
    await flush();
    fireEvent.keyDown(first, { key: ' ', code: 'Space' });
    await flush();
    rect.mockRestore();
    expect(reorderFailoverGroup).toHaveBeenCalledExactlyOnceWith('g1', ['b', 'a', 'c']);
    const rows = [...document.querySelectorAll('.fo-row')];
    expect(rows.map((row) => [row.dataset.streamId, row.querySelector('.fo-pill').textContent])).toEqual([
      ['b', 'Primary'], ['a', 'Backup 1'], ['c', 'Backup 2'],
    ]);
  });
});
