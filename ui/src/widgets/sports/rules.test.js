import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../test/memoryStorage.js';
import {
  HIDDEN_EVENTS_KEY, linkLeagueGroups, liveGames, readHiddenEvents, screenTargets, teamSlots, tickerPassSeconds, tickerRuns,
  writeHiddenEvents,
} from './rules.js';

const NOW = Date.parse('2026-03-01T20:00:00Z');
const game = (id, status, start) => ({ id, status, startTime: start });

describe('the live sports rules', () => {
  it('counts a scheduled game past its start as live, and no finished or future one', () => {
    const games = [
      game('on', 'live', '2026-03-01T19:00:00Z'),
      game('started', 'scheduled', '2026-03-01T19:59:00Z'),
      game('later', 'scheduled', '2026-03-01T20:30:00Z'),
      game('over', 'finished', '2026-03-01T17:00:00Z'),
    ];
    expect(liveGames(games, NOW).map((event) => event.id)).toEqual(['on', 'started']);
  });

  it.each([[5, 20], [1, 4], [0, 4], [12, 48]])('%i items make a pass of %i s', (count, seconds) => {
    expect(tickerPassSeconds(count)).toBe(seconds);
  });

  it.each([[524, 500, false], [525, 500, true], [300, 500, false]])('%i px of items on a %i px track run: %s', (items, track, runs) => {
    expect(tickerRuns(items, track)).toBe(runs);
  });

  it('keeps the hidden games and deletes the key when none is left; unreadable content is none', () => {
    const storage = new MemoryStorage();
    writeHiddenEvents(['1', '2'], storage);
    expect(readHiddenEvents(storage)).toEqual(['1', '2']);
    writeHiddenEvents([], storage);
    expect(storage.getItem(HIDDEN_EVENTS_KEY)).toBeNull();
    storage.setItem(HIDDEN_EVENTS_KEY, '{"not":"a list"}');
    expect(readHiddenEvents(storage)).toEqual([]);
  });

  it.each([
    ['main', [1]],
    ['pip', [1, 2]],
    ['sbs', [1, 2]],
    ['2x2', [1, 2, 3, 4]],
    ['bigbottom', [1, 2, 3, 4]],
  ])('in the %s layout a channel can go to screens %j', (layout, screens) => {
    expect(screenTargets(layout).map((target) => target.screen)).toEqual(screens);
  });

  it('names what each screen plays', () => {
    expect(screenTargets('sbs', { mainName: 'One', slots: [{ id: 2, channelName: 'Two' }] }))
      .toEqual([{ screen: 1, channelName: 'One' }, { screen: 2, channelName: 'Two' }]);
  });

  it('offers a free last slot unless the channel is linked, whose own slot is marked', () => {
    const links = [{ stream_id: 'a' }, { stream_id: 'b' }];
    expect(teamSlots(links, 'c').map((slot) => [slot.index, slot.link?.stream_id ?? null, slot.own]))
      .toEqual([[0, 'a', false], [1, 'b', false], [2, null, false]]);
    expect(teamSlots(links, 'b').map((slot) => [slot.index, slot.own])).toEqual([[0, false], [1, true]]);
  });

  it('groups the leagues by sport in the sports\' order, all of them when none is enabled', () => {
    expect(linkLeagueGroups(['soccer-eng.1', 'nhl', 'nfl']).map((group) => [group.sport, group.leagues.map((l) => l.id)]))
      .toEqual([['football', ['nfl']], ['hockey', ['nhl']], ['soccer', ['soccer-eng.1']]]);
    expect(linkLeagueGroups([]).flatMap((group) => group.leagues).length).toBeGreaterThan(20);
  });
});
