import { describe, expect, it } from 'vitest';
import { countOf, openAccess, rows, startDuring } from './testing.js';

const at = (hour, minute = 0, second = 0) => Date.UTC(2024, 4, 1, hour, minute, second);

function schedule(overrides = {}) {
  return {
    source_id: 's1',
    channel_id: 's1_1',
    channel_name: 'Provider Name',
    program_title: 'News',
    scheduled_start: 1000,
    scheduled_end: 2000,
    ...overrides,
  };
}

describe('scheduling', () => {
  it('sends the channel alias as its name and the default paddings, or the user-chosen ones', async () => {
    const { access, file, calls, events } = await openAccess({ commands: { schedule_recording: () => 41 } });
    file.exec(`INSERT INTO channels (stream_id, source_id, name, alias) VALUES ('s1_1', 's1', 'One', 'My One'),
      ('s1_2', 's1', 'Two', NULL)`);

    await expect(access.scheduleRecording(schedule())).resolves.toBe(41);
    await access.saveDvrSetting('default_end_padding_sec', 600);
    await access.scheduleRecording(schedule({ channel_id: 's1_2', start_padding_sec: 0 }));

    const requests = calls.filter((c) => c.cmd === 'schedule_recording').map((c) => c.args.request);
    expect(requests.map((r) => [r.channel_name, r.start_padding_sec, r.end_padding_sec])).toEqual([
      ['My One', 60, 300],
      ['Provider Name', 0, 600],
    ]);
    expect(requests[0]).toMatchObject({ source_id: 's1', series_match_title: null, recurrence: null, stream_url: null });
    expect(events).toEqual(['dvr_schedules:add', 'dvr_settings:update', 'dvr_schedules:add']);
  });

  it('checks conflicts itself while the DVR is not running, against the source connection limit', async () => {
    const { access, file } = await openAccess();
    file.exec(`
      INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('s1', '2'), ('odd', 'many');
      INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, status, created_at) VALUES
        ('s1', 'a', 'A', 'First', 1000, 2000, 'scheduled', 1),
        ('s1', 'b', 'B', 'Second', 1500, 2500, 'recording', 1),
        ('s1', 'c', 'C', 'Ended before', 0, 1000, 'scheduled', 1),
        ('s1', 'd', 'D', 'Cancelled', 1000, 2000, 'canceled', 1),
        ('odd', 'a', 'A', 'First', 1000, 2000, 'scheduled', 1);
    `);

    const third = await access.detectScheduleConflicts(schedule({ scheduled_start: 1800, scheduled_end: 3000 }));
    expect(third.hasConflict).toBe(true);
    expect(third.conflicts.map((s) => s.program_title)).toEqual(['First', 'Second']);
    expect(third.message).toBe('Source allows 2 connection(s), but 2 recording(s) already scheduled.');

    const later = await access.detectScheduleConflicts(schedule({ scheduled_start: 2000, scheduled_end: 2400 }));
    expect(later).toEqual({ hasConflict: false, conflicts: [], message: null });
    // One schedule meets a source without a limit on record: the limit is 1.
    const unknown = await access.detectScheduleConflicts(schedule({ source_id: 'none' }));
    expect(unknown.hasConflict).toBe(false);
    const unreadable = await access.detectScheduleConflicts(schedule({ source_id: 'odd' }));
    expect(unreadable.hasConflict).toBe(false);
  });

  it('maps the native conflict answer when the DVR runs', async () => {
    const answer = { has_conflict: true, conflicts: [{ id: 3 }], message: 'Busy' };
    const { access, calls } = await openAccess({ commands: { check_schedule_conflicts: () => answer } });
    await expect(access.detectScheduleConflicts(schedule())).resolves.toEqual({
      hasConflict: true,
      conflicts: [{ id: 3 }],
      message: 'Busy',
    });
    expect(calls[0].args).toEqual({ sourceId: 's1', channelId: 's1_1', start: 1000, end: 2000 });
  });
});

describe('recordings', () => {
  const RECORDING = `INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, status, created_at)
    VALUES (7, '/rec/7.ts', '7.ts', 'One', 'News', 'completed', 1)`;

  it('deletes the page row while the DVR is missing, unless the file was to go too', async () => {
    const { access, file, events } = await openAccess();
    file.exec(RECORDING);

    await expect(access.deleteRecording(7, true)).rejects.toMatch(/delete_recording not found/);
    expect(countOf(file, 'dvr_recordings')).toBe(1);
    expect(events).toEqual([]);

    await access.deleteRecording(7);
    expect(countOf(file, 'dvr_recordings')).toBe(0);
    expect(events).toEqual(['dvr_recordings:delete']);
  });

  it('lets the DVR delete the row and file when it runs', async () => {
    const { access, file, calls, events } = await openAccess({ commands: { delete_recording: () => null } });
    file.exec(RECORDING);
    await access.deleteRecording(7, true);
    expect(calls).toEqual([{ cmd: 'delete_recording', args: { id: 7, deleteFile: true } }]);
    expect(events).toEqual(['dvr_recordings:delete']);
  });

  it('stores playback progress, keeping the duration when none is given', async () => {
    const { access, file, clock } = await openAccess();
    file.exec(RECORDING);
    await access.updateDvrRecordingProgress(7, 120, 1800);
    clock.now += 1000;
    await access.updateDvrRecordingProgress(7, 130, 0);
    expect(rows(file, 'SELECT progress_seconds, duration_sec, last_watched_at FROM dvr_recordings')).toEqual([
      { progress_seconds: 130, duration_sec: 1800, last_watched_at: clock.now },
    ]);
  });

  it('cancels and renames on the page even when the DVR does not answer', async () => {
    const { access, file } = await openAccess();
    file.exec(RECORDING);
    file.exec(`INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start,
      scheduled_end, created_at) VALUES (3, 's1', 'a', 'A', 'T', 1, 2, 1)`);
    await access.cancelRecording(3);
    await access.updateRecordingTitle(7, 'Evening News');
    expect(rows(file, 'SELECT status FROM dvr_schedules')).toEqual([{ status: 'canceled' }]);
    expect(rows(file, 'SELECT program_title FROM dvr_recordings')).toEqual([{ program_title: 'Evening News' }]);
    await expect(access.getActiveRecordings()).resolves.toEqual([]);
    await expect(access.getRecordingThumbnail(7)).resolves.toBeNull();
  });

  it.each([
    ['a waiting schedule is canceled on the page', 'scheduled', 'done', 'canceled', ['dvr_schedules:update']],
    ['a running one fails and keeps recording on the list', 'recording', 'Recording not found', 'recording', []],
  ])('when the DVR refuses to cancel, %s', async (_, status, outcome, after, notices) => {
    const { access, file, events } = await openAccess({ commands: { cancel_recording: () => { throw 'Recording not found'; } } });
    file.exec(`INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start,
      scheduled_end, status, created_at) VALUES (3, 's1', 'a', 'A', 'T', 1, 2, '${status}', 1)`);
    await expect(access.cancelRecording(3).then(() => 'done', (error) => error)).resolves.toBe(outcome);
    expect(rows(file, 'SELECT status FROM dvr_schedules')).toEqual([{ status: after }]);
    expect(events).toEqual(notices);
  });

  it('passes a failed schedule change on and keeps the stored row', async () => {
    const { access, file } = await openAccess();
    file.exec(`INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start,
      scheduled_end, recurrence, created_at) VALUES (3, 's1', 'a', 'A', 'T', 1, 2, 'daily', 1)`);
    await expect(access.updateScheduleSettings(3, 10, 20, '')).rejects.toMatch(/not found/);
    expect(rows(file, 'SELECT start_padding_sec, recurrence FROM dvr_schedules')).toEqual([
      { start_padding_sec: 60, recurrence: 'daily' },
    ]);
  });
});

describe('settings', () => {
  it('answers the stored texts as they are, and the decoded values over the defaults', async () => {
    const { access } = await openAccess();
    await access.saveDvrSetting('keep_recordings_days', null);
    await access.saveDvrSetting('auto_cleanup_enabled', true);
    await access.saveDvrSetting('storage_path', '/media/rec');
    await access.saveDvrSetting('allow_permissive_hls_extensions', ' true');
    await expect(access.getDvrSettingTexts()).resolves.toEqual({
      keep_recordings_days: 'null', auto_cleanup_enabled: 'true', storage_path: '/media/rec',
      allow_permissive_hls_extensions: ' true',
    });
    await expect(access.getDvrSettings()).resolves.toEqual({
      storage_path: '/media/rec', max_disk_usage_percent: 80, auto_cleanup_enabled: true, keep_recordings_days: null,
      default_start_padding_sec: 60, default_end_padding_sec: 300, separate_download_folders: true,
      allow_permissive_hls_extensions: true,
    });
  });
});

describe('watchlist', () => {
  const programme = { id: 'p1', title: 'Film', description: 'd', start: new Date(at(20)), end: new Date(at(22)) };
  const channel = { stream_id: 's1_1', name: 'One', source_id: 's1' };

  it('holds a reminder from its warning time until the programme ends, until it is shown', async () => {
    const { access, clock } = await openAccess();
    await access.addToWatchlist(programme, channel, { reminder_minutes: 5 });
    const cases = [
      [at(19, 54, 59), 0],
      [at(19, 55), 1],
      [at(21, 59, 59), 1],
      [at(22), 0],
    ];
    for (const [time, pending] of cases) {
      clock.now = time;
      expect((await access.getPendingReminders()).length, new Date(time).toISOString()).toBe(pending);
    }

    clock.now = at(20);
    const [row] = await access.getWatchlist();
    await access.markReminderShown(row.id);
    expect(await access.getPendingReminders()).toEqual([]);
  });

  it('holds an automatic switch only for the first 30 seconds after the start', async () => {
    const { access, clock } = await openAccess();
    await access.addToWatchlist(programme, channel, { reminder_enabled: false, autoswitch_enabled: true });
    const cases = [
      [at(19, 59, 59), 0],
      [at(20), 1],
      [at(20, 0, 29), 1],
      [at(20, 0, 30), 0],
    ];
    for (const [time, pending] of cases) {
      clock.now = time;
      expect((await access.getPendingAutoswitches()).length, new Date(time).toISOString()).toBe(pending);
    }
  });

  it('adds a programme once, also when a second add comes while the first looks', async () => {
    const { access, db, file, events } = await openAccess();
    const second = startDuring(db, 'SELECT id FROM watchlist', () => access.addToWatchlist(programme, channel));
    await expect(access.addToWatchlist(programme, channel)).resolves.toBe(true);
    await expect(second()).resolves.toBe(false);
    expect(countOf(file, 'watchlist')).toBe(1);
    expect(events).toEqual(['watchlist:add']);
    await expect(access.isInWatchlist('p1')).resolves.toBe(true);
  });

  it('adds a TV episode under its own id and clears one show without touching another', async () => {
    const { access, file, calls } = await openAccess();
    const episode = (tvmazeId, episodeId) => ({
      tvmaze_id: tvmazeId,
      episode_id: episodeId,
      show_name: 'Show',
      episode_name: null,
      season: 2,
      episode: 5,
      airdate: '2024-05-02',
      airstamp: null,
      runtime: 0,
      reminder_enabled: true,
      reminder_minutes: 10,
      autoswitch_enabled: false,
      autoswitch_seconds: 30,
    });
    await access.addTvEpisodeToWatchlist(episode(1, 100), channel, { reminder_minutes: 3 });
    await access.addTvEpisodeToWatchlist(episode(12, 200), channel);
    expect(rows(file, 'SELECT program_id, program_title, description, start_time, end_time, reminder_minutes FROM watchlist ORDER BY id')).toEqual([
      {
        program_id: 'tvmaze_1_100_2024-05-02',
        program_title: '*NEW* Show - Episode 5',
        description: 'S2E5',
        start_time: Date.UTC(2024, 4, 2),
        end_time: Date.UTC(2024, 4, 2, 1),
        reminder_minutes: 3,
      },
      expect.objectContaining({ program_id: 'tvmaze_12_200_2024-05-02', reminder_minutes: 10 }),
    ]);

    await expect(access.clearAutoAddedEpisodesForShow(1)).resolves.toBe(1);
    expect(rows(file, 'SELECT program_id FROM watchlist')).toEqual([{ program_id: 'tvmaze_12_200_2024-05-02' }]);
    expect(calls.at(-1)).toEqual({ cmd: 'clear_show_watchlist_tracking', args: { tvmazeId: 1 } });
  });

  it('counts the rows of the given sources and removes the ended ones', async () => {
    const { access, clock } = await openAccess();
    await access.addToWatchlist(programme, channel);
    await access.addToWatchlist({ ...programme, id: 'p2', end: new Date(at(19)) }, { ...channel, source_id: 's2' });
    await expect(access.getWatchlistCount(new Set(['s2']))).resolves.toBe(1);
    await expect(access.getWatchlistCount([])).resolves.toBe(0);
    await expect(access.getWatchlistCount()).resolves.toBe(2);

    clock.now = at(19, 30);
    await expect(access.getActiveWatchlist()).resolves.toHaveLength(1);
    await access.clearExpiredWatchlist();
    expect((await access.getWatchlist()).map((row) => row.program_id)).toEqual(['p1']);
  });
});
