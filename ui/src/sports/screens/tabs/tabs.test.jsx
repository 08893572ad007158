import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { useLiveScores } from '../../live/useLiveScores.js';
import { useUpcomingGames } from '../../live/useUpcomingGames.js';
import { LiveScoresTab } from './LiveScoresTab.jsx';
import { UpcomingGamesTab } from './UpcomingGamesTab.jsx';
import { groupByLeague, updatedAgoText } from './grouping.js';

vi.mock('../../live/useLiveScores.js', () => ({ useLiveScores: vi.fn(), LIVE_POLL_MS: 30_000 }));
vi.mock('../../live/useUpcomingGames.js', () => ({ useUpcomingGames: vi.fn() }));
vi.mock('../cards/GameCard.jsx', () => ({ GameCard: ({ event }) => <div data-card={event.id}>{event.title}</div> }));

const NOW = new Date(2026, 0, 10, 20, 0, 0).getTime();
const game = (id, leagueId, leagueName, status, start = NOW - 3_600_000) => ({
  id, title: id, status, startTime: new Date(start), league: { id: leagueId, name: leagueName, sport: 'x' },
  homeTeam: { id: 'h', name: 'Home' }, awayTeam: { id: 'a', name: 'Away' },
});
const scores = (fields) => ({ events: [], loading: false, error: null, lastUpdated: null, refresh: vi.fn(), isPolling: false, progress: null, ...fields });

beforeEach(() => {
  useSportsSettingsStore.setState({ loaded: true, enabledLeagues: ['nba', 'mlb', 'soccer-ger.1'], showWorldCupTab: false });
});
afterEach(() => vi.useRealTimers());

describe('updatedAgoText', () => {
  it.each([
    [9_000, true, 'Just now'],
    [10_000, true, '10s ago'],
    [59_000, true, '59s ago'],
    [60_000, true, '1m ago'],
    [59 * 60_000, true, '59m ago'],
    [3_600_000, false, '19:00'],
    [3_600_000, true, '07:00 PM'],
    [13 * 3_600_000, true, '07:00 AM'],
  ])('%i ms ago (12-hour %s) -> %s', (ago, twelve, text) => {
    expect(updatedAgoText(NOW - ago, twelve, NOW)).toBe(text);
  });
});

describe('groupByLeague', () => {
  it('puts leagues with a game under way first, then the others, each alphabetically', () => {
    const events = [
      game('m1', 'mlb', 'MLB', 'scheduled', NOW + 3_600_000),
      game('b1', 'soccer-ger.1', 'Bundesliga', 'finished'),
      game('n1', 'nba', 'NBA', 'live'),
      game('n2', 'nba', 'NBA', 'scheduled', NOW + 7_200_000),
    ];
    const groups = groupByLeague(events, NOW);
    expect(groups.map((group) => [group.name, group.events.map((event) => event.id)])).toEqual([
      ['NBA', ['n1', 'n2']], ['Bundesliga', ['b1']], ['MLB', ['m1']],
    ]);
  });
});

describe('LiveScoresTab', () => {
  it('shows the enabled leagues\' categories without counts while the first load runs', () => {
    useLiveScores.mockReturnValue(scores({ loading: true }));
    const { container } = render(<LiveScoresTab />);
    const chips = [...container.querySelectorAll('.sports-chip')].map((chip) => chip.textContent);
    expect(chips[0]).toBe('All');
    expect(chips).toHaveLength(4);
    expect(container.querySelectorAll('.sports-chip-count')).toHaveLength(0);
    expect(container.querySelectorAll('.sports-card-skeleton')).toHaveLength(6);
  });

  it('filters by category, and shows the empty state once the chosen category has no games left', () => {
    const soccer = game('s1', 'soccer-ger.1', 'Bundesliga', 'finished');
    useLiveScores.mockReturnValue(scores({ events: [game('n1', 'nba', 'NBA', 'live'), game('m1', 'mlb', 'MLB', 'finished'), soccer], lastUpdated: new Date() }));
    const { container, rerender } = render(<LiveScoresTab />);
    expect(screen.getByText('1 Live')).toBeTruthy();
    expect(container.querySelectorAll('[data-card]')).toHaveLength(3);
    const chip = (name) => [...container.querySelectorAll('.sports-chip')].find((button) => button.textContent.startsWith(name));
    fireEvent.click(chip('Basketball'));
    expect([...container.querySelectorAll('[data-card]')].map((card) => card.dataset.card)).toEqual(['n1']);
    fireEvent.click(chip('Soccer'));
    expect([...container.querySelectorAll('[data-card]')].map((card) => card.dataset.card)).toEqual(['s1']);
    useLiveScores.mockReturnValue(scores({ events: [game('n1', 'nba', 'NBA', 'live'), game('m1', 'mlb', 'MLB', 'finished')], lastUpdated: new Date() }));
    rerender(<LiveScoresTab />);
    expect(screen.getByText('No Games Available')).toBeTruthy();
    expect(screen.queryByText('1 Live')).toBeNull();
  });

  it('offers a retry on an error without games, and the empty state without any game', () => {
    const refresh = vi.fn();
    useLiveScores.mockReturnValue(scores({ error: 'Failed to load scores. Retrying...', refresh }));
    render(<LiveScoresTab />);
    fireEvent.click(screen.getByText('Retry'));
    expect(refresh).toHaveBeenCalled();
    useLiveScores.mockReturnValue(scores({ events: [] }));
    render(<LiveScoresTab />);
    expect(screen.getByText('No Games Available')).toBeTruthy();
  });

  it.each([
    [null, 'Enable Live Score Overlay', 'autohide'],
    ['autohide', 'Live Sports Overlay (Autohide)', 'persistent'],
    ['persistent', 'Live Sports Overlay (Persistent)', null],
  ])('cycles the overlay from %s', (mode, label, next) => {
    useLiveScores.mockReturnValue(scores({ events: [] }));
    const onOverlayModeChange = vi.fn();
    render(<LiveScoresTab overlayMode={mode} onOverlayModeChange={onOverlayModeChange} />);
    fireEvent.click(screen.getByText(label));
    expect(onOverlayModeChange).toHaveBeenCalledWith(next);
  });

  it('moves "Updated" on from "Just now" as time passes and asks the hook with the enabled leagues', () => {
    vi.useFakeTimers({ now: NOW });
    useLiveScores.mockReturnValue(scores({ events: [game('n1', 'nba', 'NBA', 'finished')], lastUpdated: new Date(NOW) }));
    render(<LiveScoresTab />);
    expect(useLiveScores).toHaveBeenLastCalledWith({ pollingInterval: 30_000, enabled: true, leagues: ['nba', 'mlb', 'soccer-ger.1'] });
    expect(screen.getByText('Updated Just now')).toBeTruthy();
    act(() => { vi.advanceTimersByTime(10_000); });
    expect(screen.getByText('Updated 10s ago')).toBeTruthy();
  });
});

describe('UpcomingGamesTab', () => {
  it('groups the games by day with their counts and refetches for another number of days', () => {
    vi.useFakeTimers({ now: NOW });
    useUpcomingGames.mockReturnValue({
      events: [game('a', 'nba', 'NBA', 'scheduled', NOW + 3_600_000), game('b', 'nba', 'NBA', 'scheduled', NOW + 3 * 3_600_000), game('c', 'mlb', 'MLB', 'scheduled', NOW + 24 * 3_600_000)],
      loading: false, error: null, refresh: vi.fn(),
    });
    const { container } = render(<UpcomingGamesTab />);
    const titles = [...container.querySelectorAll('.sports-tab-group-title')].map((title) => title.textContent);
    expect(titles).toEqual(['Today (2 games)', 'Tomorrow (1 game)']);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '1' } });
    expect(useUpcomingGames).toHaveBeenLastCalledWith({ daysAhead: 1, leagues: ['nba', 'mlb', 'soccer-ger.1'], enabled: true });
  });

  it.each([
    [1, 'No games scheduled in the next 1 day.'],
    [7, 'No games scheduled in the next 7 days.'],
  ])('tells that no game is scheduled in %i days', (days, text) => {
    useUpcomingGames.mockReturnValue({ events: [], loading: false, error: null, refresh: vi.fn() });
    render(<UpcomingGamesTab />);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: String(days) } });
    expect(screen.getByText('No Upcoming Games')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('shows the error in place of the list, with a retry', () => {
    const refresh = vi.fn();
    useUpcomingGames.mockReturnValue({ events: [game('a', 'nba', 'NBA', 'scheduled', NOW + 3_600_000)], loading: false, error: 'Failed to load upcoming games. Retrying...', refresh });
    const { container } = render(<UpcomingGamesTab />);
    expect(container.querySelectorAll('[data-card]')).toHaveLength(0);
    fireEvent.click(within(container).getByText('Retry'));
    expect(refresh).toHaveBeenCalled();
  });
});
