import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openAccess } from '../../library/access/testing.js';
import ProgramBlock from '../ProgramBlock.jsx';
import ProgramContextMenu from './ProgramContextMenu.jsx';
import { ProgramMenuProvider } from './programMenuContext.jsx';
import TrackShowDialog from './TrackShowDialog.jsx';

const NOW = Date.UTC(2024, 4, 1, 18);
const MINUTE = 60_000;
const iso = (ms) => new Date(ms).toISOString();
const TARGET = { sourceId: 's1', channelId: 's1_7', channelName: 'Alpha' };

// A programme of `minutes` that started `ago` minutes before now.
const programme = ({ ago = 1, minutes = 60, ...rest } = {}) => ({
  id: 'p1', title: 'News', description: 'Headlines', start: iso(NOW - ago * MINUTE), end: iso(NOW + (minutes - ago) * MINUTE), ...rest,
});

/**
 * The menu over a harness library holding channel s1_7; `commands` are the
 * native commands the fake bridge knows (the conflict check answers "none"
 * and a schedule is accepted unless a test says otherwise).
 */
async function openMenu({ program = programme(), hasCatchup = true, commands = {}, channel = {}, storage, sql = '' } = {}) {
  const opened = await openAccess({
    now: NOW,
    commands: { check_schedule_conflicts: () => ({ has_conflict: false }), schedule_recording: () => 1, ...commands },
  });
  const row = { direct_url: 'http://127.0.0.1:9/live/u/p/7.ts', xtream_stream_id: '7', ...channel };
  opened.file.exec(`INSERT INTO channels (stream_id, source_id, name, direct_url, xtream_stream_id, tv_archive)
    VALUES ('s1_7', 's1', 'Alpha', '${row.direct_url}', '${row.xtream_stream_id}', 1); ${sql}`);
  const resolvePlayUrl = vi.fn(async (sourceId, url) => ({ url: `resolved:${url}` }));
  const emit = vi.fn();
  const services = {
    db: opened.db, access: opened.access, invoke: vi.fn(), resolvePlayUrl, storage: () => storage, emit, now: () => NOW,
  };
  const onClose = vi.fn();
  const show = () => render(<ProgramContextMenu program={program} target={TARGET} position={{ x: 20, y: 20 }}
    hasCatchup={hasCatchup} services={services} onClose={onClose} />);
  let view = show();
  // A new right-click: the closed menu goes and a new one opens.
  const reopen = () => {
    view.unmount();
    view = show();
  };
  const scheduled = () => opened.calls.filter((c) => c.cmd === 'schedule_recording').map((c) => c.args.request);
  return { ...opened, resolvePlayUrl, emit, onClose, scheduled, reopen };
}

const entry = (name) => screen.getByRole('menuitem', { name });
const type = (label, value) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function message(title) {
  const dialog = await screen.findByRole('alertdialog', { name: title });
  return within(dialog);
}

describe('programme menu', () => {
  it.each([
    ['a catch-up programme that started a minute ago', programme({ ago: 1 }), true, true],
    ['a future programme', programme({ ago: -30 }), true, false],
    ['a past programme of a channel without catch-up', programme({ ago: 90 }), false, false],
  ])('offers "Download Catchup" for %s', async (_, program, hasCatchup, offered) => {
    await openMenu({ program, hasCatchup });
    expect(screen.queryByRole('menuitem', { name: '📥 Download Catchup' }) !== null).toBe(offered);
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent).filter((text) => !text.includes('Catchup')))
      .toEqual(['📹 Schedule Recording', '⭐ Add to Watchlist', '📺 Track Show', 'Cancel']);
  });

  it('opens from a right-click on a guide block at the pointer', async () => {
    const { db, access } = await openAccess({ now: NOW });
    const services = { db, access, invoke: vi.fn(), resolvePlayUrl: vi.fn(), storage: () => undefined, emit: vi.fn(), now: () => NOW };
    const program = programme({ ago: 10 });
    render(
      <ProgramMenuProvider services={services}>
        <ProgramBlock program={program} channel={{ stream_id: 's1_7', source_id: 's1', name: 'Alpha', tv_archive: 1 }}
          windowStart={new Date(NOW - 60 * MINUTE)} windowEnd={new Date(NOW + 60 * MINUTE)} pixelsPerHour={300} clockFormat="24h" />
      </ProgramMenuProvider>,
    );
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(screen.getByText('News'), { clientX: 40, clientY: 30 });
    expect(screen.getByRole('menu', { name: 'News' })).toBeTruthy();
    expect(entry('📥 Download Catchup')).toBeTruthy();
  });
});

describe('scheduling a recording', () => {
  it.each([
    {
      name: '1 min 30 s early and none after, once',
      fill: () => { type('Start padding min', '1'); type('Start padding sec', '30'); type('End padding min', '0'); type('End padding sec', ''); },
      tags: ['-1m 30s early', 'On time (0s)'],
      sent: { start_padding_sec: 90, end_padding_sec: 0, recurrence: undefined },
    },
    {
      name: 'the DVR defaults, every 0 days',
      fill: () => { fireEvent.click(screen.getByRole('radio', { name: 'Every X days' })); type('Repeat every (days)', '0'); },
      tags: ['-1m early', '+5m cushion'],
      sent: { start_padding_sec: 60, end_padding_sec: 300, recurrence: 'every:1' },
    },
  ])('sends the chosen paddings and recurrence: $name', async ({ fill, tags, sent }) => {
    const { scheduled } = await openMenu();
    fireEvent.click(entry('📹 Schedule Recording'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Schedule Recording' }));
    fill();
    expect([dialog.getByTestId('start-padding-tag').textContent, dialog.getByTestId('end-padding-tag').textContent]).toEqual(tags);
    fireEvent.click(dialog.getByRole('button', { name: 'Schedule' }));
    expect((await message('Recording scheduled')).getByText('News has been scheduled')).toBeTruthy();
    const [request] = scheduled();
    expect(request).toMatchObject({
      source_id: 's1', channel_id: 's1_7', channel_name: 'Alpha', program_title: 'News',
      scheduled_start: Math.floor((NOW - MINUTE) / 1000), scheduled_end: Math.floor((NOW + 59 * MINUTE) / 1000),
      start_padding_sec: sent.start_padding_sec, end_padding_sec: sent.end_padding_sec, stream_url: null,
    });
    expect(request.recurrence ?? undefined).toBe(sent.recurrence);
  });

  it.each([
    ['1', 'asks, and Record schedules', async () => {
      const confirm = within(await screen.findByRole('alertdialog', { name: 'One connection limit' }));
      expect(confirm.getByText('This provider only allows one connection at a time.')).toBeTruthy();
      fireEvent.click(confirm.getByRole('button', { name: 'Record' }));
      await message('Recording scheduled');
    }, 1],
    ['2', 'refuses with the conflict message', async () => {
      expect((await message('Scheduling conflict')).getByText('Busy with Late Show')).toBeTruthy();
    }, 0],
  ])('on a conflict with max_connections %s it %s', async (limit, _, settle, schedules) => {
    const { scheduled } = await openMenu({
      commands: { check_schedule_conflicts: () => ({ has_conflict: true, conflicts: [{ id: 3 }], message: 'Busy with Late Show' }) },
      sql: `INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('s1', '${limit}');`,
    });
    fireEvent.click(entry('📹 Schedule Recording'));
    fireEvent.click(within(await screen.findByRole('dialog', { name: 'Schedule Recording' })).getByRole('button', { name: 'Schedule' }));
    await settle();
    expect(scheduled()).toHaveLength(schedules);
  });

  it.each([
    ['resolves the live link of a Stalker channel first', { getSource: async () => ({ data: { type: 'stalker', mac: '00:1A:79:00:00:01' } }) },
      { stream_url: 'resolved:stalker_ch:ffrt http://localhost/ch/7' }],
    ['keeps the portal command of a Stalker source without a MAC address', { getSource: async () => ({ data: { type: 'stalker' } }) },
      { stream_url: null }],
  ])('%s', async (_, storage, expected) => {
    const { scheduled, resolvePlayUrl } = await openMenu({ channel: { direct_url: 'stalker_ch:ffrt http://localhost/ch/7' }, storage });
    fireEvent.click(entry('📹 Schedule Recording'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Schedule Recording' }));
    expect(resolvePlayUrl.mock.calls).toEqual(expected.stream_url ? [['s1', 'stalker_ch:ffrt http://localhost/ch/7']] : []);
    fireEvent.click(dialog.getByRole('button', { name: 'Schedule' }));
    await message('Recording scheduled');
    expect(scheduled()[0]).toMatchObject(expected);
  });

  it('fails before the dialog when a Stalker command meets no storage bridge', async () => {
    const { onClose } = await openMenu({ channel: { direct_url: 'stalker_ch:ffrt http://localhost/ch/7' } });
    fireEvent.click(entry('📹 Schedule Recording'));
    const failed = await message('Scheduling failed');
    expect(failed.getByText('Storage API not available')).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Schedule Recording' })).toBeNull();
    expect(screen.getByRole('menu', { hidden: true }).style.display).toBe('none');
    fireEvent.click(failed.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe('recording from the archive', () => {
  it('asks the resolver for the padded piece and schedules the programme itself', async () => {
    const rawStart = NOW - 61 * MINUTE;
    const { scheduled, resolvePlayUrl } = await openMenu({ program: programme({ ago: 1, minutes: 60, raw_start: iso(rawStart) }) });
    fireEvent.click(entry('📥 Download Catchup'));
    const dialog = within(await screen.findByRole('dialog', { name: '📥 Download Catchup Program' }));
    type('Start padding (minutes)', '2');
    type('End padding (minutes)', '3');
    fireEvent.click(dialog.getByRole('button', { name: 'Download' }));
    expect((await message('Recording started')).getByText('Started recording catch-up for News')).toBeTruthy();
    expect(resolvePlayUrl).toHaveBeenCalledWith('s1', 'http://127.0.0.1:9/live/u/p/7.ts', expect.objectContaining({
      startTimeMs: rawStart - 2 * MINUTE, durationMinutes: 65, rawStreamId: '7', epgChannelId: 's1_7',
    }));
    expect(scheduled()[0]).toMatchObject({
      scheduled_start: rawStart / 1000, scheduled_end: rawStart / 1000 + 3600, start_padding_sec: 120, end_padding_sec: 180,
      recurrence: null, stream_url: 'resolved:http://127.0.0.1:9/live/u/p/7.ts',
    });
  });
});

describe('the watchlist', () => {
  it('adds a programme once and says so the second time', async () => {
    const { emit, file, onClose, reopen } = await openMenu();
    const add = async () => {
      fireEvent.click(entry('⭐ Add to Watchlist'));
      const dialog = within(await screen.findByRole('dialog', { name: '📋 Add to Watchlist' }));
      fireEvent.click(dialog.getByRole('button', { name: 'Add to Watchlist' }));
    };
    await add();
    const added = await message('Added to Watchlist');
    expect(added.getByText('News (Reminder at start time)')).toBeTruthy();
    fireEvent.click(added.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    reopen();
    await add();
    expect((await message('Already in Watchlist')).getByText('News is already in your watchlist')).toBeTruthy();
    expect(emit.mock.calls).toEqual([['watchlist-updated']]);
    expect(file.run('SELECT program_id, channel_id, reminder_enabled FROM watchlist')).toEqual([
      { program_id: 'p1', channel_id: 's1_7', reminder_enabled: 1 },
    ]);
  });
});

describe('tracking a show', () => {
  const show = (id, extra = {}) => ({ show: { id, name: `Show ${id}`, ...extra } });

  it('searches for the programme at once, lists six and tracks the one picked', async () => {
    const found = [show(1, { image: { medium: 'http://127.0.0.1:9/1.jpg' }, network: { name: 'Net' }, status: 'Running' }),
      ...[2, 3, 4, 5, 6, 7].map((id) => show(id))];
    const invoke = vi.fn(async (cmd) => (cmd === 'search_tvmaze' ? found : null));
    const onClose = vi.fn();
    render(<TrackShowDialog programTitle="News" channelName="Alpha" channelId="s1_7" invoke={invoke} onClose={onClose} />);
    const dialog = within(await screen.findByRole('dialog', { name: 'Track Show' }));
    await dialog.findByText('Show 1');
    expect(dialog.getAllByRole('listitem')).toHaveLength(6);
    expect(dialog.getByText('Net · Running')).toBeTruthy();
    fireEvent.click(dialog.getByText('Show 2'));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(invoke.mock.calls).toEqual([
      ['search_tvmaze', { query: 'News' }],
      ['add_tv_favorite', { tvmazeId: 2, showName: 'Show 2', showImage: null, channelName: 'Alpha', channelId: 's1_7', status: null }],
    ]);
  });
});
