import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { fixture } from '../../../../../tests/fakes/sports_server.mjs';
import { db } from '../../../library/index.js';
import { normalizeSportsEvent } from '../../records/events.js';
import { useTeamChannelLinksStore } from '../../links/linkStore.js';
import { findGameStreams } from '../../streams/gameStreams.js';
import { GameCard } from './GameCard.jsx';
import { LinkedChannelPlayButton } from './LinkedChannelPlayButton.jsx';
import { TeamLogo } from './TeamLogo.jsx';
import { SportsErrorBoundary } from './SportsErrorBoundary.jsx';
import { cardStatusText, nameHueColour, nameInitials, teamColour, winningSide } from './display.js';
import { useCardStreamResults } from './streamResults.js';

vi.mock('../../streams/gameStreams.js', () => ({ findGameStreams: vi.fn() }));
vi.mock('../../../player/index.js', () => ({ MetadataBadge: () => null }));

const eventsOf = (file, league) => fixture(file).events.map((raw) => normalizeSportsEvent(raw, league));
const link = (stream, name, priority) => ({ id: `nba:12:${stream}`, league_id: 'nba', team_id: '12', stream_id: stream, channel_name: name, priority });

beforeEach(() => {
  useTeamChannelLinksStore.setState({ links: [], teamIndex: {}, loaded: true, ensureLoaded: async () => {} });
  useCardStreamResults.setState({ results: {} });
});
afterEach(() => vi.restoreAllMocks());

describe('card texts', () => {
  const game = (sport, fields) => ({ status: 'live', league: { sport }, ...fields });
  it.each([
    ['a basketball quarter and clock', game('basketball', { period: '3', timeElapsed: '2:14' }), 'Q3 · 2:14'],
    ['a football game without a period', game('football', {}), 'Q-'],
    ['a finished football game keeps its last quarter', game('football', { status: 'finished', period: '4', timeElapsed: '0:00' }), 'Q4 · 0:00'],
    ['a baseball inning', game('baseball', { period: '2' }), '2nd'],
    ['an eleventh inning', game('baseball', { period: '11' }), '11th'],
    ['hockey overtime', game('hockey', { period: '4', timeElapsed: '1:00' }), 'OT · 1:00'],
    ['a hockey shoot-out', game('hockey', { period: '5' }), 'SO'],
    ['a second overtime', game('hockey', { period: '7' }), '4OT'],
    ['hockey before the first period', game('hockey', { period: '0' }), '-'],
    ['soccer: the clock alone', game('soccer', { period: '2', timeElapsed: "67'" }), "67'"],
    ['soccer without a clock', game('soccer', {}), ''],
    ['another live sport', game('mma', {}), 'LIVE'],
    ['another finished sport', game('mma', { status: 'finished' }), 'FINAL'],
    ['a scheduled game', game('basketball', { status: 'scheduled', period: '1' }), ''],
  ])('%s', (_name, event, text) => {
    expect(cardStatusText(event)).toBe(text);
  });

  it.each([
    [{ status: 'live', homeScore: 3, awayScore: 1 }, 'home'],
    [{ status: 'finished', awayScore: 2 }, 'away'],
    [{ status: 'live', homeScore: 1, awayScore: 1 }, null],
    [{ status: 'scheduled', homeScore: 3, awayScore: 1 }, null],
  ])('winning side of %o', (event, side) => {
    expect(winningSide(event)).toBe(side);
  });

  it('colours and letters a name the same way every time', () => {
    expect(nameHueColour('')).toBe('hsl(0 65% 40%)');
    expect(nameHueColour('A')).toBe('hsl(65 65% 40%)');
    expect(nameHueColour('AB')).toBe('hsl(281 65% 40%)');
    expect(teamColour('AB')).toBe('hsl(281, 60%, 45%)');
    // a long name wraps the hash past 32 bits and still gives a hue in range
    expect(nameHueColour('Wolverhampton Wanderers Football Club')).toMatch(/^hsl\((\d|[1-9]\d|[12]\d\d|3[0-5]\d) 65% 40%\)$/);
    expect(nameInitials('  new york  knicks ')).toBe('NY');
    expect(nameInitials('Arsenal')).toBe('A');
  });

});

describe('TeamLogo', () => {
  it('falls back to the initials on the name\'s colour when the logo does not load', () => {
    const { container, rerender } = render(<TeamLogo name="Ridge Bears" logo="http://127.0.0.1:9/missing.png" />);
    fireEvent.error(container.querySelector('img'));
    const circle = container.querySelector('.sports-team-initials');
    expect(circle.textContent).toBe('RB');
    const colour = circle.style.background;
    expect(colour).not.toBe('');
    rerender(<TeamLogo name="Ridge Bears" />);
    expect(container.querySelector('.sports-team-initials').style.background).toBe(colour);
    rerender(<TeamLogo name="Harbor Gulls" />);
    expect(container.querySelector('.sports-team-initials').style.background).not.toBe(colour);
  });
});

describe('GameCard', () => {
  it('draws a live team game with scores, status and the league, and a scheduled one with VS', () => {
    const [live, scheduled] = eventsOf('scoreboard-team.json', 'nba');
    const onClick = vi.fn();
    render(<><GameCard event={live} onClick={onClick} /><GameCard event={scheduled} /></>);
    const card = screen.getByRole('button', { name: 'Harbor Gulls vs Ridge Bears, LIVE' });
    expect(within(card).getByText('14')).toBeTruthy();
    expect(within(card).getByText('21').className).toBe('winning');
    expect(within(card).getByText('Q2 · 5:32')).toBeTruthy();
    expect(within(card).getAllByText('LIVE').length).toBeGreaterThan(0);
    fireEvent.keyDown(card, { key: 'Enter' });
    expect(onClick).toHaveBeenCalledWith(live);
    const next = screen.getByRole('button', { name: /Coast Rays, Scheduled$/ });
    expect(within(next).getByText('VS')).toBeTruthy();
  });

  it.each([
    ['a fight card', 'scoreboard-ufc.json', 'ufc', (card) => {
      expect(within(card).getByText('Fight Card')).toBeTruthy();
      expect(within(card).getAllByText('vs').length).toBeGreaterThan(0);
    }],
    ['a race with its podium', 'scoreboard-f1.json', 'f1', (card) => {
      expect(['1st', '2nd', '3rd'].every((place) => within(card).queryByText(place))).toBe(true);
    }],
    ['a golf leaderboard', 'scoreboard-golf.json', 'pga', (card) => {
      expect(within(card).getByText('Pos')).toBeTruthy();
      const rows = card.querySelectorAll('tbody tr');
      expect(rows.length).toBeLessThanOrEqual(5);
      expect(rows[0].className).toBe('leader');
    }],
    ['a tennis match', 'scoreboard-tennis.json', 'atp', (card) => {
      expect(within(card).getByText('VS')).toBeTruthy();
      expect(card.querySelector('.sports-card-match')).not.toBeNull();
    }],
  ])('draws %s', (_name, file, league, check) => {
    const [event] = eventsOf(file, league);
    const { container } = render(<GameCard event={event} />);
    expect(within(container).getByText(event.title)).toBeTruthy();
    check(container.querySelector('.sports-game-card'));
  });

  it('keeps the fight-card body without bouts for UFC only, and marks an empty golf score even', () => {
    const [ufc] = eventsOf('scoreboard-ufc.json', 'ufc');
    const { container, unmount } = render(<GameCard event={{ ...ufc, matches: [] }} />);
    expect(container.querySelector('.shape-fight')).not.toBeNull();
    expect(screen.queryByText('Fight Card')).toBeNull();
    unmount();
    const [golf] = eventsOf('scoreboard-golf.json', 'pga');
    const other = { ...golf, league: { id: 'nba', name: 'NBA', sport: 'basketball' } };
    const { container: second, unmount: unmountSecond } = render(<GameCard event={other} />);
    expect(second.querySelector('.shape-team')).not.toBeNull();
    unmountSecond();
    render(<GameCard event={{ ...golf, matches: [{ id: 'p', awayName: 'Even Par', position: 1, subtitle: '' }] }} />);
    const cell = screen.getByText('E');
    expect(cell.className).toBe('sports-par even');
  });

  it('plays a linked channel from the library, and searches its name when it is gone', async () => {
    const [live] = eventsOf('scoreboard-team.json', 'nba');
    useTeamChannelLinksStore.setState({ teamIndex: { 'nba:12': [link('s1', 'Bears One', 0), link('s2', 'Bears Two', 1)] } });
    const query = vi.spyOn(db, 'query').mockImplementation(async (_sql, [id]) => (id === 's1' ? [{ stream_id: 's1', name: 'Bears One' }] : []));
    const onPlayChannel = vi.fn();
    const onChannelClick = vi.fn();
    const onClick = vi.fn();
    render(<GameCard event={live} onClick={onClick} onPlayChannel={onPlayChannel} onChannelClick={onChannelClick} />);
    await act(async () => { fireEvent.click(screen.getByTitle('Watch on: Bears One')); });
    expect(onPlayChannel).toHaveBeenCalledWith({ stream_id: 's1', name: 'Bears One' });
    fireEvent.click(screen.getByTitle('Bears One (+1 Backup Channels)'));
    await act(async () => { fireEvent.click(screen.getByRole('menuitem', { name: /Backup 1/ })); });
    expect(onChannelClick).toHaveBeenCalledWith('Bears Two');
    expect(query).toHaveBeenCalledTimes(2);
    expect(onClick).not.toHaveBeenCalled();
  });

  it('searches streams on the first press, hides them on the second and searches again on the third', async () => {
    const [live] = eventsOf('scoreboard-team.json', 'nba');
    findGameStreams.mockResolvedValueOnce([{ stream_id: 'c1', name: 'Loop Sports HD' }]).mockResolvedValueOnce([]);
    const onPlayChannel = vi.fn();
    const onSearchTeams = vi.fn();
    render(<GameCard event={live} onChannelClick={vi.fn()} onSearchTeams={onSearchTeams} onPlayChannel={onPlayChannel} />);
    const list = () => screen.getByText('List Streams Here').closest('button');
    await act(async () => { fireEvent.click(list()); });
    expect(findGameStreams).toHaveBeenCalledWith(expect.any(Array), 'nba', 15);
    fireEvent.click(screen.getByText('Loop Sports HD'));
    expect(onPlayChannel).toHaveBeenCalledWith({ stream_id: 'c1', name: 'Loop Sports HD' });
    expect(screen.getByText('Loop Sports HD').className).toContain('active');
    expect(list().title).toBe('Hide search results');
    await act(async () => { fireEvent.click(list()); });
    expect(screen.queryByText('Loop Sports HD')).toBeNull();
    await act(async () => { fireEvent.click(list()); });
    expect(findGameStreams).toHaveBeenCalledTimes(2);
    expect(screen.getByText('No streams found')).toBeTruthy();
    fireEvent.click(screen.getByText('Search'));
    expect(onSearchTeams).toHaveBeenCalledWith(expect.stringMatching(/\S/));
  });

  it('records a broadcast pill as the chosen channel and passes its name on', () => {
    const [live] = eventsOf('scoreboard-team.json', 'nba');
    const onChannelClick = vi.fn();
    const onClick = vi.fn();
    render(<GameCard event={live} onClick={onClick} onChannelClick={onChannelClick} />);
    const pill = screen.getAllByText('Loop Sports')[0];
    fireEvent.click(pill);
    expect(onChannelClick).toHaveBeenCalledWith('Loop Sports');
    expect(onClick).not.toHaveBeenCalled();
    expect(pill.className).toContain('active');
  });
});

describe('LinkedChannelPlayButton', () => {
  it('draws nothing without links, one button for one link, and a menu of primary and backups for more', () => {
    const onPlay = vi.fn();
    const { container, rerender } = render(<LinkedChannelPlayButton links={[]} onPlay={onPlay} />);
    expect(container.innerHTML).toBe('');
    rerender(<LinkedChannelPlayButton links={[link('a', 'Alpha', 0)]} onPlay={onPlay} />);
    expect(screen.getAllByRole('button')).toHaveLength(1);
    const links = [link('a', 'Alpha', 0), link('b', 'Bravo', 1), link('c', 'Charlie', 2)];
    rerender(<LinkedChannelPlayButton links={links} onPlay={onPlay} />);
    fireEvent.click(screen.getByTitle('Alpha (+2 Backup Channels)'));
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('Backup Streams (3)')).toBeTruthy();
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['PrimaryAlpha', 'Backup 1Bravo', 'Backup 2Charlie']);
    fireEvent.click(within(menu).getByText('Charlie'));
    expect(onPlay).toHaveBeenCalledWith(links[2]);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByTitle('Alpha (+2 Backup Channels)'));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('SportsErrorBoundary', () => {
  it('shows the failure and draws the children again on "Try Again"', () => {
    let broken = true;
    const Child = () => {
      if (broken) throw new Error('scoreboard broke');
      return <p>scores</p>;
    };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<SportsErrorBoundary><Child /></SportsErrorBoundary>);
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('scoreboard broke')).toBeTruthy();
    broken = false;
    fireEvent.click(screen.getByText('Try Again'));
    expect(screen.getByText('scores')).toBeTruthy();
  });
});
