import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { installSportsFake } from '../../client/testing.js';
import { useSportsSettingsStore } from '../../settings/index.js';
import LeadersTab from './LeadersTab.jsx';
import NewsTab from './NewsTab.jsx';
import SportsSettingsTab from './SportsSettingsTab.jsx';
import WorldCupHub from './WorldCupHub.jsx';

// The Team Channels dialog the settings tab opens has tests of its own.
vi.mock('../teamChannels/index.js', () => ({ TeamChannelsDialog: ({ open }) => (open ? <div>team channels open</div> : null) }));

const NOW = Date.UTC(2026, 5, 20, 12);
const HOUR = 3_600_000;
const article = (league, i) => ({
  id: `${league}-${i}`, leagueId: league, title: `${league} story ${i}`, description: 'text',
  link: i === 0 ? 'javascript:alert(1)' : `https://news.example/${league}/${i}`,
  published: new Date(NOW - (i * 3 + ['nfl', 'nba', 'mlb', 'nhl', 'afl', 'f1'].indexOf(league)) * HOUR),
});

beforeEach(() => {
  useSportsSettingsStore.setState({ loaded: true, newsLeagues: ['nfl', 'nba', 'mlb'], enabledLeagues: ['nfl'], showWorldCupTab: false });
});

describe('NewsTab', () => {
  it('gathers ten articles per followed league, newest first, and opens only web links', async () => {
    const loadNews = vi.fn(async (league, count) => Array.from({ length: count }, (_, i) => article(league, i)));
    const openLink = vi.fn();
    render(<NewsTab loadNews={loadNews} openLink={(url) => openLink(url)} now={() => NOW} />);
    await screen.findByText('nfl story 1');
    expect(loadNews.mock.calls).toEqual([['nfl', 10], ['nba', 10], ['mlb', 10]]);
    const titles = [...document.querySelectorAll('.sm-news-title')].map((node) => node.textContent);
    expect(titles).toHaveLength(30);
    expect(titles.slice(0, 4)).toEqual(['nfl story 0', 'nba story 0', 'mlb story 0', 'nfl story 1']);
    const card = screen.getByText('nba story 1').closest('button');
    expect(within(card).getByText('4h ago')).toBeTruthy();
    expect(within(card).getByText('NBA')).toBeTruthy();
    fireEvent.click(card);
    expect(openLink).toHaveBeenCalledWith('https://news.example/nba/1');
  });

  it('one league asks for thirty; a failure offers a retry', async () => {
    let fail = true;
    const loadNews = vi.fn(async (league, count) => {
      if (fail) throw new Error('offline');
      return [article(league, 1)].slice(0, count);
    });
    render(<NewsTab loadNews={loadNews} now={() => NOW} />);
    await screen.findByText('Failed to load news. Please try again.');
    fail = false;
    fireEvent.change(screen.getByLabelText('League'), { target: { value: 'nhl' } });
    await screen.findByText('nhl story 1');
    expect(loadNews).toHaveBeenLastCalledWith('nhl', 30);
  });
});

describe('LeadersTab', () => {
  const categories = (league) => [1, 2].map((n) => ({
    name: `${league}-c${n}`, displayName: `${league} category ${n}`, shortDisplayName: `${league.toUpperCase()} C${n}`,
    leaders: Array.from({ length: 12 }, (_, i) => ({
      rank: i + 1, displayValue: String(100 - i),
      athlete: { id: `${league}${n}${i}`, name: `Player ${league} ${n}.${i}`, position: 'C' },
      team: { id: 't1', name: 'Town Bears', shortName: 'TB', logo: '' },
    })),
  }));

  it('switching to NHL loads its categories, selects the first and shows ten leaders', async () => {
    const loadLeaders = vi.fn(async (league) => categories(league));
    const onOpenTeam = vi.fn();
    render(<LeadersTab loadLeaders={loadLeaders} onOpenTeam={onOpenTeam} />);
    await screen.findByText('nfl category 1');
    fireEvent.click(screen.getByRole('button', { name: 'NHL' }));
    expect(await screen.findByText('nhl category 1')).toBeTruthy();
    expect(loadLeaders.mock.calls.map(([league]) => league)).toEqual(['nfl', 'nhl']);
    expect(document.querySelectorAll('.sm-table tbody tr')).toHaveLength(10);
    fireEvent.click(screen.getAllByText('TB')[0]);
    expect(onOpenTeam).toHaveBeenCalledWith({
      team: { id: 't1', name: 'Town Bears', shortName: 'TB', logo: '' }, league: 'nhl', origin: 'Leaders',
    });
  });
});

describe('SportsSettingsTab', () => {
  afterEach(() => vi.useRealTimers());

  it('a category\'s "All" switch enables every league of it and the league switches follow', async () => {
    render(<SportsSettingsTab />);
    const basketball = document.querySelector('[data-category="basketball"]');
    const switches = () => within(basketball).getAllByRole('switch');
    expect(switches().map((node) => node.checked)).toEqual([false, false, false, false, false]);
    fireEvent.click(within(basketball).getByRole('switch', { name: 'All' }));
    expect(switches().every((node) => node.checked)).toBe(true);
    expect(useSportsSettingsStore.getState().enabledLeagues).toEqual(
      expect.arrayContaining(['nfl', 'nba', 'mens-college-basketball', 'womens-college-basketball', 'wnba']),
    );
    fireEvent.click(within(basketball).getByRole('switch', { name: 'WNBA' }));
    expect(within(basketball).getByRole('switch', { name: 'All' }).checked).toBe(false);
  });

  it('clearing the logo cache confirms for three seconds; the team channels open from here', () => {
    vi.useFakeTimers();
    const clearImages = vi.fn();
    render(<SportsSettingsTab clearImages={clearImages} />);
    fireEvent.click(screen.getByRole('button', { name: 'Clear Logo Cache' }));
    expect(clearImages).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: '✓ Cache Cleared' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.getByRole('button', { name: 'Clear Logo Cache' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Manage team channels' }));
    expect(screen.getByText('team channels open')).toBeTruthy();
  });
});

describe('WorldCupHub', () => {
  let fake;
  afterEach(() => fake?.restore());

  it('loads the tournament from the three addresses and shows its overview', async () => {
    fake = installSportsFake();
    const onOpenTeam = vi.fn();
    const onOpenGame = vi.fn();
    render(<WorldCupHub now={() => NOW} onOpenTeam={onOpenTeam} onOpenGame={onOpenGame} />);
    expect(screen.getByText('Fetching FIFA World Cup 2026 Hub...')).toBeTruthy();
    expect(await screen.findByText('FIFA World Cup 2026')).toBeTruthy();
    expect(fake.fake.requests.map((request) => request.target).sort()).toEqual([
      '/apis/site/v2/sports/soccer/fifa.world/scoreboard?dates=20260611-20260720&limit=200',
      '/apis/site/v2/sports/soccer/fifa.world/teams?limit=100',
      '/apis/v2/sports/soccer/fifa.world/standings',
    ]);
    fireEvent.click(screen.getByRole('tab', { name: 'Standings' }));
    fireEvent.click(document.querySelector('.sm-table .sm-link-cell'));
    expect(onOpenTeam).toHaveBeenCalledWith(expect.objectContaining({ league: 'soccer-fifa.world', origin: 'Tournaments' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Matches' }));
    fireEvent.click(document.querySelector('.sm-match-card'));
    expect(onOpenGame).toHaveBeenCalledWith(expect.objectContaining({ league: expect.anything() }), { variant: 'glass' });
  });

  it('one failed request fails the whole load', async () => {
    const fetchJson = vi.fn(async (url) => {
      if (url.includes('standings')) throw new Error('unreachable');
      return { events: [], sports: [] };
    });
    const reload = vi.fn();
    render(<WorldCupHub fetchJson={fetchJson} reload={reload} />);
    await screen.findByText('Failed to load World Cup data. Please check your connection.');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(reload).toHaveBeenCalled();
  });
});
