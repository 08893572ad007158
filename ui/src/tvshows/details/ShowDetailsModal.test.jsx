import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { openAccess, rows } from '../../library/access/testing.js';
import ShowDetailsModal from './ShowDetailsModal.jsx';
import { handAddedProgram } from './ShowNotificationsModal.jsx';

const NOW = Date.UTC(2025, 2, 10, 12);
const EPISODES = [
  { id: 10, name: 'Tonight', season: 1, number: 1, airdate: '2025-03-10', airstamp: '2025-03-10T23:00:00+00:00', runtime: 30 },
  { id: 11, name: 'Tomorrow', season: 1, number: 2, airdate: '2025-03-11', airstamp: null },
  { id: 9, name: 'Gone', season: 1, number: 0, airdate: '2025-03-01', airstamp: '2025-03-01T20:00:00Z' },
];
const handed = (episode) => ({
  tvmaze_id: 1, episode_id: episode.id, show_name: 'Kitchen', episode_name: episode.name, season: 1, episode: episode.number,
  airdate: episode.airdate, airtime: null, airstamp: episode.airstamp, runtime: episode.runtime ?? null, channel_id: 'c1',
  reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds: 30,
});

async function open({ channelName, details = { id: 1, name: 'Kitchen', status: 'Running' }, wait = 'Next Episode' }) {
  const { db, access, file } = await openAccess({ now: NOW });
  file.run("INSERT INTO channels (stream_id, name, source_id) VALUES ('c1', 'One', 's1')");
  const calls = [];
  const answers = {
    get_show_watchlist_settings: () => ({ auto_add_to_watchlist: false }),
    get_show_details_with_episodes: () => ({ details, episodes: EPISODES }),
    update_show_watchlist_settings: () => null,
    add_show_episodes_to_watchlist: () => EPISODES.slice(0, 2).map(handed),
  };
  const invoke = vi.fn(async (cmd, args) => {
    calls.push([cmd, args]);
    return answers[cmd]();
  });
  render(<ShowDetailsModal isOpen tvmazeId={1} showName="Kitchen" channelName={channelName} onClose={() => {}}
    invoke={invoke} db={db} access={access} now={() => NOW} />);
  await screen.findByText(wait);
  return { calls, file, invoke };
}

const settingsSaved = (calls) => calls.filter(([cmd]) => cmd === 'update_show_watchlist_settings').map(([, args]) => args);

describe('show details', () => {
  it('lists tonight\'s episode as the next one and leaves out the aired', async () => {
    await open({ channelName: 'One' });
    expect(screen.getByText('Tonight')).toBeTruthy();
    expect(screen.getByText('Tomorrow')).toBeTruthy();
    expect(screen.queryByText('Gone')).toBeNull();
  });

  it('asks for a channel before auto-add and leaves the box off', async () => {
    const { calls } = await open({ channelName: null });
    const box = screen.getByRole('checkbox', { name: 'Auto-add new episodes to Watchlist' });
    fireEvent.click(box);
    expect(screen.getByText('Please set a channel for this show first')).toBeTruthy();
    expect(box.checked).toBe(false);
    expect(settingsSaved(calls)).toEqual([]);
  });

  it('saves auto-add, hands the episodes over and says how many; unchecking stores the defaults and keeps the rows', async () => {
    const { calls, file } = await open({ channelName: 'One' });
    const updated = vi.fn();
    window.addEventListener('watchlist-updated', updated);
    const box = screen.getByRole('checkbox', { name: 'Auto-add new episodes to Watchlist' });
    fireEvent.click(box);
    const enable = await screen.findByRole('button', { name: 'Enable Auto-Add for 2 Episodes' });
    await waitFor(() => expect(enable.disabled).toBe(false));
    fireEvent.click(enable);
    await screen.findByText('Added 2 episodes to your watchlist');
    await waitFor(() => expect(updated).toHaveBeenCalledTimes(1));
    expect(box.checked).toBe(true);
    expect(settingsSaved(calls)).toEqual([{ tvmazeId: 1, autoAddToWatchlist: true, watchlistReminderEnabled: true,
      watchlistReminderMinutes: 5, watchlistAutoswitchEnabled: false, watchlistAutoswitchSeconds: 30 }]);
    expect(rows(file, 'SELECT program_id FROM watchlist ORDER BY program_id').map((row) => row.program_id))
      .toEqual(['tvmaze_1_10_2025-03-10', 'tvmaze_1_11_2025-03-11']);

    await act(async () => { fireEvent.click(box); });
    await waitFor(() => expect(settingsSaved(calls)).toHaveLength(2));
    expect(settingsSaved(calls)[1]).toEqual({ tvmazeId: 1, autoAddToWatchlist: false, watchlistReminderEnabled: true,
      watchlistReminderMinutes: 5, watchlistAutoswitchEnabled: false, watchlistAutoswitchSeconds: 30 });
    expect(box.checked).toBe(false);
    expect(rows(file, 'SELECT COUNT(*) AS n FROM watchlist')[0].n).toBe(2);
    window.removeEventListener('watchlist-updated', updated);
  });
});

describe('show details loading', () => {
  it('shows a failure with the command text, and a Retry for an empty answer that loads again', async () => {
    const { db, access } = await openAccess({ now: NOW });
    const answers = [() => { throw 'error sending request'; }, () => null, () => ({ details: { id: 1, name: 'Kitchen' }, episodes: [] })];
    const invoke = vi.fn(async (cmd) => (cmd === 'get_show_details_with_episodes' ? answers.shift()() : null));
    const { rerender } = render(<ShowDetailsModal isOpen tvmazeId={1} showName="Kitchen" onClose={() => {}}
      invoke={invoke} db={db} access={access} now={() => NOW} />);
    await screen.findByText('Failed to load show details');
    expect(screen.getByText('error sending request')).toBeTruthy();
    rerender(<ShowDetailsModal isOpen tvmazeId={2} showName="Kitchen" onClose={() => {}}
      invoke={invoke} db={db} access={access} now={() => NOW} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    await screen.findByText('Show Info');
  });
});

describe('show details links', () => {
  it.each([
    ['well-formed ids', { id: 7, name: 'K', externals: { imdb: 'tt0903747' }, url: 'https://x.test/shows/7' },
      'https://www.tvmaze.com/shows/7', 'https://www.imdb.com/title/tt0903747'],
    ['a bad IMDb id and a text id', { id: '7/../admin', name: 'K', externals: { imdb: 'tt09x' }, url: 'https://x.test/shows/7' },
      'https://x.test/shows/7', null],
    ['no id and no web address', { name: 'K', url: 'javascript:alert(1)' }, null, null],
  ])('%s', async (_, details, tvmaze, imdb) => {
    const { calls } = await open({ channelName: 'One', details, wait: 'Show Info' });
    const opened = () => calls.filter(([cmd]) => cmd === 'open_external_url').map(([, args]) => args.url);
    const site = screen.queryByRole('button', { name: 'View on TVMaze' });
    expect(Boolean(site)).toBe(Boolean(tvmaze));
    if (site) fireEvent.click(site);
    const imdbButton = screen.queryByRole('button', { name: /^tt/ });
    expect(Boolean(imdbButton)).toBe(Boolean(imdb));
    if (imdbButton) fireEvent.click(imdbButton);
    await waitFor(() => expect(opened()).toEqual([tvmaze, imdb].filter(Boolean)));
  });
});

describe('a hand-added episode', () => {
  it.each([
    ['code and summary', { season: 2, number: 7, summary: '<p>A <b>bold</b> move</p>' }, 'S2E7 - A bold move'],
    ['no season', { season: 0, number: 7, summary: '<p>Special</p>' }, 'Special'],
    ['nothing', { season: 0, number: 7, summary: null }, ''],
  ])('stores the summary without tags: %s', (_, episode, description) => {
    expect(handAddedProgram('Kitchen', { id: 3, airdate: '2025-03-11', ...episode }, NOW).description).toBe(description);
  });

  it('starts at midnight UTC of its date without an instant and lasts an hour', () => {
    const program = handAddedProgram('Kitchen', { id: 3, name: '', number: 4, airdate: '2025-03-11' }, NOW);
    expect(program).toEqual(expect.objectContaining({
      id: 'myshows_Kitchen_3_2025-03-11', title: '*NEW* Kitchen - Episode 4 (From My Shows)',
      start: Date.UTC(2025, 2, 11), end: Date.UTC(2025, 2, 11, 1),
    }));
  });
});
