import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTvmazeServer } from '../../../tests/fakes/tvmaze_server.mjs';
import '../i18n/index.js';
import { setShellFetchImplementation } from '../platform/shellFetch.js';
import { fetchFrom } from '../test/fakeShellFetch.js';
import { installFakeShell } from '../test/fakeShell.js';
import TvCalendarPage from './TvCalendarPage.jsx';

const ZONES = ['Pacific/Honolulu', 'Pacific/Kiritimati'];
const zone = process.env.TZ;

function calendarEpisode(overrides) {
  return {
    tvmaze_episode_id: 1, airdate: '2026-01-15', airtime: '20:00', airstamp: null, episode_name: 'Pilot',
    season: 1, episode: 1, show_name: 'Kitchen Nights', channel_name: 'Loopback One', show_image: null, ...overrides,
  };
}

function favorite(tvmazeId, overrides = {}) {
  return {
    tvmaze_id: tvmazeId, show_name: `Show ${tvmazeId}`, show_image: null, channel_name: 'Loopback One', channel_id: null,
    status: 'Running', last_synced: null, auto_add_to_watchlist: false, watchlist_reminder_enabled: true,
    watchlist_reminder_minutes: 5, watchlist_autoswitch_enabled: false, watchlist_autoswitch_seconds: 30, ...overrides,
  };
}

let shell;
function install(commands = {}) {
  shell = installFakeShell({
    commands: {
      get_calendar_episodes: () => [],
      get_tracked_shows: () => [],
      ...commands,
    },
  });
  return shell;
}

const tab = (key) => document.querySelector(`.tvcp-topbar [data-key="${key}"]`);
const cell = (date) => document.querySelector(`.tvcp-cell[data-date="${date}"]`);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setShellFetchImplementation(null);
  process.env.TZ = zone;
});

describe('the month grid', () => {
  it.each(ZONES)('in %s lists a day\'s episodes in their own cell: three, then "+2 more"', async (tz) => {
    process.env.TZ = tz;
    vi.setSystemTime(new Date(2026, 0, 10, 23, 30));
    const episodes = ['21:00', '08:00', '12:00', '23:00', '06:00'].map((airtime, index) => calendarEpisode({
      tvmaze_episode_id: index + 1, airtime, show_name: `Show ${airtime}`,
      // Late in UTC: in Honolulu the instant is still the 14th, the listing date is the 15th.
      airstamp: index === 0 ? '2026-01-15T02:00:00+00:00' : null,
    }));
    install({ get_calendar_episodes: ({ month }) => (month === '2026-01' ? episodes : []) });
    render(<TvCalendarPage onClose={() => {}} onPlayChannel={() => {}} />);
    await waitFor(() => expect(cell('2026-01-15')).not.toBeNull());
    const fifteenth = cell('2026-01-15');
    expect(fifteenth.querySelector('.tvcp-cell-day').textContent).toBe('15');
    expect(within(fifteenth).getAllByRole('button').map((line) => line.querySelector('.tvcp-cell-show').textContent))
      .toEqual(['Show 06:00', 'Show 08:00', 'Show 12:00']);
    expect(fifteenth.textContent).toContain('+2 more');
    expect(cell('2026-01-14').querySelectorAll('.tvcp-cell-episode')).toHaveLength(0);
    expect(cell('2026-01-10').classList.contains('today')).toBe(true);
    expect(tab('calendar').classList.contains('active')).toBe(true);
  });

  it('from January 31 goes to February, then March', async () => {
    vi.setSystemTime(new Date(2026, 0, 31, 12));
    install();
    render(<TvCalendarPage />);
    await screen.findByText('January 2026');
    fireEvent.click(screen.getByRole('button', { name: /Next/ }));
    await screen.findByText('February 2026');
    fireEvent.click(screen.getByRole('button', { name: /Next/ }));
    await screen.findByText('March 2026');
    expect(shell.callsOf('get_calendar_episodes').map((args) => args.month)).toEqual(['2026-01', '2026-02', '2026-03']);
    // March 2026 starts on a Sunday: no leading cells.
    await waitFor(() => expect(cell('2026-03-01')).not.toBeNull());
    expect(document.querySelectorAll('.tvcp-cell.other-month')).toHaveLength(0);
  });

  it('opens an episode\'s details and plays its channel by name', async () => {
    vi.setSystemTime(new Date(2026, 0, 10, 12));
    install({
      get_calendar_episodes: () => [calendarEpisode({ tvmaze_episode_id: 1002 })],
      get_episode_details: ({ tvmazeEpisodeId }) => ({
        id: tvmazeEpisodeId, name: 'Today', season: 1, number: 2, airdate: '2026-01-15', airtime: '20:00', runtime: 60,
        summary: '<p>A <b>big</b> night.</p>', image: null, _embedded: { show: { name: 'Kitchen Nights' } },
      }),
    });
    const onPlayChannel = vi.fn();
    render(<TvCalendarPage onPlayChannel={onPlayChannel} />);
    const line = await screen.findByTitle('Kitchen Nights S1E1 on Loopback One - Click for details');
    fireEvent.click(line);
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('A big night.');
    expect(within(dialog).getByText('S1E2')).toBeTruthy();
    expect(within(dialog).getByText('Thursday, January 15, 2026')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: /Watch on Loopback One/ }));
    expect(onPlayChannel).toHaveBeenCalledWith('Loopback One');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('hands the sync\'s episodes over and tells how many were added', async () => {
    vi.setSystemTime(new Date(2026, 0, 10, 12));
    install({ sync_tvmaze_shows: () => ({ synced_count: 1, watchlist_added_count: 2, episodes_to_add: [{ tvmaze_episode_id: 1 }, { tvmaze_episode_id: 2 }] }) });
    const handOver = vi.fn(async (list) => ({ added: list.length }));
    render(<TvCalendarPage handOver={handOver} />);
    await screen.findByText('January 2026');
    fireEvent.click(screen.getByRole('button', { name: /Sync/ }));
    await screen.findByText('Added 2 episodes to your watchlist');
    expect(screen.getByText('Sync Complete')).toBeTruthy();
    expect(handOver).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(shell.callsOf('get_calendar_episodes')).toHaveLength(2));
  });
});

describe('the settings tab', () => {
  it.each([
    ['a sync that added rows', () => ({ synced_count: 1, episodes_to_add: [{ tvmaze_episode_id: 1 }] }), 'Synced 1 show, added 1 episode to watchlist', 'success'],
    ['a sync that added none', () => ({ synced_count: 3, episodes_to_add: [] }), 'Synced 3 shows', 'success'],
    ['a failed sync', () => { throw 'Failed to get database connection'; }, 'Sync failed: Failed to get database connection', 'error'],
  ])('%s', async (_name, sync, status, tone) => {
    vi.setSystemTime(new Date(2026, 0, 10, 12));
    install({ sync_tvmaze_shows: sync });
    render(<TvCalendarPage handOver={async (list) => list.length} />);
    fireEvent.click(tab('settings'));
    fireEvent.click(screen.getByRole('button', { name: 'Sync Now' }));
    const line = await screen.findByText(status);
    expect(line.className).toContain(tone);
    expect(screen.getByRole('button', { name: 'Sync Now' }).disabled).toBe(false);
  });

  it('binds the auto-sync toggle to its setting', async () => {
    install();
    const { useSettingsStore } = await import('../settings/index.js');
    const setter = vi.fn();
    const kept = useSettingsStore.getState().setTvCalendarAutoSync;
    useSettingsStore.setState({ tvCalendarAutoSync: true, setTvCalendarAutoSync: setter });
    render(<TvCalendarPage />);
    fireEvent.click(tab('settings'));
    const toggle = screen.getByRole('checkbox', { name: 'Auto-sync episodes' });
    expect(toggle.checked).toBe(true);
    fireEvent.click(toggle);
    expect(setter).toHaveBeenCalledWith(false);
    useSettingsStore.setState({ setTvCalendarAutoSync: kept });
  });
});

describe('the day schedule', () => {
  const scheduleDates = (calls) => calls.map((call) => new URL(call.url).searchParams.get('date'));

  it.each([
    // Honolulu at 20:00 on the 10th is already the 11th in UTC.
    ['Pacific/Honolulu', Date.UTC(2026, 0, 11, 6, 0)],
    // Kiritimati at 02:00 on the 10th is still the 9th in UTC.
    ['Pacific/Kiritimati', Date.UTC(2026, 0, 9, 12, 0)],
  ])('in %s opens on the local date in its field, badge and request', async (tz, instant) => {
    process.env.TZ = tz;
    vi.setSystemTime(instant);
    const fake = createTvmazeServer();
    const client = fetchFrom(fake);
    setShellFetchImplementation(client.fetch);
    install();
    render(<TvCalendarPage />);
    fireEvent.click(tab('upcoming'));
    await screen.findByText('Stream Street');
    expect(screen.getByLabelText('Day').value).toBe('2026-01-10');
    const badge = document.querySelector('.tvcp-day-badge');
    expect([badge.dataset.date, badge.classList.contains('today'), badge.querySelector('strong').textContent]).toEqual(['2026-01-10', true, '10']);
    expect(scheduleDates(client.calls)).toEqual(['2026-01-10']);
    expect(new URL(client.calls[0].url).searchParams.get('country')).toBe('US');
    // News and Spanish are left out; a show without a language is listed, a nameless episode by its number.
    expect(screen.queryByText('Evening Bulletin')).toBeNull();
    expect(screen.queryByText('Noche de Cocina')).toBeNull();
    expect(screen.getByText('Quiet Hours')).toBeTruthy();
    expect(screen.getByText(/Episode 5/)).toBeTruthy();
    expect(screen.getByText('2 episodes')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Today' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Next day' }));
    await waitFor(() => expect(scheduleDates(client.calls)).toEqual(['2026-01-10', '2026-01-11']));
    expect(screen.getByRole('button', { name: 'Today' })).toBeTruthy();
  });

  it('shows a failed day with Retry, and Retry asks again', async () => {
    vi.setSystemTime(new Date(2026, 0, 10, 12));
    const fake = createTvmazeServer();
    fake.scheduleStatus = 500;
    const client = fetchFrom(fake);
    setShellFetchImplementation(client.fetch);
    install();
    render(<TvCalendarPage />);
    fireEvent.click(tab('upcoming'));
    await screen.findByText('Failed to load upcoming shows');
    expect(screen.getByText('Failed to fetch schedule for 2026-01-10')).toBeTruthy();
    fake.scheduleStatus = 200;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('Stream Street');
    expect(client.calls).toHaveLength(2);
  });

  it('keeps loading while a day hangs, and another day still loads', async () => {
    vi.setSystemTime(new Date(2026, 0, 10, 12));
    const fake = createTvmazeServer();
    fake.scheduleHang = true;
    const client = fetchFrom(fake);
    setShellFetchImplementation(client.fetch);
    install();
    render(<TvCalendarPage />);
    fireEvent.click(tab('upcoming'));
    await screen.findByText('Loading upcoming episodes...');
    fake.scheduleHang = false;
    fireEvent.click(screen.getByRole('button', { name: 'Next day' }));
    await screen.findByText('Stream Street');
    expect(scheduleDates(client.calls)).toEqual(['2026-01-10', '2026-01-11']);
    expect(document.querySelector('.tvcp-day-badge').dataset.date).toBe('2026-01-11');
  });
});

describe('My Shows', () => {
  const detailsOf = (tvmazeId) => ({
    details: { id: tvmazeId, name: `Show ${tvmazeId}` },
    episodes: [
      { id: tvmazeId * 10 + 1, name: 'Gone', season: 1, number: 1, airdate: '2026-01-05', airtime: '20:00', airstamp: '2026-01-05T20:00:00+00:00', runtime: 30, image: null, summary: null },
      { id: tvmazeId * 10 + 3, name: 'Later', season: 1, number: 3, airdate: '2026-02-01', airtime: '20:00', airstamp: '2026-02-01T20:00:00+00:00', runtime: 30, image: null, summary: null },
      { id: tvmazeId * 10 + 2, name: 'Soon', season: 1, number: 2, airdate: '2026-01-20', airtime: '20:00', airstamp: '2026-01-20T20:00:00+00:00', runtime: 30, image: null, summary: null },
    ],
  });

  async function openMyShows() {
    render(<TvCalendarPage />);
    fireEvent.click(tab('myshows'));
    return screen.findByText('Next Episode');
  }

  it('fetches stale shows once, and a second open within a day asks for nothing', async () => {
    vi.setSystemTime(Date.UTC(2026, 0, 10, 12));
    install({ get_tracked_shows: () => [favorite(901)], get_show_details_with_episodes: ({ tvmazeId }) => detailsOf(tvmazeId) });
    await openMyShows();
    expect(screen.getByText('Soon')).toBeTruthy();
    expect(document.querySelector('.tvcp-tab-badge').textContent).toBe('1');
    expect(JSON.parse(localStorage.getItem('tvmaze_episode_cache'))['901'].nextAirDate).toBe('2026-01-20');
    cleanup();

    vi.setSystemTime(Date.UTC(2026, 0, 11, 11));
    await openMyShows();
    expect(screen.getAllByText('Soon')).toHaveLength(1);
    expect(shell.callsOf('get_show_details_with_episodes')).toEqual([{ tvmazeId: 901 }]);
  });

  it('ends the spinners when the cache cannot be written', async () => {
    vi.setSystemTime(Date.UTC(2026, 0, 10, 12));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new DOMException('full', 'QuotaExceededError'); });
    install({ get_tracked_shows: () => [favorite(902)], get_show_details_with_episodes: ({ tvmazeId }) => detailsOf(tvmazeId) });
    await openMyShows();
    expect(screen.getByText('Soon')).toBeTruthy();
    expect(screen.queryByText('Loading episodes...')).toBeNull();
  });

  it('reads the list again after a failed Track Show, which may have stored the show', async () => {
    vi.setSystemTime(Date.UTC(2026, 0, 10, 12));
    let stored = [];
    install({
      search_tvmaze: () => [{ score: 1, show: { id: 903, name: 'Show 903', status: 'Running', network: { name: 'Loopback One' }, image: null, summary: '<p>Cooks.</p>' } }],
      add_tv_favorite: (args) => {
        stored = [favorite(args.tvmazeId, { show_name: args.showName, channel_name: args.channelName })];
        throw 'Failed to fetch episodes: timed out';
      },
      get_tracked_shows: () => stored,
    });
    render(<TvCalendarPage />);
    fireEvent.click(tab('search'));
    fireEvent.change(screen.getByPlaceholderText('Search for a TV show...'), { target: { value: '  kitchen ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Track Show' }));
    await screen.findByText('Failed to add show: Failed to fetch episodes: timed out');
    expect(shell.callsOf('search_tvmaze')).toEqual([{ query: 'kitchen' }]);
    expect(shell.callsOf('add_tv_favorite')[0]).toEqual({
      tvmazeId: 903, showName: 'Show 903', showImage: null, channelName: 'Loopback One', channelId: null, status: 'Running',
    });
    expect(document.querySelector('.tvcp-tab-badge').textContent).toBe('1');
  });
});
