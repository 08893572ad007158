import { describe, expect, it } from 'vitest';
import { classifyCategory, showSourceKey, toolButtons, windowShiftSteps } from './classify.js';

const H = 3_600_000;
const category = { categorySourceId: 's1', channelSourceIds: ['s1'] };

describe('classifyCategory and toolButtons', () => {
  // id, facts, kind, source id, show-source key, buttons
  const cases = [
    [null, {}, 'all', null, null, []],
    ['__favorites__', { channelSourceIds: ['s1', 's2'] }, 'favorites', null, 'showFavPlaylistName', ['epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['__favsrc_s2', {}, 'favoritesOfSource', 's2', null, ['epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['__recent__', {}, 'recent', null, 'showRecentPlaylistName', []],
    ['__plcat_7', { link: { id: 7, playlist_id: 'p1' } }, 'linked', 'p1', 'showCustomPlaylistName',
      ['manage-channels', 'epg-shift', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['__plcat_8', { link: { id: 8, playlist_id: 'playlist:p2' } }, 'linked', 'playlist:p2', 'showCustomPlaylistName',
      ['manage-channels', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['__plcat_9', { link: null }, 'linked', null, 'showCustomPlaylistName', []],
    ['__plindiv_p1', {}, 'playlistView', null, 'showCustomPlaylistName', []],
    ['__allsrc_pl_p1', {}, 'playlistView', null, 'showCustomPlaylistName', []],
    ['playlist:p1', {}, 'playlistView', null, 'showCustomPlaylistName', []],
    ['__allsrc_s1', { channelSourceIds: ['s1', 's2'] }, 'special', null, 'showCategorySourceName', []],
    ['g1', { isCustomGroup: true }, 'customGroup', null, 'showCustomPlaylistName', ['manage-channels', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['c1', category, 'category', 's1', null,
      ['manage-channels', 'refresh-source', 'epg-shift', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['c2', { categorySourceId: 'playlist:p3' }, 'category', 'playlist:p3', 'showCustomPlaylistName',
      ['manage-channels', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['c3', { channelSourceIds: ['s1'] }, 'category', null, null, []],
    ['c4', { categorySourceId: 's1', channelSourceIds: ['s1', 's2', 's2'] }, 'category', 's1', 'showCategorySourceName',
      ['manage-channels', 'refresh-source', 'epg-shift', 'epg-editor', 'playlist-editor', 'failover-group', 'channel-probe']],
  ];
  it.each(cases)('%s', (id, facts, kind, sourceId, key, buttons) => {
    const info = classifyCategory(id, facts);
    expect(info.kind).toBe(kind);
    expect(info.sourceId).toBe(sourceId);
    expect(showSourceKey(info)).toBe(key);
    expect(toolButtons(info, { channelCount: 3 })).toEqual(buttons);
  });

  it('counts the listed sources once each', () => {
    expect(classifyCategory('c4', { categorySourceId: 's1', channelSourceIds: ['s1', 's2', 's2'] }).sourceCount).toBe(2);
  });

  it.each([
    ['a hidden button', { hidden: ['epg-editor', 'refresh-source', 'failover-group', 'channel-probe'], channelCount: 3 },
      ['manage-channels', 'epg-shift', 'playlist-editor']],
    ['no listed channel', { channelCount: 0 }, ['manage-channels', 'refresh-source', 'epg-shift', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['search mode', { mode: 'search', channelCount: 3 },
      ['manage-channels', 'refresh-source', 'epg-shift', 'playlist-editor', 'failover-group', 'channel-probe']],
    ['a narrower set of tools', { channelCount: 3, available: new Set(['failover-group', 'channel-probe']) },
      ['failover-group', 'channel-probe']],
  ])('leaves out buttons for %s', (_, options, buttons) => {
    expect(toolButtons(classifyCategory('c1', category), options)).toEqual(buttons);
  });

  it('offers the watchlist toggle in watchlist mode', () => {
    expect(showSourceKey(classifyCategory('c1', category), 'watchlist')).toBe('showWatchlistPlaylistName');
  });
});

describe('windowShiftSteps', () => {
  const now = 100 * H;
  it.each([
    ['at now, forward', 0, 1, 1],
    ['at now, back', 0, -1, -1],
    ['at +11 h, forward', 11, 1, 1],
    ['at +12 h, forward', 12, 1, 0],
    ['at -12 h, back', -12, -1, 0],
    ['at +12 h, back', 12, -1, -1],
    ['past the limit, further', 14, 1, 0],
    ['past the limit, back', 14, -1, -2],
    ['no delta', 0, 0, 0],
    ['a missing delta', 0, undefined, 0],
  ])('%s', (_, offset, delta, steps) => {
    expect(windowShiftSteps(now + offset * H, now, delta)).toBe(steps);
  });
});
