import { describe, expect, it } from 'vitest';
import { feedLockState, flattenMatchTree, groupMatches, matchFigures } from './matchTree.js';

const labels = {
  source: (id) => ({ s1: 'Home', s2: 'Away' }[id] ?? id ?? '—'),
  feed: (ref) => ({ global_epg_L1: 'Big (Cache)' }[ref] ?? ref),
  noCategory: 'No category',
};
const row = (streamId, sourceId, feedRef, extra = {}) => ({
  streamId, channelName: streamId.toUpperCase(), sourceId, epgChannelId: `${streamId}.tv`, feedRef, matchByAlias: false, ...extra,
});

describe('feedLockState', () => {
  it.each([
    [null, 'none'], ['  ', 'none'], ['s1', 'own'], [' s1 ', 'own'], ['s2', 'elsewhere'], ['global_epg_L1', 'elsewhere'],
  ])('a channel of s1 pinned to %j is %s', (feedRef, state) => {
    expect(feedLockState(row('a', 's1', feedRef))).toBe(state);
  });
});

describe('groupMatches', () => {
  const rows = [
    row('own', 's1', 's1'),
    row('glob', 's1', 'global_epg_L1'),
    row('free', 's1', null),
    row('away', 's2', 's1'),
    row('orphan', null, null),
  ];
  const categories = new Map([['own', ['News', 'Sport']], ['glob', ['News']]]);

  it('counts an own-source pin as locked only, a global one as both, and a two-category channel once', () => {
    const groups = groupMatches({ rows, labels, categories });
    expect(groups.map((group) => [group.label, group.channels.length, group.locked, group.elsewhere])).toEqual([
      ['—', 1, 0, 0], ['Away', 1, 1, 1], ['Home', 3, 2, 1],
    ]);
    const home = groups[2];
    expect(home.releaseIds.sort()).toEqual(['glob', 'own']);
    expect(home.categories.map((node) => [node.label, node.channels.map((entry) => entry.streamId)])).toEqual([
      ['News', ['glob', 'own']], ['No category', ['free']], ['Sport', ['own']],
    ]);
    expect(matchFigures(groups)).toEqual({ total: 5, locked: 3, elsewhere: 2 });
  });

  it.each([
    ['locked', '', ['away', 'glob', 'own']],
    ['elsewhere', '', ['away', 'glob']],
    ['all', 'big (cache)', ['glob']],
    ['all', 'sport', ['own']],
    ['all', 'away', ['away']],
    ['all', 'free.tv', ['free']],
  ])('filter %s with search %j keeps %j', (lockFilter, search, ids) => {
    const groups = groupMatches({ rows, labels, categories, lockFilter, search });
    expect(groups.flatMap((group) => group.channels.map((entry) => entry.streamId)).sort()).toEqual(ids);
  });
});

describe('flattenMatchTree', () => {
  const groups = groupMatches({ rows: [row('a', 's1', null), row('b', 's1', 's1')], labels, categories: new Map([['a', ['News']]]) });
  const shape = (rows) => rows.map((entry) => `${entry.depth}:${entry.type}`);

  it.each([
    ['nothing expanded', [], false, ['0:source']],
    ['the source only', ['source:s1'], false, ['0:source', '1:category', '1:category']],
    ['a category too', ['source:s1', 'source:s1|News'], false, ['0:source', '1:category', '2:channel', '1:category']],
    ['a search opens every node', [], true, ['0:source', '1:category', '2:channel', '1:category', '2:channel']],
  ])('%s', (_, keys, searching, expected) => {
    expect(shape(flattenMatchTree(groups, new Set(keys), searching))).toEqual(expected);
  });
});
