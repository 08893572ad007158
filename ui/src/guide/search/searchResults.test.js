import { describe, expect, it } from 'vitest';
import {
  availableTabs, durationText, resultCount, shownTab, slotPrograms, slotState, splitProgramResults,
} from './searchResults.js';

const M = 60_000;
const NOW = Date.UTC(2026, 5, 1, 12, 0);
const at = (offsetMinutes) => new Date(NOW + offsetMinutes * M).toISOString();
const program = (id, stream, from, to) => ({ id, stream_id: stream, title: id, start: at(from), end: at(to) });

describe('search tabs and count', () => {
  it.each([
    ['both', ['channels', 'live', 'upcoming'], 'upcoming', 'upcoming'],
    ['channels', ['channels'], 'live', 'channels'],
    ['epg', ['live', 'upcoming'], 'channels', 'live'],
  ])('scope %s offers %j; the tab %s shows as %s', (scope, tabs, chosen, shown) => {
    expect(availableTabs(scope)).toEqual(tabs);
    expect(shownTab(chosen, availableTabs(scope))).toBe(shown);
  });

  const channels = [{ stream_id: 'a' }, { stream_id: 'b' }];
  const programs = [program('running', 'a', -10, 20), program('later', 'b', 30, 60), program('ended', 'a', -60, -1)];
  it.each([
    ['both', 4],
    ['channels', 2],
    ['epg', 2],
  ])('scope %s counts %i results, never an ended programme', (scope, count) => {
    expect(resultCount(scope, channels, programs, NOW)).toBe(count);
  });
});

describe('live and upcoming split', () => {
  const channelsById = new Map([
    ['b', { stream_id: 'b', name: 'Bravo' }],
    ['a', { stream_id: 'a', name: 'alpha' }],
    ['c', { stream_id: 'c', name: 'Charlie' }],
  ]);
  const programs = [
    program('c-later', 'c', 60, 90),
    program('b-ended', 'b', -90, -30),
    program('b-later', 'b', 120, 150),
    program('a-later', 'a', 30, 60),
    program('a-now', 'a', -5, 25),
    program('ghost', 'gone', -5, 25),
    program('x-ended', 'c', -60, 0),
  ];
  const ids = (list) => list.map((entry) => [entry.channel.stream_id, entry.programs.map((p) => p.id)]);

  it('groups by channel in order of first appearance, live when a match runs, ended and unknown left out', () => {
    const { live, upcoming } = splitProgramResults(programs, channelsById, NOW);
    expect(ids(live)).toEqual([['a', ['a-later', 'a-now']]]);
    expect(ids(upcoming)).toEqual([['c', ['c-later']], ['b', ['b-later']]]);
  });

  it('sorts both lists by channel name, ignoring case, in alphabetical order', () => {
    const later = [program('c1', 'c', 10, 20), program('b1', 'b', 10, 20), program('a1', 'a', 10, 20)];
    const { upcoming } = splitProgramResults(later, channelsById, NOW, 'alphabetical');
    expect(upcoming.map((entry) => entry.channel.name)).toEqual(['alpha', 'Bravo', 'Charlie']);
  });

  it('an ended match makes no entry at all', () => {
    expect(splitProgramResults([program('old', 'a', -60, -10)], channelsById, NOW)).toEqual({ live: [], upcoming: [] });
  });
});

describe('result row slots', () => {
  it('six matches give four slots, the running one first, then by start', () => {
    const six = [
      program('p5', 'a', 300, 330), program('p2', 'a', 60, 90), program('now', 'a', -10, 50),
      program('p4', 'a', 200, 230), program('p3', 'a', 120, 150), program('old', 'a', -90, -10), program('p6', 'a', 400, 430),
    ];
    expect(slotPrograms(six, NOW).map((p) => p.id)).toEqual(['now', 'p2', 'p3', 'p4']);
  });

  it.each([
    ['running', program('x', 'a', -10, 20), null, ['live'], 'badgeLive'],
    ['future', program('x', 'a', 10, 20), null, ['future'], 'badgeUpcoming'],
    ['ended', program('x', 'a', -20, -10), null, ['past'], 'badgeEnded'],
    ['scheduled', program('x', 'a', 10, 20), { isScheduled: true }, ['future', 'is-scheduled'], 'badgeScheduled'],
    ['recording', program('x', 'a', -10, 20), { isRecording: true, isScheduled: false }, ['live', 'is-recording'], 'badgeRec'],
  ])('a %s slot', (_, slot, recording, classes, badge) => {
    const state = slotState(slot, NOW, recording);
    expect(state.classes).toEqual(['search-program-slot', ...classes]);
    expect(state.badge).toBe(badge);
  });

  it.each([
    ['running, 1 h 30 m left', -10, 90, 'hoursMinutesLeft', { hours: 1, minutes: 30 }],
    ['running, 2 h left', -10, 120, 'hoursLeft', { hours: 2 }],
    ['running, 20 s left counts one minute', -10, 1 / 3, 'minutesLeft', { minutes: 1 }],
    ['future, 45 m long', 10, 55, 'minutes', { minutes: 45 }],
    ['future, 1 h 5 m long', 10, 75, 'hoursMinutes', { hours: 1, minutes: 5 }],
    ['future, 3 h long', 10, 190, 'hours', { hours: 3 }],
    ['future, 30 s long', 10, 10.5, 'underMinute', {}],
  ])('duration text: %s', (_, from, to, key, values) => {
    expect(durationText(program('x', 'a', from, to), NOW)).toEqual({ key, values });
  });
});
