// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildRemoteCategoryTree, guideChannel, multiviewInfo, nowPlayingInfo, programTiming } from './records.js';

const at = (time) => Date.parse(`2026-03-02T${time}:00Z`);

describe('programme timing', () => {
  it.each([
    ['20:00', '22:00', '20:30', 'remaining', 25, '1h 30m remaining'],
    ['20:00', '22:00', '20:30', 'left', 25, '1h 30m left'],
    ['20:00', '22:00', '21:00', 'remaining', 50, '60m remaining'],
    ['20:00', '22:00', '20:59', 'remaining', 49, '1h 1m remaining'],
    ['20:00', '22:00', '23:00', 'remaining', 100, '0m remaining'],
    ['20:00', '22:00', '19:00', 'remaining', 0, '3h 0m remaining'],
    ['20:00', '20:00', '20:00', 'remaining', 0, ''],
  ])('%s-%s at %s (%s)', (start, end, now, ending, progress, text) => {
    expect(programTiming(`2026-03-02T${start}:00Z`, `2026-03-02T${end}:00Z`, at(now), ending))
      .toEqual({ progress_percent: progress, time_remaining: text });
  });

  it('names a channel by its alias and leaves a missing icon and programme empty', () => {
    const channel = { stream_id: 's', name: 'Raw', alias: 'Nice', channel_num: 4 };
    expect(nowPlayingInfo(channel, null, 0)).toEqual({ stream_id: 's', name: 'Nice', logo: '', channel_num: 4, current_program: null });
    expect(nowPlayingInfo(null, null, 0)).toBeNull();
    expect(guideChannel({ stream_id: 's', name: 'Raw' }, null, null, 0)).toMatchObject({ name: 'Raw', current_program: null, next_program: null });
  });

  it('numbers multiview slots in their order', () => {
    expect(multiviewInfo('sbs', [{ id: 3, channelName: 'A', channelUrl: 'u', active: true }, { id: 2 }], 'other')).toEqual({
      layout: 'sbs',
      engine: 'hls',
      slots: [
        { index: 0, slot_id: 3, channel_name: 'A', channel_url: 'u', is_active: true },
        { index: 1, slot_id: 2, channel_name: null, channel_url: null, is_active: false },
      ],
    });
  });
});

const category = (id, source, extra = {}) => ({ category_id: id, source_id: source, category_name: id, channel_count: 1, ...extra });
const groupIds = (tree) => tree.source_groups.map((group) => group.source_id);
const names = (nodes) => nodes.map((node) => node.name);

describe('the category tree', () => {
  it('keeps the sidebar order, then the rest by name, and drops a source whose categories are all disabled', () => {
    const tree = buildRemoteCategoryTree({
      sources: [{ id: 's3', name: 'C' }, { id: 's1', name: 'A' }, { id: 's2', name: 'B' }, { id: 's4', name: 'D' }],
      categories: [
        category('a', 's1'), category('b', 's2'), category('c', 's3'),
        category('d', 's4', { enabled: 0 }), category('__favorites__', '__virtual__'),
      ],
      sidebarOrder: ['s2', 's1'],
    });
    expect(groupIds(tree)).toEqual(['s2', 's1', 's3']);
    expect(tree.virtuals.map((entry) => entry.id)).toEqual(['__favorites__', '__recent__']);
  });

  it('puts pinned nodes first, sorts by name when alphabetical, and fills folders and links', () => {
    const tree = buildRemoteCategoryTree({
      sources: [{ id: 's1', name: 'Provider' }],
      categories: [
        category('z', 's1', { display_order: 1 }), category('m', 's1', { display_order: 2, alias: 'Alpha' }),
        category('k', 's1', { folder_id: 'f', channel_count: 4 }), category('orphan', ''),
      ],
      folders: [{ folder_id: 'f', playlist_id: 's1', name: 'Kids' }, { folder_id: 'e', playlist_id: 's1', name: 'Empty' }],
      playlists: [{ playlist_id: 'pl', name: 'Mine' }],
      links: [{ id: 7, playlist_id: 'pl', category_id: 'z', custom_name: 'Zed' }, { id: 8, playlist_id: 's1', category_id: 'k' }],
      sortOrder: 'alphabetical',
      pinnedCategories: new Set(['s1:z']),
    });
    const [provider, other, mine] = tree.source_groups;
    // The link that a source itself holds sits beside its categories.
    expect(names(provider.categories)).toEqual(['z', 'Alpha', 'k']);
    expect(provider.categories[2].id).toBe('__plcat_8');
    expect(provider.folders).toEqual([{
      folder_id: 'f', name: 'Kids', count: 4, categories: [{ id: 'k', name: 'k', count: 4 }],
    }]);
    expect(provider.count).toBe(10);
    expect(other).toMatchObject({ source_id: 'default', source_name: 'default' });
    expect(mine).toMatchObject({ source_id: 'playlist:pl', source_name: '📋 Mine', type: 'playlist', count: 1 });
    expect(mine.categories).toEqual([{ id: '__plcat_7', name: 'Zed', count: 1 }]);
  });
});
