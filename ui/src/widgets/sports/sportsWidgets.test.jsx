import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { create } from 'zustand';
import '../../i18n/index.js';
import { useTeamChannelLinksStore } from '../../sports/index.js';
import { LiveGameCard } from './LiveGameCard.jsx';
import { LiveGamesModal, TOGGLE_EVENT } from './LiveGamesModal.jsx';
import { SendToScreenPicker } from './SendToScreenPicker.jsx';
import { LiveSportsTicker } from './LiveSportsTicker.jsx';
import { PREFETCH_DELAY_MS, usePrefetchGames } from './usePrefetchGames.js';
import { HIDDEN_EVENTS_KEY } from './rules.js';

const live = vi.hoisted(() => ({ events: [], findGameStreams: null }));
vi.mock('../../sports/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  useLiveSports: () => ({ events: live.events, loading: false }),
  loadSportsSettings: async () => {},
  findGameStreams: (...args) => live.findGameStreams(...args),
  SportsEventDetail: ({ event }) => <div role="dialog" aria-label="detail">{event.id}</div>,
}));

const team = (id, name) => ({ id, name, shortName: name.slice(0, 3).toUpperCase() });
const game = (id, home, away, extra = {}) => ({
  id, status: 'live', startTime: '2026-03-01T19:00:00Z', league: { id: 'nba', name: 'NBA', sport: 'basketball' },
  homeTeam: team(`${id}h`, home), awayTeam: team(`${id}a`, away), homeScore: 10, awayScore: 7, period: 2, title: `${away} at ${home}`,
  ...extra,
});

beforeEach(() => {
  localStorage.clear();
  useTeamChannelLinksStore.setState({ links: [], teamIndex: {}, loaded: true, ensureLoaded: async () => {} });
});
afterEach(() => vi.useRealTimers());

describe('the live sports ticker', () => {
  const ticker = (props = {}) => render(
    <LiveSportsTicker mode="persistent" activeView="none" controlsVisible={false} onDemand={false} onPlayChannelName={() => {}} {...props} />,
  );

  it('hides a match and brings every hidden one back', () => {
    live.events = [game('g1', 'Ridge Bears', 'Harbor Gulls'), game('g2', 'Lake Owls', 'Dune Foxes')];
    ticker();
    fireEvent.contextMenu(screen.getByText(/HAR 7/));
    expect(screen.queryByText('Restore All Hidden')).toBeNull();
    fireEvent.click(screen.getByText('Hide Match'));
    expect(screen.queryByText(/HAR 7/)).toBeNull();
    expect(JSON.parse(localStorage.getItem(HIDDEN_EVENTS_KEY))).toEqual(['g1']);

    fireEvent.contextMenu(screen.getByText(/DUN 7/));
    fireEvent.click(screen.getByText('Restore All Hidden'));
    expect(screen.getByText(/HAR 7/)).toBeTruthy();
    expect(localStorage.getItem(HIDDEN_EVENTS_KEY)).toBeNull();
  });

  it('is gone once its only match is hidden, and for on-demand items, other views and hidden controls in autohide', () => {
    live.events = [game('g1', 'Ridge Bears', 'Harbor Gulls')];
    const { rerender } = ticker();
    const props = { mode: 'persistent', activeView: 'none', controlsVisible: false, onDemand: false, onPlayChannelName: () => {} };
    rerender(<LiveSportsTicker {...props} mode="autohide" />);
    expect(screen.queryByRole('region')).toBeNull();
    rerender(<LiveSportsTicker {...props} mode="autohide" controlsVisible />);
    expect(screen.getByRole('region')).toBeTruthy();
    rerender(<LiveSportsTicker {...props} activeView="guide" />);
    expect(screen.queryByRole('region')).toBeNull();
    rerender(<LiveSportsTicker {...props} onDemand />);
    expect(screen.queryByRole('region')).toBeNull();
    rerender(<LiveSportsTicker {...props} />);
    fireEvent.contextMenu(screen.getByText(/HAR 7/));
    fireEvent.click(screen.getByText('Hide Match'));
    expect(screen.queryByRole('region')).toBeNull();
  });

  it('shows a scheduled game whose start has passed, and opens its details on a click', () => {
    live.events = [game('g3', 'Ridge Bears', 'Harbor Gulls', { status: 'scheduled', startTime: '2020-01-01T00:00:00Z' }),
      game('g4', 'Lake Owls', 'Dune Foxes', { status: 'scheduled', startTime: '2999-01-01T00:00:00Z' })];
    ticker();
    expect(screen.queryByText(/DUN/)).toBeNull();
    fireEvent.click(screen.getByText(/HAR/));
    expect(screen.getByRole('dialog', { name: 'detail' }).textContent).toBe('g3');
  });
});

describe('a live game card', () => {
  const card = (onPlay = vi.fn()) => render(
    <LiveGameCard event={game('g9', 'Ridge Bears', 'Harbor Gulls')} playingId="s2" onPlay={onPlay} onOpen={() => {}} />,
  );

  it('offers only "Find streams" for a team without links, and lists what the search finds', async () => {
    live.findGameStreams = vi.fn(async () => [{ stream_id: 's1', name: 'Sports One' }, { stream_id: 's2', name: 'Sports Two' }]);
    const onPlay = vi.fn();
    card(onPlay);
    expect(screen.getAllByRole('button', { name: 'Find streams' })).toHaveLength(2);
    expect(screen.queryByTitle(/Watch on/)).toBeNull();
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Find streams' })[0]));
    expect(screen.getByText('Available Streams:')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sports Two' }).className).toContain('is-playing');
    fireEvent.click(screen.getByRole('button', { name: 'Sports One' }));
    expect(onPlay).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1' }));
    expect(live.findGameStreams).toHaveBeenCalledWith(expect.any(Array), 'nba', 15);
  });

  it('shows "No streams found" when the search finds nothing or fails', async () => {
    live.findGameStreams = vi.fn(async () => {
      throw new Error('library closed');
    });
    render(<LiveGameCard event={game('g10', 'Lake Owls', 'Dune Foxes')} playingId={null} onPlay={() => {}} onOpen={() => {}} />);
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Find streams' })[0]));
    expect(screen.getByText('No streams found')).toBeTruthy();
  });

  it('plays a linked team\'s first channel and names the backups in its menu', async () => {
    const links = [
      { league_id: 'nba', team_id: 'g9h', stream_id: 'p', channel_name: 'Bears TV', source_id: 'src', priority: 0 },
      { league_id: 'nba', team_id: 'g9h', stream_id: 'b', channel_name: 'Bears Radio', source_id: 'src', priority: 1 },
    ];
    useTeamChannelLinksStore.setState({ teamIndex: { 'nba:g9h': links } });
    card();
    expect(screen.getAllByRole('button', { name: 'Find streams' })).toHaveLength(1);
    fireEvent.click(screen.getByTitle('Bears TV (+1 Backup Channels)'));
    expect(screen.getByText('Ridge Bears Streams (2)')).toBeTruthy();
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent))
      .toEqual(['PrimaryBears TV', 'Backup 1Bears Radio', 'Find streams']);
  });
});

describe('the stream prefetch of the live games', () => {
  function Probe({ shown, games, uiStore, prefetch }) {
    usePrefetchGames(shown, games, { uiStore, prefetch });
    return null;
  }

  it('waits 15 s after the sidebar first shows, and for a running channel sync to end', () => {
    vi.useFakeTimers();
    const uiStore = create(() => ({ channelSyncing: true }));
    const prefetch = vi.fn();
    const games = [game('g1', 'Ridge Bears', 'Harbor Gulls'), game('g2', 'Lake Owls', 'Dune Foxes')];
    const { rerender } = render(<Probe shown={false} games={games} uiStore={uiStore} prefetch={prefetch} />);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS * 2);
    rerender(<Probe shown games={games} uiStore={uiStore} prefetch={prefetch} />);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS - 1);
    expect(prefetch).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(prefetch).not.toHaveBeenCalled();
    act(() => uiStore.setState({ channelSyncing: false }));
    expect(prefetch.mock.calls.map(([id, terms, league, limit]) => [id, Array.isArray(terms), league, limit]))
      .toEqual([['g1', true, 'nba', 15], ['g2', true, 'nba', 15]]);
    rerender(<Probe shown={false} games={games} uiStore={uiStore} prefetch={prefetch} />);
    rerender(<Probe shown games={games} uiStore={uiStore} prefetch={prefetch} />);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS * 2);
    expect(prefetch).toHaveBeenCalledTimes(2);
  });
});

describe('the live games modal', () => {
  it('opens and closes on the controller\'s event and puts the focus on the first card once one exists', () => {
    vi.useFakeTimers();
    live.events = [];
    const { rerender } = render(<LiveGamesModal channel={null} onPlay={() => {}} onPlayChannelName={() => {}} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => { window.dispatchEvent(new Event(TOGGLE_EVENT)); });
    expect(screen.getByText('No Live Games Right Now')).toBeTruthy();
    live.events = [game('g1', 'Ridge Bears', 'Harbor Gulls'), game('g2', 'Lake Owls', 'Dune Foxes')];
    rerender(<LiveGamesModal channel={null} onPlay={() => {}} onPlayChannelName={() => {}} />);
    act(() => { vi.advanceTimersByTime(100); });
    expect(document.activeElement.dataset.eventId).toBe('g1');
    act(() => { window.dispatchEvent(new Event(TOGGLE_EVENT)); });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('sending a picked channel to a screen', () => {
  it('offers the main player and screen 2 in the side-by-side layout, and sends to the chosen screen', () => {
    const onPlayMain = vi.fn();
    const onSendToSlot = vi.fn();
    const onClose = vi.fn();
    render(
      <SendToScreenPicker
        channel={{ stream_id: 's9', name: 'Arena One', direct_url: 'http://127.0.0.1:9/a.ts', source_id: 'src' }}
        multiview={{ layout: 'sbs', slots: [{ id: 2, channelName: 'Loop News' }] }}
        mainName="Ridge Bears TV"
        onPlayMain={onPlayMain}
        onSendToSlot={onSendToSlot}
        onClose={onClose}
      />,
    );
    const targets = screen.getAllByRole('button');
    expect(targets.map((button) => button.textContent)).toEqual(['Main Player — Ridge Bears TV', 'Screen 2 — Loop News']);
    fireEvent.click(targets[1]);
    expect(onSendToSlot).toHaveBeenCalledWith(2, 'Arena One', 'http://127.0.0.1:9/a.ts', 'src');
    expect(onPlayMain).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });
});
