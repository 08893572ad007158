import { describe, expect, it } from 'vitest';
import { openAccess, rows } from '../../library/access/testing.js';
import { handOverWatchlistEpisodes } from './handOver.js';

const NOW = Date.UTC(2025, 2, 10, 12);

const episode = (overrides = {}) => ({
  tvmaze_id: 1, episode_id: 10, show_name: 'Kitchen', episode_name: 'Pilot', season: 1, episode: 1,
  airdate: '2025-03-11', airtime: '20:00', airstamp: '2025-03-11T20:00:00+00:00', runtime: 30, channel_id: 'c1',
  reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds: 30, ...overrides,
});

async function setUp() {
  const opened = await openAccess({ now: NOW });
  opened.file.run("INSERT INTO channels (stream_id, name, source_id) VALUES ('c1', 'One', 's1'), ('c2', 'Two', 's1')");
  const handOver = (list, options) => handOverWatchlistEpisodes(list, options, { db: opened.db, access: opened.access, now: () => NOW });
  return { ...opened, handOver };
}

// Rows as earlier passes left them: program id, start, end, reminder shown, switch made.
function seed(file, list) {
  for (const [id, start, end, shown, triggered] of list) {
    file.run(`INSERT INTO watchlist (program_id, channel_id, channel_name, program_title, start_time, end_time, source_id,
      added_at, reminder_shown, autoswitch_triggered) VALUES (?, 'c1', 'One', 'T', ?, ?, 's1', 0, ?, ?)`, [id, start, end, shown, triggered]);
  }
}

const watchlist = (file) => rows(file, 'SELECT program_id, channel_id, start_time, end_time, reminder_shown, autoswitch_triggered FROM watchlist ORDER BY program_id');

describe('handing episodes over to the watchlist', () => {
  it('reads the channels 500 ids at a time', async () => {
    const { db, handOver } = await setUp();
    const sizes = [];
    const query = db.query.bind(db);
    db.query = (sql, values) => {
      if (sql.startsWith('SELECT * FROM channels')) sizes.push(values.length);
      return query(sql, values);
    };
    const list = Array.from({ length: 1200 }, (_, i) => episode({ episode_id: i, channel_id: `x${i}` }));
    expect(await handOver(list)).toBe(0);
    expect(sizes).toEqual([500, 500, 200]);
  });

  it('leaves one row per episode after two hand-overs, beside a hand-added one, and drops unknown channels', async () => {
    const { file, handOver } = await setUp();
    seed(file, [['myshows_Kitchen_10_2025-03-11', 1, 2, 0, 0]]);
    const list = [episode(), episode({ episode_id: 11, airdate: '2025-03-12', airstamp: null, runtime: null }),
      episode({ episode_id: 12, channel_id: 'gone' }), episode({ episode_id: 13, channel_id: null })];
    expect(await handOver(list)).toBe(2);
    expect(await handOver(list)).toBe(0);
    expect(watchlist(file)).toEqual([
      expect.objectContaining({ program_id: 'myshows_Kitchen_10_2025-03-11' }),
      expect.objectContaining({ program_id: 'tvmaze_1_10_2025-03-11', start_time: Date.UTC(2025, 2, 11, 20), end_time: Date.UTC(2025, 2, 11, 20, 30) }),
      expect.objectContaining({ program_id: 'tvmaze_1_11_2025-03-12', start_time: Date.UTC(2025, 2, 12), end_time: Date.UTC(2025, 2, 12, 1) }),
    ]);
  });

  it('keeps a row still on air that the new list lacks, drops an ended one, and keeps the shown flags of a re-added row', async () => {
    const { file, handOver } = await setUp();
    seed(file, [
      ['tvmaze_1_9_2025-03-10', NOW - 600_000, NOW + 600_000, 1, 1],
      ['tvmaze_1_8_2025-03-09', NOW - 86_400_000, NOW - 80_000_000, 1, 0],
      ['tvmaze_1_10_2025-03-11', 0, 1, 1, 0],
      ['tvmaze_12_5_2025-03-01', 0, 1, 0, 0],
    ]);
    await handOver([episode()], { reminder_minutes: 15 });
    expect(watchlist(file).map((row) => [row.program_id, row.reminder_shown, row.autoswitch_triggered])).toEqual([
      ['tvmaze_12_5_2025-03-01', 0, 0],
      ['tvmaze_1_10_2025-03-11', 1, 0],
      ['tvmaze_1_9_2025-03-10', 1, 1],
    ]);
    expect(rows(file, "SELECT start_time, reminder_minutes FROM watchlist WHERE program_id = 'tvmaze_1_10_2025-03-11'"))
      .toEqual([{ start_time: Date.UTC(2025, 2, 11, 20), reminder_minutes: 15 }]);
  });

  it('takes the channel named as the episode\'s when sources share a stream id', async () => {
    const { db, file, handOver } = await setUp();
    const query = db.query.bind(db);
    db.query = async (sql, values) => {
      const answer = await query(sql, values);
      if (!sql.startsWith('SELECT * FROM channels')) return answer;
      return [{ stream_id: 'c1', name: 'Other', source_id: 's9' }, ...answer];
    };
    await handOver([episode({ channel_name: 'One' }), episode({ tvmaze_id: 2, channel_name: null })]);
    expect(rows(file, 'SELECT program_id, channel_name, source_id FROM watchlist ORDER BY program_id')).toEqual([
      { program_id: 'tvmaze_1_10_2025-03-11', channel_name: 'One', source_id: 's1' },
      { program_id: 'tvmaze_2_10_2025-03-11', channel_name: 'Other', source_id: 's9' },
    ]);
  });
});
