import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../../../i18n/index.js';
import { fixture } from '../../../../../tests/fakes/sports_server.mjs';
import { installSportsFake } from '../../client/testing.js';
import { useSportsFavoritesStore } from '../../favorites/store.js';
import { clearSportsCaches } from '../../live/testing.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { useTeamChannelLinksStore } from '../../links/linkStore.js';
import { db } from '../../../library/index.js';
import FavoritesTab from './FavoritesTab.jsx';

const streams = vi.hoisted(() => ({ find: vi.fn(async () => []) }));
vi.mock('../../streams/gameStreams.js', () => ({ findGameStreams: streams.find }));

const NBA = '/apis/site/v2/sports/basketball/nba';
let sports;

const unresolved = (addedAt, id, name) => ({ id, name, addedAt, needsLeagueResolution: true });
const gulls = { id: '1', name: 'Harbor Gulls', leagueId: 'nba', addedAt: 5, needsLeagueResolution: false };

function setFavorites(favorites, repairPromptDismissed = false) {
  act(() => useSportsFavoritesStore.setState({ favorites, repairPromptDismissed }));
}
const teamRequests = () => sports.fake.requests.filter((r) => /\/teams\/\d+(\?|\/schedule|$)/.test(r.target));

beforeEach(() => {
  delete globalThis.__sportsFavoritesCache;
  delete globalThis.__sportsFavoritesInFlight;
  localStorage.clear();
  sports = installSportsFake();
  Object.assign(sports.fake.answers, {
    [`${NBA}/teams/1`]: fixture('team-page.json'),
    [`${NBA}/teams/1/schedule`]: fixture('team-schedule.json'),
  });
});
afterEach(() => {
  sports.restore();
  setFavorites([]);
});

describe('favourites tab', () => {
  it('invites to browse when there are no favourites', () => {
    const onSelectTab = vi.fn();
    render(<FavoritesTab onSelectTab={onSelectTab} />);
    expect(screen.getByText('No Favorite Teams Added')).toBeTruthy();
    fireEvent.click(screen.getByText('Browse Teams & Leagues'));
    expect(onSelectTab).toHaveBeenCalledWith('leagues');
  });

  it('shows a favourite with its details and fetches them once across two visits', async () => {
    setFavorites([gulls]);
    const first = render(<FavoritesTab />);
    expect(await screen.findByText(/10-4 \(71%\)/)).toBeTruthy();
    expect(screen.getByText('Favorite Teams (1)')).toBeTruthy();
    const fetched = teamRequests().length;
    expect(fetched).toBe(2);
    first.unmount();
    render(<FavoritesTab />);
    expect(screen.getByText(/10-4 \(71%\)/)).toBeTruthy();
    await act(async () => {});
    expect(teamRequests()).toHaveLength(fetched);
  });

  it('shows a live favourite first with its score, and a game of two favourites once under today', async () => {
    clearSportsCaches();
    act(() => useSportsSettingsStore.setState({ loaded: true, liveLeagues: ['nba'] }));
    const bears = { id: '12', name: 'Ridge Bears', leagueId: 'nba', addedAt: 7, needsLeagueResolution: false };
    const gullsOfNba = { ...gulls, id: '7' };
    const elsewhere = { ...bears, id: '12', leagueId: 'nhl', addedAt: 8 };
    setFavorites([elsewhere, gullsOfNba, bears]);
    render(<FavoritesTab />);
    expect(await screen.findByText('1 game scheduled')).toBeTruthy();
    expect(document.querySelectorAll('.sports-teams-today-card')).toHaveLength(1);
    const cards = [...document.querySelectorAll('.sports-teams-fav-card[data-key]')].map((card) => card.dataset.key);
    expect(cards).toEqual(['nba-7', 'nba-12', 'nhl-12']);
    const live = document.querySelector('[data-key="nba-12"] .sports-teams-fav-match');
    expect(live.textContent).toContain('21 -');
    expect(document.querySelector('[data-key="nhl-12"] .sports-teams-fav-match').textContent).toBe('No upcoming game scheduled');
    fireEvent.click(document.querySelector('.sports-teams-today-match'));
    expect(await screen.findByRole('dialog')).toBeTruthy();
    act(() => useSportsSettingsStore.setState({ loaded: false }));
  });

  it.each([
    ['plays the linked channel found in the library', [{ stream_id: 'ch9', name: 'Loop Sports HD' }], 'play'],
    ['searches the link\'s channel name when the channel is gone', [], 'search'],
  ])('a today card %s', async (_, rows, outcome) => {
    clearSportsCaches();
    vi.spyOn(db, 'query').mockResolvedValue(rows);
    const link = { id: 'nba:12:ch9', league_id: 'nba', team_id: '12', stream_id: 'ch9', channel_name: 'Loop Sports', priority: 0 };
    act(() => {
      useSportsSettingsStore.setState({ loaded: true, liveLeagues: ['nba'] });
      useTeamChannelLinksStore.setState({ loaded: true, links: [link], teamIndex: { 'nba:12': [link] } });
    });
    setFavorites([{ id: '12', name: 'Ridge Bears', leagueId: 'nba', addedAt: 7, needsLeagueResolution: false }]);
    const onPlayChannel = vi.fn();
    const onSearchChannels = vi.fn();
    render(<FavoritesTab onPlayChannel={onPlayChannel} onSearchChannels={onSearchChannels} />);
    await screen.findByText('1 game scheduled');
    fireEvent.click(within(document.querySelector('.sports-teams-today-card')).getByText('Loop Sports'));
    await vi.waitFor(() => expect(onPlayChannel.mock.calls.length + onSearchChannels.mock.calls.length).toBe(1));
    if (outcome === 'play') expect(onPlayChannel.mock.calls[0][0]).toMatchObject({ stream_id: 'ch9', name: 'Loop Sports HD' });
    else expect(onSearchChannels).toHaveBeenCalledWith('Loop Sports');
    expect(db.query).toHaveBeenCalledWith(expect.stringContaining('FROM channels WHERE stream_id = ?'), ['ch9']);
    vi.restoreAllMocks();
    act(() => {
      useSportsSettingsStore.setState({ loaded: false });
      useTeamChannelLinksStore.setState({ loaded: false, links: [], teamIndex: {} });
    });
  });

  it('lists a card\'s streams, plays one, and hides the list again; an empty search says so', async () => {
    streams.find.mockResolvedValueOnce([{ stream_id: 'ch1', name: 'Loop Sports HD' }]).mockResolvedValueOnce([]);
    setFavorites([gulls]);
    const onPlayChannel = vi.fn();
    render(<FavoritesTab onPlayChannel={onPlayChannel} />);
    const card = () => document.querySelector('[data-key="nba-1"]');
    fireEvent.click(within(card()).getByText('List Streams Here'));
    fireEvent.click(await within(card()).findByText('Loop Sports HD'));
    expect(onPlayChannel).toHaveBeenCalledWith({ stream_id: 'ch1', name: 'Loop Sports HD' });
    expect(streams.find).toHaveBeenCalledWith(expect.any(Array), 'nba', 15);
    fireEvent.click(within(card()).getByTitle('Hide streams'));
    expect(within(card()).queryByText('Loop Sports HD')).toBeNull();
    fireEvent.click(within(card()).getByText('List Streams Here'));
    expect(await within(card()).findByText('No streams found in current playlists')).toBeTruthy();
  });

  it('marks an unresolved favourite, fetches nothing for it and counts it in the banner', async () => {
    setFavorites([unresolved(1, '77', 'Mystery Club'), unresolved(2, '3', 'Valley Owls')], true);
    render(<FavoritesTab />);
    expect(screen.getByText('2 favorite teams need league confirmation so games are never mixed between sports.')).toBeTruthy();
    expect(screen.getAllByText('Confirm League')).toHaveLength(3);
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {});
    expect(teamRequests()).toEqual([]);
  });
});

describe('league repair dialog', () => {
  const pickLeague = (dialog, name) => fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: name } });

  it('walks the entries: a matching team, then the league alone; the last one closes dialog and banner', async () => {
    setFavorites([unresolved(1, '3', 'Valley Owls'), unresolved(2, '77', 'Mystery Club'), gulls]);
    render(<FavoritesTab />);
    let dialog = screen.getByRole('dialog', { name: 'Confirm favorite teams' });
    expect(within(dialog).getByText('1 of 2')).toBeTruthy();
    expect(within(dialog).getByText('ESPN team ID: 3')).toBeTruthy();
    pickLeague(dialog, 'nhl');
    expect(within(dialog).getByText('Loading…')).toBeTruthy();
    fireEvent.click(await within(dialog).findByText('#3'));
    expect(useSportsFavoritesStore.getState().favorites[0]).toMatchObject({ id: '3', leagueId: 'nhl', needsLeagueResolution: false });

    dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('2 of 2')).toBeTruthy();
    expect(within(dialog).getByText('Mystery Club')).toBeTruthy();
    expect(within(dialog).queryByText('Use this league')).toBeNull();
    pickLeague(dialog, 'mlb');
    expect(await within(dialog).findByText(/No exact team match was found/)).toBeTruthy();
    fireEvent.click(within(dialog).getByText('Use this league'));

    expect(useSportsFavoritesStore.getState()).toMatchObject({ repairPromptDismissed: true });
    expect(useSportsFavoritesStore.getState().favorites[1]).toMatchObject({ id: '77', name: 'Mystery Club', leagueId: 'mlb' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByText(/needs? league confirmation/)).toBeNull();
  });

  it('a failed team list still lets the league be confirmed', async () => {
    sports.fake.status.nba = 500;
    setFavorites([unresolved(1, '3', 'Valley Owls')]);
    render(<FavoritesTab />);
    const dialog = screen.getByRole('dialog');
    pickLeague(dialog, 'nba');
    expect(await within(dialog).findByText(/No exact team match was found/)).toBeTruthy();
    expect(within(dialog).getByText('Use this league')).toBeTruthy();
  });

  it.each(['Skip for now', 'Close'])('"%s" dismisses the prompt; the banner brings it back', (button) => {
    setFavorites([unresolved(1, '3', 'Valley Owls')]);
    render(<FavoritesTab />);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: button }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useSportsFavoritesStore.getState().repairPromptDismissed).toBe(true);
    fireEvent.click(within(screen.getByText(/needs? league confirmation/).parentElement).getByText('Confirm League'));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
