import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n/index.js';
import { openAccess, rows } from '../library/access/testing.js';
import { create } from 'zustand';
import DvrDashboard from './DvrDashboard.jsx';

// The dashboard over a real library file, a fake recorder (the commands each test gives) and a fake event
// subscription. Only the poll's interval is faked, so the library's own waits run as they do.

const HOUR = 3_600;
const inAnHour = () => Math.floor(Date.now() / 1000) + HOUR;

function insertSchedule(file, { id, status = 'scheduled', start = inAnHour(), end = start + HOUR, ...columns }) {
  const values = { id, status, scheduled_start: start, scheduled_end: end, ...columns };
  const names = Object.keys(values);
  file.run(
    `INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, created_at, ${names.join(', ')})
     VALUES ('s1', 'c${id}', 'Channel ${id}', 'Show ${id}', 1, ${names.map(() => '?').join(', ')})`,
    Object.values(values),
  );
}

// Lets the library's queries and the page's answers run, on real timers.
const settle = () => act(async () => {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => { setTimeout(resolve, 0); });
});

let events;
const listen = vi.fn(async (name, handler) => {
  events.push({ name, handler });
  return () => {
    events = events.filter((entry) => entry.handler !== handler);
  };
});

async function open({ commands = {}, schedules = [], wrap = (access) => access, downloadsStore } = {}) {
  const recorder = { active: [] };
  const opened = await openAccess({
    now: Date.now(),
    commands: { get_active_recordings: () => recorder.active, ...commands },
  });
  for (const schedule of schedules) insertSchedule(opened.file, schedule);
  const onPlay = vi.fn();
  const view = render(<DvrDashboard access={wrap(opened.access)} listen={listen} onPlay={onPlay} downloadsStore={downloadsStore} />);
  await settle();
  const polls = () => opened.calls.filter((call) => call.cmd === 'get_active_recordings').length;
  return { ...opened, recorder, view, onPlay, polls };
}

const tick = async (ms) => {
  act(() => { vi.advanceTimersByTime(ms); });
  await settle();
};
const section = (title) => screen.getByRole('heading', { name: title }).closest('section');

beforeEach(() => {
  events = [];
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the dashboard while shown', () => {
  it('polls the recorder at once and every second, and not at all once it is removed', async () => {
    const { view, polls } = await open();
    expect(polls()).toBe(1);
    expect(events.map((entry) => entry.name)).toEqual(['dvr:event']);
    for (let second = 0; second < 3; second += 1) await tick(1_000);
    expect(polls()).toBe(4);
    view.unmount();
    await tick(5_000);
    expect([polls(), events]).toEqual([4, []]);
  });

  it('asks no second time while the recorder has not answered the first', async () => {
    let answer;
    const { polls } = await open({ commands: { get_active_recordings: () => new Promise((resolve) => { answer = resolve; }) } });
    await tick(3_000);
    expect(polls()).toBe(1);
    answer([]);
    await settle();
    await tick(1_000);
    expect(polls()).toBe(2);
  });

  it('moves a schedule that starts to "Currently Recording" at the next poll, without an event', async () => {
    const { file, recorder } = await open({ schedules: [{ id: 4 }] });
    expect(within(section('Upcoming')).getByText('Show 4')).toBeTruthy();
    file.exec("UPDATE dvr_schedules SET status = 'recording' WHERE id = 4");
    recorder.active = [{ schedule_id: 4, recording_id: 9, file_path: '/rec/4.ts', elapsed_seconds: 725, scheduled_duration: HOUR }];
    await tick(1_000);
    const card = within(section('Currently Recording'));
    expect(card.getByText('Show 4')).toBeTruthy();
    expect(card.getByText('12:05 / 1h 0m')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Upcoming' })).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('1 active');
  });

  it('reloads quietly and reads the recorder again on a recorder event', async () => {
    const { file, polls } = await open({ schedules: [{ id: 1 }] });
    insertSchedule(file, { id: 2 });
    const before = polls();
    await act(async () => { events[0].handler({ payload: { event_type: 'started' } }); });
    await settle();
    expect(screen.getByText('Show 2')).toBeTruthy();
    expect(polls()).toBe(before + 1);
    await act(async () => { events[0].handler({ payload: { event_type: 'ready' } }); });
    await settle();
    expect(polls()).toBe(before + 1);
  });

  it('reads the recordings again after an ending, as the thumbnail is stored after the event', async () => {
    const reads = vi.fn();
    await open({ wrap: (access) => ({ ...access, getCompletedRecordings: (...args) => { reads(); return access.getCompletedRecordings(...args); } }) });
    reads.mockClear();
    await act(async () => { events[0].handler({ payload: { event_type: 'completed', recording_id: 1 } }); });
    await settle();
    const seen = [];
    for (let poll = 1; poll <= 31; poll += 1) {
      await tick(1_000);
      seen.push(reads.mock.calls.length);
    }
    // One read for the event itself, then one each after 3, 10 and 30 polls, and no more.
    expect([seen[1], seen[2], seen[8], seen[9], seen[29], seen[30]]).toEqual([1, 2, 2, 3, 4, 4]);
  });

  it('plays a running recording as its growing file', async () => {
    const start = inAnHour() - 2 * HOUR;
    const { recorder, onPlay } = await open({ schedules: [{ id: 5, status: 'recording', start, end: start + 3 * HOUR }] });
    recorder.active = [{ schedule_id: 5, recording_id: 9, file_path: '/rec/5.ts', elapsed_seconds: 60, scheduled_duration: 3 * HOUR }];
    await tick(1_000);
    fireEvent.click(screen.getByRole('button', { name: 'Play while recording' }));
    expect(onPlay).toHaveBeenCalledWith(expect.objectContaining({
      id: 9, file_path: '/rec/5.ts', filename: '', status: 'recording', actual_start: start, scheduled_end: start + 3 * HOUR,
    }));
  });
});

describe('the downloads tab', () => {
  it('badges running downloads, else every download dimmed, and lists them with their actions', async () => {
    const entry = (id, status) => ({ id, title: `Film ${id}`, status, savePath: `/d/${id}.mp4`, progress: 0, bytesWritten: 0, totalBytes: null, speedBytes: 0, addedAt: 1 });
    const clearCompleted = vi.fn();
    const downloadsStore = create(() => ({ downloads: [entry('a', 'downloading'), entry('b', 'completed')], clearCompleted }));
    await open({ downloadsStore });
    const badge = () => document.querySelector('.dvr-tab[data-tab="downloads"] .dvr-tab-badge');
    expect([badge().textContent, badge().classList.contains('dim')]).toEqual(['1', false]);
    act(() => downloadsStore.setState({ downloads: [entry('b', 'completed'), entry('c', 'failed')] }));
    expect([badge().textContent, badge().classList.contains('dim')]).toEqual(['2', true]);
    fireEvent.click(screen.getByRole('tab', { name: /Downloads/ }));
    expect(document.querySelectorAll('.download-card')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Clear Completed/Failed' }));
    expect(clearCompleted).toHaveBeenCalledTimes(1);
  });
});

describe('the edit dialog', () => {
  it.each([
    ['a start padding of 0', { start_padding_sec: 0, end_padding_sec: 300 }, ['0s', '300s'], [0, 300, null]],
    ['a 40-minute end cushion', { start_padding_sec: 60, end_padding_sec: 2_400 }, ['60s', '2400s'], [60, 2_400, null]],
    ['an off-step padding', { start_padding_sec: 45, end_padding_sec: 90 }, ['45s', '90s'], [45, 90, null]],
    ['a repeat every 5 days', { recurrence: 'every:5' }, ['60s', '300s'], [60, 300, 'every:5']],
  ])('opens %s as it is and saves it unchanged', async (_, columns, shown, saved) => {
    const update = vi.fn(() => null);
    const { file } = await open({ commands: { update_schedule_settings: update }, schedules: [{ id: 3, ...columns }] });
    fireEvent.click(screen.getByRole('button', { name: 'Edit padding' }));
    const dialog = within(screen.getByRole('dialog', { name: 'Edit recording' }));
    expect(dialog.getAllByRole('status').map((output) => output.textContent)).toEqual(shown);
    // The sliders reach the stored values rather than stopping at their usual ends.
    expect(dialog.getAllByRole('slider').map((slider) => `${slider.value}s`)).toEqual(shown);
    await act(async () => fireEvent.click(dialog.getByRole('button', { name: 'Save Changes' })));
    await settle();
    const [startPaddingSec, endPaddingSec, recurrence] = saved;
    expect(update).toHaveBeenCalledWith({ id: 3, startPaddingSec, endPaddingSec, recurrence });
    expect(rows(file, 'SELECT start_padding_sec, end_padding_sec FROM dvr_schedules')).toEqual([
      { start_padding_sec: startPaddingSec, end_padding_sec: endPaddingSec },
    ]);
    expect(screen.queryByRole('dialog', { name: 'Edit recording' })).toBeNull();
  });

  it('stays open with an error when the recorder refuses the change', async () => {
    await open({ commands: { update_schedule_settings: () => { throw 'Schedule not found'; } }, schedules: [{ id: 3 }] });
    fireEvent.click(screen.getByRole('button', { name: 'Edit padding' }));
    fireEvent.change(screen.getByLabelText('Recurrence'), { target: { value: 'every' } });
    fireEvent.change(screen.getByLabelText('Days'), { target: { value: '' } });
    expect(screen.getByLabelText('Days').value).toBe('1');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Changes' })));
    await settle();
    expect(screen.getByRole('alertdialog').textContent).toContain('Failed to update schedule settings');
    expect(screen.getByRole('dialog', { name: 'Edit recording' })).toBeTruthy();
  });
});

describe('cancelling', () => {
  it.each([
    ['a waiting schedule goes from the list', 'scheduled', 'Cancel Recording', 'canceled', null],
    ['a running recording the recorder cannot stop stays, with an error', 'recording', 'Stop recording', 'recording',
      'Failed to cancel recording'],
  ])('%s', async (_, status, button, after, error) => {
    const { file } = await open({
      commands: { cancel_recording: () => { throw 'Recording not found'; } },
      schedules: [{ id: 6, status }],
    });
    fireEvent.click(screen.getByRole('button', { name: button }));
    const confirm = within(screen.getByRole('alertdialog'));
    expect(confirm.getByText('Are you sure you want to cancel this recording?')).toBeTruthy();
    await act(async () => fireEvent.click(confirm.getByRole('button', { name: 'Cancel Recording' })));
    await settle();
    expect(rows(file, 'SELECT status FROM dvr_schedules')).toEqual([{ status: after }]);
    expect(screen.queryByRole('alertdialog')?.textContent ?? null).toBe(error === null ? null : `Error${error}OK`);
    expect(screen.queryByText('Show 6') !== null).toBe(after === 'recording');
  });
});
