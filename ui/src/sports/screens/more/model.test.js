import { describe, expect, it, vi } from 'vitest';
import {
  articleAge, countdownText, filterMatches, groupTables, isWebAddress, leagueTag, newestFirst, openServiceLink,
  overviewFigures, stageLabel, teamsByGroup,
} from './model.js';

const NOW = Date.UTC(2026, 5, 20, 12);
const HOUR = 3_600_000;

describe('news', () => {
  it('sorts newest first, undated last in their order, and cuts to the limit', () => {
    const at = (id, hoursAgo) => ({ id, published: hoursAgo === null ? undefined : new Date(NOW - hoursAgo * HOUR) });
    const list = [at('u1', null), at('old', 30), at('u2', null), at('new', 1), at('mid', 5)];
    expect(newestFirst(list).map((a) => a.id)).toEqual(['new', 'mid', 'old', 'u1', 'u2']);
    const sixty = Array.from({ length: 60 }, (_, i) => at(`a${i}`, i));
    expect(newestFirst(sixty).map((a) => a.id)).toEqual(sixty.slice(0, 50).map((a) => a.id));
  });

  it.each([
    [20 * 60_000, { key: 'justNow' }],
    [90 * 60_000, { key: 'hoursAgo', count: 1 }],
    [3 * 24 * HOUR, { key: 'daysAgo', count: 3 }],
    [8 * 24 * HOUR, { date: new Date(NOW - 8 * 24 * HOUR) }],
  ])('an article %i ms old reads %j', (age, expected) => {
    expect(articleAge(new Date(NOW - age), NOW)).toEqual(expected);
  });

  it.each([
    ['soccer-eng.1', 'SOCCER ENG.1'], ['rugby-league-3', 'RUGBY LEAGUE-3'], ['nfl', 'NFL'],
  ])('league %s is tagged %s', (key, tag) => expect(leagueTag(key)).toBe(tag));

  it.each([
    ['https://news.example/a', true], ['http://news.example/a', true], ['javascript:alert(1)', false],
    ['file:///etc/passwd', false], ['', false], [undefined, false], ['news.example/a', false],
  ])('only web addresses open: %s', async (url, opens) => {
    const open = vi.fn(async () => {});
    expect(isWebAddress(url)).toBe(opens);
    expect(openServiceLink(url, open)).toBe(opens);
    await Promise.resolve();
    expect(open).toHaveBeenCalledTimes(opens ? 1 : 0);
  });
});

describe('World Cup', () => {
  it.each([
    [(2 * 24 + 5) * HOUR + 59 * 60_000, '2d 5h'],
    [3 * HOUR + 20 * 60_000 + 30_000, '3h 20m'],
    [-5, '0h 0m'],
  ])('countdown over %i ms reads %s', (left, text) => expect(countdownText(NOW + left, NOW)).toBe(text));

  it('progress of 40 finished of 104 is 38%', () => {
    const matches = Array.from({ length: 104 }, (_, i) => ({ id: String(i), status: i < 40 ? 'finished' : 'scheduled', startTime: new Date(NOW + i * HOUR) }));
    const figures = overviewFigures(matches);
    expect([figures.total, figures.completed, figures.remaining, figures.progress]).toEqual([104, 40, 64, 38]);
    expect(figures.next.id).toBe('40');
    expect(figures.finished[0].id).toBe('39');
    expect(overviewFigures([]).progress).toBe(0);
  });

  it.each([
    ['all', ['g', 'none', 'r32', 'third', 'final']],
    ['group', ['g', 'none']],
    ['knockout', ['r32', 'third', 'final']],
    ['final', ['final']],
  ])('stage filter %s', (stage, ids) => {
    const matches = [
      { id: 'g', seasonSlug: 'group-stage' }, { id: 'none' }, { id: 'r32', seasonSlug: 'round-of-32' },
      { id: 'third', seasonSlug: '3rd-place-match' }, { id: 'final', seasonSlug: 'final' },
    ].map((match) => ({ ...match, startTime: new Date(NOW) }));
    expect(filterMatches(matches, stage, 'all').map((m) => m.id)).toEqual(ids);
  });

  it('filters by the UTC day', () => {
    const matches = [{ id: 'a', startTime: new Date('2026-06-12T23:30:00Z') }, { id: 'b', startTime: new Date('2026-06-13T00:30:00Z') }];
    expect(filterMatches(matches, 'all', '2026-06-13').map((m) => m.id)).toEqual(['b']);
  });

  it.each([
    [undefined, { key: 'groupStage' }], ['3rd-place-match', { key: 'thirdPlace' }], ['play-in-round', { text: 'play in round' }],
  ])('stage %s is labelled %j', (slug, label) => expect(stageLabel(slug)).toEqual(label));

  it('builds group tables by rank and files teams without a group under none', () => {
    const entry = (id, rank, extra = {}) => ({
      team: { id, displayName: `Team ${id}`, ...extra },
      stats: [{ name: 'rank', value: rank }, { name: 'points', value: 9 - rank }, { name: 'pointDifferential', value: 2 }],
    });
    const standings = { children: [{ name: 'Group A', standings: { entries: [entry('2', 2), entry('1', 1, { logos: [{ href: 'http://l/1.png' }] })] } }] };
    const tables = groupTables(standings, 'http://cdn');
    expect(tables[0].teams.map((row) => [row.teamId, row.rank, row.pts, row.gd, row.gp, row.logo])).toEqual([
      ['1', 1, 8, 2, 0, 'http://l/1.png'], ['2', 2, 7, 2, 0, 'http://cdn/i/teamlogos/soccer/500/2.png'],
    ]);
    const teams = { sports: [{ leagues: [{ teams: [{ team: { id: '1' } }, { team: { id: '9' } }] }] }] };
    expect(teamsByGroup(teams, tables).map((group) => [group.name, group.teams.map((team) => team.id)])).toEqual([
      ['Group A', ['1']], ['', ['9']],
    ]);
  });
});
