import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { SqlJsFile } from '../../test/sqljsDatabase.js';
import { installSqlService } from '../../test/sqlService.js';
import { db } from '../../library/index.js';
import { DataVersionProvider } from '../../epg/dataVersion.jsx';
import { formatClock } from '../layout.js';
import WatchlistView from './WatchlistView.jsx';

const M = 60_000;
const NOW = Date.now();
let file;

beforeAll(async () => {
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  file = await SqlJsFile.create();
  installSqlService(file);
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Loopback', type: 'm3u' }] }) };
  await db.execute("INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES ('s1_1', 's1', 'Alpha News', '[]', 1)");
  await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    ['kept', 's1_1', 'Kept Show', new Date(NOW + 60 * M).toISOString(), new Date(NOW + 90 * M).toISOString(), 's1']);
}, 60_000);

beforeEach(() => installSqlService(file));
afterEach(cleanup);

// A stand-in for the library's watchlist operations over fixed items.
function fakeAccess(items) {
  const rows = [...items];
  return {
    getWatchlist: vi.fn(async () => rows),
    removeFromWatchlist: vi.fn(async (id) => { rows.splice(rows.findIndex((row) => row.id === id), 1); }),
    updateWatchlistOptions: vi.fn(async () => 1),
  };
}

const item = (id, programId, title, from, to, channel = 's1_1') => ({
  id, program_id: programId, channel_id: channel, channel_name: 'Stored Channel', program_title: title,
  start_time: NOW + from * M, end_time: NOW + to * M, source_id: 's1', reminder_enabled: 1, reminder_minutes: 5,
  autoswitch_enabled: 0, autoswitch_seconds_before: 0,
});

const SLOW = { timeout: 15_000 };
const renderList = (access) => render(<DataVersionProvider><WatchlistView clockFormat="24h" access={access} /></DataVersionProvider>);

describe('watchlist view', { timeout: 60_000 }, () => {
  it('shows a programme the guide no longer holds with its stored title and times; only upcoming items get no heading', async () => {
    const access = fakeAccess([
      item(1, 'kept', 'Stored Title Of Kept', 60, 90),
      item(2, 'deleted', 'Gone From Guide', 120, 150),
      item(3, 'over', 'Long Over', -90, -30),
    ]);
    const { container } = renderList(access);
    await waitFor(() => expect(screen.getByText('Gone From Guide')).toBeTruthy(), SLOW);
    const times = `${formatClock(NOW + 120 * M, '24h')} - ${formatClock(NOW + 150 * M, '24h')}`;
    expect(screen.getByText('Gone From Guide').closest('.watchlist-row').textContent).toContain(times);
    // The guide's own programme wins over the stored copy.
    expect(screen.getByText('Kept Show')).toBeTruthy();
    expect(screen.queryByText('Long Over')).toBeNull();
    expect(screen.getByText('3 programs')).toBeTruthy();
    expect(container.querySelectorAll('.watchlist-heading')).toHaveLength(0);
  });

  it('heads both sections when something runs, and marks a missing channel as unavailable', async () => {
    const access = fakeAccess([
      item(1, 'now', 'On Now', -10, 20), item(2, 'kept', 'Later', 60, 90), item(3, 'x', 'Lost Channel Show', 10, 40, 'gone'),
    ]);
    renderList(access);
    await waitFor(() => expect(screen.getByText('Live Now (1)', { exact: false })).toBeTruthy(), SLOW);
    expect(screen.getByText('Upcoming (1)')).toBeTruthy();
    const lost = screen.getByText('Lost Channel Show').closest('.watchlist-row');
    expect(lost.classList.contains('unavailable')).toBe(true);
    expect(lost.textContent).toContain('Stored Channel (Unavailable)');

    fireEvent.click(lost.querySelector('.watchlist-remove'));
    await waitFor(() => expect(screen.queryByText('Lost Channel Show')).toBeNull(), SLOW);
    expect(access.removeFromWatchlist).toHaveBeenCalledWith(3);
  });
});
