import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { fixture } from '../../../../../tests/fakes/sports_server.mjs';
import { installSportsFake } from '../../client/testing.js';
import { setInvokeImplementation } from '../../../shell/core.js';
import TeamPage from './TeamPage.jsx';

const NBA = '/apis/site/v2/sports/basketball/nba';
const ATHLETE = '/apis/common/v3/sports/basketball/nba/athletes/101';
let sports;

beforeEach(() => {
  sports = installSportsFake();
  Object.assign(sports.fake.answers, {
    [`${NBA}/teams/1?enable=roster`]: fixture('team-page.json'),
    [`${NBA}/teams/1/schedule`]: fixture('team-schedule.json'),
    [ATHLETE]: fixture('athlete.json'),
    [`${ATHLETE}/overview`]: fixture('athlete-overview.json'),
    [`${ATHLETE}/stats`]: { categories: [] },
    [`${ATHLETE}/gamelog`]: fixture('athlete-gamelog.json'),
  });
});
afterEach(() => sports.restore());

const team = { id: '1', name: 'Harbor Gulls', leagueId: 'nba' };

describe('team page', () => {
  it('shows the banner, records, next game and the schedule summary, then the season in series', async () => {
    render(<TeamPage team={team} onClose={() => {}} />);
    expect(await screen.findByText('10-4')).toBeTruthy();
    expect(screen.getByText('6-1')).toBeTruthy();
    expect(screen.getByText('2nd in Pacific')).toBeTruthy();
    const next = screen.getByText('Next Game').closest('button');
    expect(within(next).getByText('@ Valley Owls')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Schedule (6)' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Depth Chart' })).toBeTruthy();
    expect(screen.getByText('Recent Results')).toBeTruthy();

    fireEvent.click(screen.getByText('View Full Schedule (6 Games)'));
    // Three home games against the Bears make one series (2-1); the game away at the Bears stays single.
    const series = screen.getByText('vs RID').closest('button');
    expect(within(series).getByText('2-1')).toBeTruthy();
    expect(within(series).getByText(/3 Games/)).toBeTruthy();
    fireEvent.click(screen.getByText('All Games'));
    expect(screen.queryByText('vs RID')).toBeNull();
  });

  it('lists a twice-listed athlete once and opens the player with profile and game log', async () => {
    const opened = [];
    setInvokeImplementation(async (command, args) => { opened.push([command, args]); });
    render(<TeamPage team={team} onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Roster (2)' }));
    expect(screen.getByText('All (2)')).toBeTruthy();
    expect(screen.getAllByText('Sam Rivers #7')).toHaveLength(1);
    fireEvent.click(screen.getByText('Sam Rivers #7'));

    const dialog = await screen.findByRole('dialog', { name: 'Sam Rivers' });
    expect(within(dialog).getByText('Ht: 6\' 3"')).toBeTruthy();
    expect(within(dialog).getByText('Exp: 5 yrs')).toBeTruthy();
    expect(within(dialog).getByText('22.5')).toBeTruthy();
    // A news link that is no web address is not opened.
    fireEvent.click(within(dialog).getByText('Rivers scores 40'));
    expect(opened).toEqual([]);
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Game Log (1)' }));
    expect(within(dialog).getByText('W 101-99')).toBeTruthy();
    expect(within(dialog).getByText('31')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Season Stats' }));
    expect(within(dialog).getByText('Career season statistics not available.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('loads the extra tabs when first opened: depth chart, injuries and news with web links only', async () => {
    const opened = [];
    setInvokeImplementation(async (command, args) => { opened.push([command, args.url]); });
    Object.assign(sports.fake.answers, {
      [`${NBA}/teams/1/depthcharts`]: { depthchart: [{ id: 'b', name: 'Base', positions: { pg: {
        position: { displayName: 'Point Guard', abbreviation: 'PG' },
        athletes: [{ id: '102', displayName: 'Alex Stone', jersey: '21' }, { id: '101', displayName: 'Sam Rivers' }],
      } } }] },
      [`${NBA}/news?team=1`]: { articles: [
        { id: 'a1', headline: 'Gulls win again', links: { web: { href: 'https://news.test/gulls' } } },
        { id: 'a2', headline: 'Local file', links: { web: { href: 'file:///etc/hosts' } } },
      ] },
    });
    render(<TeamPage team={team} onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Depth Chart' }));
    const starter = (await screen.findByText('Alex Stone')).closest('button');
    expect(starter.className).toContain('starter');
    expect(within(starter).getByText('1')).toBeTruthy();

    fireEvent.click(screen.getByRole('tab', { name: 'Injuries' }));
    expect(await screen.findByRole('tab', { name: 'Injuries (1)' })).toBeTruthy();
    const badge = screen.getByText('Day-To-Day');
    expect(badge.className).toContain('questionable');
    expect(screen.getByText('Ankle soreness')).toBeTruthy();

    fireEvent.click(screen.getByRole('tab', { name: 'News' }));
    fireEvent.click(await screen.findByText('Gulls win again'));
    fireEvent.click(screen.getByText('Local file'));
    expect(opened).toEqual([['plugin:opener|open_url', 'https://news.test/gulls']]);
  });

  it.each([
    ['a World Cup team has no depth chart', { id: '5', name: 'Northland', leagueId: 'soccer-fifa.world' }, false],
    ['an NFL team has one', { id: '5', name: 'Northland', leagueId: 'nfl' }, true],
  ])('%s', async (_, which, shown) => {
    render(<TeamPage team={which} onClose={() => {}} />);
    await screen.findByRole('tab', { name: /Schedule/ });
    expect(Boolean(screen.queryByRole('tab', { name: 'Depth Chart' }))).toBe(shown);
  });

  it('without any league shows only the message and a close button', () => {
    const onClose = vi.fn();
    render(<TeamPage team={{ id: '9', name: 'Somewhere FC' }} onClose={onClose} />);
    expect(screen.getByText('Unable to determine the league for this team.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
    expect(sports.fake.requests).toEqual([]);
  });
});
