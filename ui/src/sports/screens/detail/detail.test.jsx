import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { fixture } from '../../../../../tests/fakes/sports_server.mjs';
import { normalizeSportsEvent } from '../../records/events.js';
import { gameSummaryOf, loadGameSummary } from '../../records/summary.js';
import { GameDetailModal, detailLayoutOf } from './GameDetailModal.jsx';
import { matchEventMark } from './RugbyLayout.jsx';
import { playSide } from './TeamSportLayout.jsx';

vi.mock('../../records/summary.js', async (importOriginal) => ({ ...await importOriginal(), loadGameSummary: vi.fn() }));

const eventOf = (file, league, index = 0) => normalizeSportsEvent(fixture(file).events[index], league);
const league = (id, sport) => ({ id, name: id.toUpperCase(), sport });

async function open(event, summary = null, props = {}) {
  loadGameSummary.mockResolvedValue(summary);
  const onClose = vi.fn();
  const view = render(<GameDetailModal event={event} onClose={onClose} {...props} />);
  await act(async () => {});
  return { ...view, onClose, dialog: screen.getByRole('dialog') };
}

beforeEach(() => loadGameSummary.mockReset());

describe('layout choice', () => {
  it.each([
    ['ufc', 'mma', [], 'fight'],
    ['ufc', 'mma', undefined, 'team'],
    ['f1', 'racing', [], 'race'],
    ['nascar', 'racing', [], 'race'],
    ['lpga', 'golf', [], 'golf'],
    ['wta', 'tennis', [], 'tennis'],
    ['rugby-164205', 'rugby', undefined, 'rugby'],
    ['nfl', 'football', undefined, 'team'],
    ['nba', 'basketball', [], 'team'],
  ])('%s (%s) with matches %o -> %s', (id, sport, matches, layout) => {
    expect(detailLayoutOf({ league: league(id, sport), matches })).toBe(layout);
  });

  it.each([
    ['Try', 'try'], ['Conversion', 'conversion'], ['Penalty Goal', 'penalty'], ['Drop Goal', 'drop'],
    ['Yellow Card', 'yellow'], ['Red Card', 'red'], ['Substitution', 'substitution'], ['Kick', 'other'],
  ])('marks a %s', (type, kind) => {
    expect(matchEventMark(type).kind).toBe(kind);
  });

  it.each([
    [{ teamId: '12' }, 'home'], [{ teamId: '7' }, 'away'], [{ teamId: '99' }, null], [{ teamId: '' }, null],
  ])('puts the scoring play %o on side %s', (play, side) => {
    expect(playSide(play, { homeTeam: { id: '12' }, awayTeam: { id: '7' } }, { homeTeam: { id: '12' }, awayTeam: { id: '7' } })).toBe(side);
  });
});

describe('GameDetailModal', () => {
  it('shows a team game\'s stats, opens the players tab on the side that has them, and closes on Escape', async () => {
    const event = eventOf('scoreboard-team.json', 'nfl');
    const { dialog, onClose } = await open(event, gameSummaryOf(fixture('summary-football.json')));
    expect(loadGameSummary).toHaveBeenCalledWith('401001', 'nfl');
    const row = within(dialog).getByText('1st Downs').closest('tr');
    expect([...row.children].map((cell) => cell.textContent)).toEqual(['-', '1st Downs', '14']);
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Players' }));
    expect(within(dialog).getByText('Ridge Bears Passing')).toBeTruthy();
    expect(within(dialog).getByText('Quinn Back')).toBeTruthy();
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('gives each team-game tab its "not available" text on an empty answer and closes on the backdrop', async () => {
    const event = eventOf('scoreboard-team.json', 'nfl');
    const { dialog, onClose } = await open(event, null);
    const tab = (name) => fireEvent.click(within(dialog).getByRole('tab', { name }));
    expect(within(dialog).getByText('Team statistics not available for this game.')).toBeTruthy();
    tab('Players');
    expect(within(dialog).getByText('Player statistics not available for this game.')).toBeTruthy();
    tab('Scoring Plays');
    expect(within(dialog).getByText('No scoring plays available for this game.')).toBeTruthy();
    tab('Game Info');
    expect(within(dialog).queryByText('Attendance')).toBeNull();
    expect(within(dialog).getAllByText('Loop Sports').length).toBeGreaterThan(0);
    fireEvent.click(dialog.parentElement);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the attendance only above 0, with digit grouping, and passes a "Watch on" channel', async () => {
    const event = eventOf('scoreboard-team.json', 'nfl');
    const onChannelClick = vi.fn();
    const { dialog, unmount } = await open(event, { ...gameSummaryOf(fixture('summary-football.json')), attendance: 61234, officials: ['Ref One'] }, { onChannelClick });
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Game Info' }));
    expect(within(dialog).getByText('61,234')).toBeTruthy();
    expect(within(dialog).getByText('Ref One')).toBeTruthy();
    fireEvent.click(within(dialog).getAllByText('Loop Sports')[0]);
    expect(onChannelClick).toHaveBeenCalledWith('Loop Sports');
    unmount();
    const second = await open(event, { ...gameSummaryOf(fixture('summary-football.json')), attendance: 0 });
    fireEvent.click(within(second.dialog).getByRole('tab', { name: 'Game Info' }));
    expect(within(second.dialog).queryByText('Attendance')).toBeNull();
  });

  it('draws a rugby timeline by side, and its "not available" texts on an empty answer', async () => {
    const event = { ...eventOf('scoreboard-team.json', 'rugby-164205'), league: league('rugby-164205', 'rugby'), homeTeam: { id: '1', name: 'Home XV' }, awayTeam: { id: '2', name: 'Away XV' } };
    const { dialog, unmount } = await open(event, gameSummaryOf(fixture('summary-rugby.json')));
    const first = within(dialog).getByText(/Try — J\. Wing/).closest('li');
    expect(first.className).toContain('home');
    expect(first.className).toContain('kind-try');
    unmount();
    const empty = await open(event, null);
    expect(within(empty.dialog).getByText('Match events not available.')).toBeTruthy();
    fireEvent.click(within(empty.dialog).getByRole('tab', { name: 'Lineups' }));
    expect(within(empty.dialog).getByText('Lineups not available.')).toBeTruthy();
  });

  it.each([
    ['a fight card', 'scoreboard-ufc.json', 'ufc', (dialog, event) => {
      const bouts = dialog.querySelectorAll('.sports-detail-bout');
      expect(bouts).toHaveLength(event.matches.length);
      expect(within(bouts[bouts.length - 1]).getByText('Main Event')).toBeTruthy();
    }, 'Fight Card'],
    ['a race', 'scoreboard-f1.json', 'f1', (dialog) => {
      expect(within(dialog).getByText('Race Results')).toBeTruthy();
      expect(dialog.querySelectorAll('tr.podium').length).toBeLessThanOrEqual(3);
    }, 'Race results not yet available.'],
    ['a golf leaderboard', 'scoreboard-golf.json', 'pga', (dialog, event) => {
      const rounds = event.matches[0].roundScores.length;
      const heads = [...dialog.querySelectorAll('thead th')].map((cell) => cell.textContent);
      expect(heads).toEqual(['Pos', 'Player', ...Array.from({ length: rounds }, (_, i) => `R${i + 1}`), 'Total']);
    }, 'Leaderboard not yet available.'],
    ['a tennis draw', 'scoreboard-tennis.json', 'atp', (dialog, event) => {
      expect(dialog.querySelectorAll('.sports-detail-tennis-match')).toHaveLength(event.matches.length);
    }, 'Matches not yet available.'],
  ])('draws %s from the event, and its empty text without matches', async (_name, file, key, check, emptyText) => {
    const event = eventOf(file, key);
    const { dialog, unmount } = await open(event, null);
    check(dialog, event);
    unmount();
    const empty = await open({ ...event, matches: [] }, null);
    if (key === 'ufc') expect(empty.dialog.querySelectorAll('.sports-detail-bout')).toHaveLength(0);
    else expect(within(empty.dialog).getByText(emptyText)).toBeTruthy();
  });
});
