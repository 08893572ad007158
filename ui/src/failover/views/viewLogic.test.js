// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  SORT_STORAGE_KEY, chooseSort, groupMatches, readSortPreference, saveSortPreference, sortGroups,
} from './sortPreference.js';
import { dropdownPosition } from './dropdown.js';
import { buildTeamTabs, initials, linkNumber, stripLeadingTags } from './teamStreams.js';

const memoryStorage = (text = null) => {
  const items = new Map(text === null ? [] : [[SORT_STORAGE_KEY, text]]);
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, value) };
};

describe('the group list sort', () => {
  it.each([
    ['a stored mode and direction', '{"mode":"channels","dir":"asc"}', { mode: 'channels', dir: 'asc' }],
    ['an unknown mode', '{"mode":"size","dir":"desc"}', { mode: 'name', dir: 'asc' }],
    ['an unknown direction', '{"mode":"created","dir":"up"}', { mode: 'name', dir: 'asc' }],
    ['text that is not JSON', '{mode', { mode: 'name', dir: 'asc' }],
    ['nothing stored', null, { mode: 'name', dir: 'asc' }],
  ])('reads %s', (_, stored, expected) => {
    expect(readSortPreference(memoryStorage(stored))).toEqual(expected);
  });

  it('keeps what it saves for the next opening', () => {
    const storage = memoryStorage();
    saveSortPreference({ mode: 'created', dir: 'asc' }, storage);
    expect(readSortPreference(storage)).toEqual({ mode: 'created', dir: 'asc' });
  });

  it.each([
    ['name', 'asc'],
    ['created', 'desc'],
    ['channels', 'desc'],
  ])('a newly chosen %s starts %s, and choosing it twice more returns there', (mode, dir) => {
    const first = chooseSort({ mode: mode === 'name' ? 'created' : 'name', dir: 'asc' }, mode);
    expect(first).toEqual({ mode, dir });
    expect(chooseSort(chooseSort(first, mode), mode)).toEqual(first);
  });

  const groups = [
    { name: 'Sport 10', created_at: 3, memberCount: 2 },
    { name: 'sport 9', created_at: 1, memberCount: 5 },
    { name: 'Éire', created_at: 2, memberCount: 2 },
    { name: 'eire b', created_at: 2, memberCount: 5 },
  ];
  it.each([
    [{ mode: 'name', dir: 'asc' }, ['Éire', 'eire b', 'sport 9', 'Sport 10']],
    [{ mode: 'name', dir: 'desc' }, ['Sport 10', 'sport 9', 'eire b', 'Éire']],
    // equal values keep the name order ascending whatever the direction
    [{ mode: 'created', dir: 'desc' }, ['Sport 10', 'Éire', 'eire b', 'sport 9']],
    [{ mode: 'channels', dir: 'desc' }, ['eire b', 'sport 9', 'Éire', 'Sport 10']],
    [{ mode: 'channels', dir: 'asc' }, ['Éire', 'Sport 10', 'eire b', 'sport 9']],
  ])('sorts by %o', (sort, names) => {
    expect(sortGroups(groups, sort).map((group) => group.name)).toEqual(names);
  });

  it.each([
    ['its own name, in any case', 'NEWS', undefined, true],
    ['a loaded member name', 'bbc one', [{ name: 'BBC One HD' }], true],
    ['a member name it never loaded', 'bbc one', undefined, false],
    ['an empty search', '  ', undefined, true],
  ])('finds a group by %s', (_, text, members, found) => {
    expect(groupMatches({ name: 'News' }, text, members)).toBe(found);
  });
});

describe('the drop-down of a bar button', () => {
  const viewport = { width: 1200, height: 800 };
  it.each([
    ['above a button 340 px down', { top: 340, bottom: 370, right: 900 }, { left: 540, bottom: 470 }],
    ['below a button nearer the top', { top: 339, bottom: 369, right: 900 }, { left: 540, top: 379 }],
    ['8 px in from the left edge', { top: 600, bottom: 630, right: 100 }, { left: 8, bottom: 210 }],
    ['8 px in from the right edge', { top: 600, bottom: 630, right: 1250 }, { left: 832, bottom: 210 }],
  ])('opens %s', (_, rect, expected) => {
    expect(dropdownPosition(rect, viewport)).toEqual(expected);
  });
});

describe('the team streams', () => {
  it.each([
    ['US | HD - Lakers', 'Lakers'],
    ['uk: fhd 4K Arsenal TV', 'Arsenal TV'],
    ['USA Network', 'USA Network'],
    ['Italia 1', 'Italia 1'],
    ['HD', ''],
  ])('%s without its leading tags is %s', (name, expected) => {
    expect(stripLeadingTags(name)).toBe(expected);
  });

  it.each([['Los Angeles Lakers', 'LA'], ['Arsenal', 'A'], ['', '']])('%s has the initials %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  const link = (stream, team, priority, more = {}) => ({
    league_id: 'nba', team_id: team, stream_id: stream, channel_name: `US HD ${stream}`, priority, ...more,
  });

  it('builds one tab per team of the stream that has more than one link, in priority order', () => {
    const links = [
      link('b', 'lal', 1), link('a', 'lal', 0), link('c', 'lal', 2),
      link('a', 'bos', 0), // only link of its team
      link('z', 'nyk', 0), link('y', 'nyk', 1), // not linked to the stream
      link('a', 'mia', undefined, { league_id: 'xyz' }), link('m', 'mia', undefined, { league_id: 'xyz' }),
    ];
    const tabs = buildTeamTabs({
      streamId: 'a',
      links,
      leagues: [{ id: 'nba', name: 'NBA Basketball' }],
      teamsOf: (league) => (league === 'nba' ? [{ id: 'lal', name: '', shortName: 'Lakers', logo: 'l.png' }] : []),
    });
    expect(tabs.map(({ name, league, logo, links: teamLinks }) => [name, league, logo, teamLinks.map((l) => l.stream_id)])).toEqual([
      ['Lakers', 'NBA Basketball', 'l.png', ['a', 'b', 'c']],
      ['a', 'XYZ', null, ['a', 'm']],
    ]);
  });

  it('names a team missing from its league by its first channel, else its id', () => {
    const tabs = buildTeamTabs({ streamId: 'a', links: [link('a', 'lal', 0, { channel_name: 'HD - Lakers TV' }), link('b', 'lal', 1)] });
    expect(tabs[0].name).toBe('Lakers TV');
    const bare = buildTeamTabs({ streamId: 'a', links: [link('a', 'lal', 0, { channel_name: 'HD' }), link('b', 'lal', 1)] });
    expect(bare[0].name).toBe('lal');
  });

  it.each([
    [{ priority: 0 }, 3, 0],
    [{ priority: 2 }, 0, 2],
    [{ priority: undefined }, 0, 0],
    [{ priority: null }, 1, 1],
  ])('numbers the link %o at position %i as %i', (entry, index, expected) => {
    expect(linkNumber(entry, index)).toBe(expected);
  });
});
