import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { readChannelRow, readChannelRows } from './viewData.js';
import TeamStreamsOverlay from './TeamStreamsOverlay.jsx';

vi.mock('./viewData.js', async (importOriginal) => ({
  ...await importOriginal(),
  readChannelRows: vi.fn(),
  readChannelRow: vi.fn(async () => null),
}));

const link = (stream, league, team, priority, name = `US HD ${stream}`) => ({
  league_id: league, team_id: team, stream_id: stream, channel_name: name, source_id: 's1', priority,
});
const LINKS = [
  link('a', 'nba', 'lal', 0), link('b', 'nba', 'lal', 1), link('c', 'nba', 'lal', 2),
  link('a', 'nfl', 'lar', 1, 'Rams Feed'), link('r', 'nfl', 'lar', 0, 'HD | Rams Feed'),
];
const fakeSports = (links = LINKS) => ({
  loadLinks: vi.fn(async () => links),
  leagues: [{ id: 'nba', name: 'NBA' }],
  fetchLeagueTeams: vi.fn(async (id) => (id === 'nba' ? [{ id: 'lal', name: 'Los Angeles Lakers', logo: '' }] : [])),
});
const flush = () => act(async () => { for (let i = 0; i < 12; i += 1) await Promise.resolve(); });

beforeEach(() => {
  vi.clearAllMocks();
  readChannelRows.mockResolvedValue(new Map([['b', { stream_id: 'b', name: 'Lakers Backup Row' }]]));
});

describe('the team streams overlay', () => {
  it.each([
    ['without the sports feature', null, 'a'],
    ['when no team of the stream has another link', fakeSports([link('a', 'nba', 'lal', 0), link('z', 'nba', 'bos', 0)]), 'a'],
    ['for an on-demand item', fakeSports(), 'vod'],
  ])('shows nothing %s', async (_, sports, streamId) => {
    const { container } = render(<TeamStreamsOverlay channel={{ stream_id: streamId }} onPlay={vi.fn()} sports={sports} />);
    await flush();
    expect(container.innerHTML).toBe('');
  });

  it('shows a tab per team and plays a pick with the overlay mark', async () => {
    const onPlay = vi.fn();
    render(<TeamStreamsOverlay channel={{ stream_id: 'a' }} onPlay={onPlay} sports={fakeSports()} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Team Streams: Los Angeles Lakers (3 available)' }));
    expect(screen.getByText('3 connected channels')).toBeTruthy();
    expect(screen.getByText('LA')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Rams Feed (2)' })).toBeTruthy();

    fireEvent.click(screen.getByTitle('Switch to Lakers Backup Row'));
    await flush();
    expect(onPlay).toHaveBeenLastCalledWith({ stream_id: 'b', name: 'Lakers Backup Row' }, false, null, true);

    fireEvent.click(screen.getByRole('button', { name: /Team Streams/ }));
    fireEvent.click(screen.getByRole('tab', { name: 'Rams Feed (2)' }));
    expect(screen.getByText('NFL')).toBeTruthy();
    expect(screen.getByText('Primary').closest('button').dataset.streamId).toBe('r');
    expect(screen.getByTitle('Currently playing').textContent).toContain('Backup 1');
    fireEvent.click(screen.getByTitle('Switch to HD | Rams Feed'));
    await flush();
    expect(readChannelRow).toHaveBeenCalledWith('r');
    expect(onPlay.mock.lastCall[0]).toMatchObject({ stream_id: 'r', name: 'HD | Rams Feed', source_id: 's1', stream_type: 'live' });
  });
});
