import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { installSportsFake } from '../../client/testing.js';
import { useSportsFavoritesStore } from '../../favorites/store.js';
import LeaguesTab from './LeaguesTab.jsx';

let sports;
beforeEach(() => {
  localStorage.clear();
  sports = installSportsFake();
  useSportsFavoritesStore.setState({ favorites: [], repairPromptDismissed: false });
});
afterEach(() => sports.restore());

async function openLeague(sport, league, props = {}) {
  render(<LeaguesTab onSearchChannels={() => {}} {...props} />);
  fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${sport}`) }));
  fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${league}`) }));
}

describe('leagues tab', () => {
  it('lists a team league\'s teams by division, stars a favourite and shows standings by division or conference', async () => {
    await openLeague('Basketball', 'NBA');
    expect(await screen.findByText('Harbor Gulls')).toBeTruthy();
    expect(screen.getByText('4 teams')).toBeTruthy();
    const divisions = [...document.querySelectorAll('.sports-teams-division h4')].map((h) => h.firstChild.textContent);
    expect(divisions).toEqual(['Atlantic Division', 'Central Division', 'Southeast Division', 'Southwest Division']);

    fireEvent.click(screen.getAllByRole('button', { name: 'Add to favorite teams' })[0]);
    expect(useSportsFavoritesStore.getState().favorites).toMatchObject([{ id: '2', leagueId: 'nba' }]);
    expect(await screen.findAllByRole('button', { name: 'Remove from favorite teams' })).toHaveLength(1);

    fireEvent.change(screen.getByPlaceholderText('Search teams by name or location…'), { target: { value: 'vall' } });
    expect(screen.getByText('1 team')).toBeTruthy();

    fireEvent.click(screen.getByRole('tab', { name: 'Standings' }));
    const groups = async () => [...(await screen.findAllByRole('table'))].map((table) => table.previousSibling.textContent);
    expect(await groups()).toEqual(['Northwest', 'Pacific']);
    fireEvent.click(screen.getByText('By Conference'));
    expect(await groups()).toEqual(['East']);
    const row = screen.getByText('Ridge Bears').closest('tr');
    expect(within(row).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['1', 'Ridge Bears', '12', '5', '70.6']);

    fireEvent.click(screen.getByText('Ridge Bears'));
    expect(await screen.findByText('Loading team info…')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Leagues/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'NBA' })).toBeTruthy();
  });

  it('shows the games of a day, searches a network, opens a game and loads another day', async () => {
    const onSearchChannels = vi.fn();
    // The fake's game starts at 18:00 UTC on 10 January 2026.
    const noon = new Date('2026-01-10T18:00:00Z');
    noon.setHours(12, 0, 0, 0);
    await openLeague('Basketball', 'NBA', { onSearchChannels, now: () => noon.getTime() });
    fireEvent.click(await screen.findByRole('tab', { name: 'Games' }));
    const card = await screen.findByText('RB');
    const game = card.closest('[data-id]');
    expect(within(game).getByText('HG')).toBeTruthy();
    fireEvent.click(within(game).getByTitle('Search channels for Loop Sports'));
    expect(onSearchChannels).toHaveBeenCalledWith('Loop Sports');
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(game);
    expect(await screen.findByRole('dialog')).toBeTruthy();

    const dayAfter = new Date(noon.getFullYear(), noon.getMonth(), noon.getDate() + 1);
    const rail = document.querySelector('.sports-teams-date-rail');
    fireEvent.click(within(rail).getByRole('button', { name: new RegExp(`^\\D+${dayAfter.getDate()}$`) }));
    await vi.waitFor(() => expect(sports.fake.requests.map((r) => r.target))
      .toContain('/apis/site/v2/sports/basketball/nba/scoreboard?dates=20260111'));
    // The same answer comes back, but the game of the 10th is not one of the 11th.
    await vi.waitFor(() => expect(document.querySelector('.sports-teams-league [data-id="401001"]')).toBeNull());
    expect(screen.getByRole('button', { name: 'Today' })).toBeTruthy();
  });

  it('the fight league offers only a schedule', async () => {
    await openLeague('MMA & Combat', 'UFC');
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Schedule']);
  });

  it('a failed team list ends in its empty text, and back returns to the picker', async () => {
    sports.fake.status.nhl = 500;
    await openLeague('Hockey', 'NHL');
    expect(await screen.findByText('0 teams')).toBeTruthy();
    fireEvent.click(screen.getByText(/Back to All Leagues/));
    expect(screen.getByText('Explore full schedules, live match updates, division standings, and team rosters')).toBeTruthy();
  });
});
