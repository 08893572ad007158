import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useRef } from 'react';
import '../../i18n/index.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { useUIStore } from '../../uiState/uiStore.js';
import ChannelContextMenu from './ChannelContextMenu.jsx';
import { ChannelMenuScope, useChannelContextMenu } from './channelMenuContext.jsx';
import { localFields } from './channelActions.js';

const NOW = Date.UTC(2024, 4, 1, 18);
const CHANNEL = { stream_id: 's1_7', source_id: 's1', name: 'Alpha', alias: null, direct_url: 'http://127.0.0.1:9/live/u/p/7.ts' };

/**
 * The menu for channel s1_7 over a harness library; `commands` are the native
 * commands the fake bridge knows (no conflict and an accepted schedule unless
 * a test says otherwise), `source` the stored source the storage bridge gives.
 */
async function openMenu({ channel = {}, commands = {}, source = { type: 'm3u' }, sql = '', props = {}, resolve, now = NOW } = {}) {
  const opened = await openAccess({
    now,
    commands: { check_schedule_conflicts: () => ({ has_conflict: false }), schedule_recording: () => 1, ...commands },
  });
  const row = { ...CHANNEL, ...channel };
  opened.file.exec(`INSERT INTO channels (stream_id, source_id, name, direct_url, enabled) VALUES ('s1_7', 's1', 'Alpha', '${row.direct_url}', 1);
    ${sql}`);
  const clipboard = { writeText: vi.fn(async () => {}) };
  const services = {
    db: opened.db,
    access: opened.access,
    resolvePlayUrl: vi.fn(resolve ?? (async (sourceId, url) => ({ url }))),
    storage: () => ({ getSource: async () => ({ data: { id: 's1', name: 'Loopback', ...source } }) }),
    clipboard,
    failover: {
      createFailoverGroup: vi.fn(async () => 'fg-new'),
      addChannelToFailoverGroup: vi.fn(async () => {}),
    },
    quickProbe: vi.fn(),
    addToRecentChannels: vi.fn(),
    now: () => now,
  };
  const onClose = vi.fn();
  render(<ChannelContextMenu channel={row} position={{ x: 20, y: 20 }} services={services} onClose={onClose} {...props} />);
  const scheduled = () => opened.calls.filter((c) => c.cmd === 'schedule_recording').map((c) => c.args.request);
  return { ...opened, services, clipboard, onClose, scheduled };
}

const entry = (name) => screen.getByRole('menuitem', { name });
const entries = () => screen.getAllByRole('menuitem').map((item) => item.textContent);
const type = (label, value) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name) => screen.getByRole('button', { name });

async function message(title) {
  return within(await screen.findByRole('alertdialog', { name: title }));
}

const realTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = realTz;
  useUIStore.setState({ epgClockFormat: '12h' });
});

describe('channel menu entries', () => {
  const sendToSlot = vi.fn(async () => {});
  it.each([
    ['main', sendToSlot, []],
    ['sbs', sendToSlot, ['Send to Viewer 2']],
    ['pip', sendToSlot, ['Send to Viewer 2']],
    ['quad', sendToSlot, ['Send to Viewer 2', 'Send to Viewer 3', 'Send to Viewer 4']],
    ['quad', undefined, []],
  ])('layout %s offers the viewers it has', async (layout, send, viewers) => {
    await openMenu({ props: { layout, sendToSlot: send } });
    expect(entries().filter((text) => text.startsWith('Send to Viewer'))).toEqual(viewers);
  });

  it('lists its entries in order and leaves out the root actions it was not given', async () => {
    await openMenu();
    expect(entries()).toEqual([
      'Record…', 'Quick Record', 'Add to group →', 'Add to failover group →', 'Copy stream URL', 'Edit EPG', 'Quick Probe',
      'Rename channel', 'Hide channel', 'Cancel',
    ]);
  });

  it.each([['Play in pop-out', 'onPlayInPopout'], ['Send to external player', 'onPlayExternal']])(
    '"%s" closes and hands the channel to the root', async (name, prop) => {
      const action = vi.fn();
      const { onClose } = await openMenu({ props: { onPlayInPopout: vi.fn(), onPlayExternal: vi.fn(), [prop]: action } });
      expect(entries().slice(0, 3)).toEqual(['Play in pop-out', 'Send to external player', 'Record…']);
      fireEvent.click(entry(name));
      expect(onClose).toHaveBeenCalled();
      expect(action).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_7' }));
    },
  );

  it('sends to a viewer with the resolved URL and the source name, then closes', async () => {
    const send = vi.fn(async () => {});
    const { services, onClose } = await openMenu({
      props: { layout: 'sbs', sendToSlot: send }, resolve: async () => { throw new Error('portal down'); },
    });
    fireEvent.click(entry('Send to Viewer 2'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(send).toHaveBeenCalledWith(2, 'Alpha', CHANNEL.direct_url, 'Loopback');
    expect(services.addToRecentChannels).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_7' }));
  });

  it('opens from a right-click on a channel cell; Edit EPG puts the editor in its place', async () => {
    const { db, access } = await openAccess({ now: NOW });
    const services = { db, access, now: () => NOW };
    function Guide() {
      const ref = useRef(null);
      const menu = useChannelContextMenu(ref, [CHANNEL]);
      return <div ref={ref}><div className="guide-channel-info" data-stream-id="s1_7">Alpha</div>{menu}</div>;
    }
    render(<ChannelMenuScope services={services}><Guide /></ChannelMenuScope>);
    fireEvent.contextMenu(screen.getByText('Alpha'), { clientX: 30, clientY: 40 });
    fireEvent.click(within(screen.getByRole('menu', { name: 'Alpha' })).getByRole('menuitem', { name: 'Edit EPG' }));
    expect(await screen.findByRole('dialog', { name: 'EPG Editor' })).toBeTruthy();
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('quick record', () => {
  it('records a custom 1 h 30 m from now without paddings', async () => {
    const { scheduled } = await openMenu();
    fireEvent.click(entry('Quick Record'));
    expect(button('Record 30 min')).toBeTruthy();
    type('hr', '1');
    type('m', '3x0');
    fireEvent.click(button('Record 1h 30m'));
    expect((await message('Recording scheduled')).getByText('Alpha scheduled for 90 minutes')).toBeTruthy();
    const start = Math.floor(NOW / 1000);
    expect(scheduled()).toEqual([expect.objectContaining({
      channel_id: 's1_7', program_title: 'Alpha - Quick Record', scheduled_start: start, scheduled_end: start + 90 * 60,
      start_padding_sec: 0, end_padding_sec: 0, recurrence: null,
    })]);
  });

  it.each([
    ['a custom 0', () => { type('hr', '0'); type('m', ''); }, 'Record 0 min', true],
    ['two hours', () => fireEvent.click(screen.getByRole('radio', { name: '2 hours' })), 'Record 2 hrs', false],
    ['one hour', () => fireEvent.click(screen.getByRole('radio', { name: '1 hour' })), 'Record 1 hr', false],
  ])('%s reads as its length', async (_, choose, label, disabled) => {
    await openMenu();
    fireEvent.click(entry('Quick Record'));
    choose();
    expect(button(label).disabled).toBe(disabled);
  });
});

describe('scheduled record', () => {
  it('starts on the local date at 00:20 in a time zone ahead of UTC', async () => {
    process.env.TZ = 'Asia/Tokyo';
    const at = new Date(2024, 4, 2, 0, 20).getTime();
    expect(new Date(at).toISOString().slice(0, 10)).toBe('2024-05-01');
    await openMenu({ now: at });
    fireEvent.click(entry('Record…'));
    expect(['Start date', 'Start time', 'End date', 'End time'].map((label) => screen.getByLabelText(label).value))
      .toEqual(['2024-05-02', '00:20', '2024-05-02', '00:50']);
  });

  it.each([
    ['an end before the start', () => type('End time', '17:00'), 'End time is before start time.', 0],
    ['an unreadable date', () => type('Start date', ''), 'Invalid date/time', 0],
  ])('refuses %s', async (_, edit, text, count) => {
    const { scheduled } = await openMenu();
    fireEvent.click(entry('Record…'));
    edit();
    fireEvent.click(button('Schedule'));
    expect((await message('Invalid input')).getByText(text)).toBeTruthy();
    expect(scheduled()).toHaveLength(count);
  });

  it('schedules the chosen span with the DVR paddings and recurrence, on the 24-hour selects', async () => {
    useUIStore.setState({ epgClockFormat: '24h' });
    const { scheduled } = await openMenu({ sql: "INSERT INTO dvr_settings (key, value) VALUES ('default_start_padding_sec', '30');" });
    fireEvent.click(entry('Record…'));
    const start = localFields(NOW);
    expect(screen.getByLabelText('Start date').value).toBe(start.date);
    type('End hours', String((new Date(NOW).getHours() + 2) % 24).padStart(2, '0'));
    fireEvent.change(screen.getByDisplayValue('Once'), { target: { value: 'every' } });
    type('Days', '0');
    fireEvent.click(button('Schedule'));
    await message('Recording scheduled');
    const [request] = scheduled();
    expect(request).toMatchObject({ program_title: 'Alpha - Scheduled', start_padding_sec: 30, end_padding_sec: 300, recurrence: 'every:1' });
    expect(request.scheduled_end - request.scheduled_start).toBe(2 * 3600 + 30 * 60);
  });
});

describe('recording conflicts', () => {
  it.each([
    ['asks on the watched source, and Ignore and record schedules', '1', 'Already watching this source', async () => {
      const confirm = await message('One connection limit');
      expect(confirm.getByText('This provider only allows one connection at a time.')).toBeTruthy();
      expect(confirm.getByRole('button', { name: 'OK' })).toBeTruthy();
      fireEvent.click(confirm.getByRole('button', { name: 'Ignore and record' }));
      await message('Recording scheduled');
    }, 1],
    ['refuses another conflict of a one-connection source', '1', 'Busy with Late Show', async () => {
      expect((await message('Scheduling conflict')).getByText('Busy with Late Show')).toBeTruthy();
    }, 0],
    ['refuses when the source allows two', '2', 'Already WATCHING this source', async () => {
      await message('Scheduling conflict');
    }, 0],
  ])('%s', async (_, limit, conflict, settle, count) => {
    const { scheduled } = await openMenu({
      commands: { check_schedule_conflicts: () => ({ has_conflict: true, conflicts: [{ id: 3 }], message: conflict }) },
      sql: `INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('s1', '${limit}');`,
    });
    fireEvent.click(entry('Quick Record'));
    fireEvent.click(button('Record 30 min'));
    await settle();
    expect(scheduled()).toHaveLength(count);
  });

  it('records a Stalker channel by its live link', async () => {
    const { scheduled, services } = await openMenu({
      channel: { direct_url: 'stalker_ch:ffrt http://localhost/ch/7' },
      source: { type: 'stalker', mac: '00:1A:79:00:00:01' },
      resolve: async () => ({ url: 'http://portal.test/live/7.ts?token=1' }),
    });
    fireEvent.click(entry('Quick Record'));
    fireEvent.click(button('Record 30 min'));
    await message('Recording scheduled');
    expect(services.resolvePlayUrl).toHaveBeenCalledWith('s1', 'stalker_ch:ffrt http://localhost/ch/7');
    expect(scheduled()[0].stream_url).toBe('http://portal.test/live/7.ts?token=1');
  });
});

describe('copy stream URL', () => {
  it.each([
    ['an Xtream channel with a non-HTTP URL builds the encoded /live/ form', { direct_url: 'xtream:7' },
      { type: 'xtream', url: 'http://127.0.0.1:9/', username: 'a b', password: 'p@ss' }, undefined,
      'Stream URL copied', 'http://127.0.0.1:9/live/a%20b/p%40ss/7.ts'],
    ['a resolved URL is copied as resolved', {}, { type: 'm3u' }, async () => ({ url: 'https://cdn.test/7.m3u8' }),
      'Stream URL copied', 'https://cdn.test/7.m3u8'],
    ['an unresolved Stalker command copies nothing', { direct_url: 'stalker_ch:ffrt http://localhost/ch/7' },
      { type: 'stalker', mac: '00:1A:79:00:00:01' }, async () => { throw new Error('portal down'); },
      'Could not resolve stream URL', null],
  ])('%s', async (_, channel, source, resolve, text, copied) => {
    const { clipboard } = await openMenu({ channel, source, resolve: resolve ?? (async (sourceId, url) => ({ url })) });
    fireEvent.click(entry('Copy stream URL'));
    expect((await message(copied ? 'Copied' : 'Error')).getByText(text)).toBeTruthy();
    expect(clipboard.writeText.mock.calls).toEqual(copied ? [[copied]] : []);
  });
});

describe('rename and hide', () => {
  it.each([
    ['the same text', ' Alpha '],
    ['blanks', '   '],
  ])('a rename to %s writes nothing and closes', async (_, text) => {
    const { file, onClose, events } = await openMenu();
    fireEvent.click(entry('Rename channel'));
    const prompt = within(screen.getByRole('dialog', { name: 'Rename channel' }));
    fireEvent.mouseDown(document.querySelector('.modal-backdrop'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.change(prompt.getByPlaceholderText('Channel name'), { target: { value: text } });
    fireEvent.click(prompt.getByRole('button', { name: 'Rename' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(rows(file, "SELECT alias FROM channels WHERE stream_id = 's1_7'")).toEqual([{ alias: null }]);
    expect(events.filter((e) => e.startsWith('channels:'))).toEqual([]);
  });

  it('a new name becomes the alias', async () => {
    const { file } = await openMenu();
    fireEvent.click(entry('Rename channel'));
    const prompt = within(screen.getByRole('dialog', { name: 'Rename channel' }));
    expect(prompt.getByPlaceholderText('Channel name').value).toBe('Alpha');
    fireEvent.change(prompt.getByPlaceholderText('Channel name'), { target: { value: '  Alpha HD ' } });
    fireEvent.click(prompt.getByRole('button', { name: 'Rename' }));
    expect((await message('Channel renamed')).getByText('Alpha is now displayed as "Alpha HD"')).toBeTruthy();
    expect(rows(file, "SELECT alias FROM channels WHERE stream_id = 's1_7'")).toEqual([{ alias: 'Alpha HD' }]);
  });

  it('hides the channel', async () => {
    const { file } = await openMenu({ channel: { alias: 'Alpha HD' } });
    fireEvent.click(entry('Hide channel'));
    expect((await message('Channel hidden')).getByText('Alpha HD has been hidden')).toBeTruthy();
    expect(rows(file, "SELECT enabled FROM channels WHERE stream_id = 's1_7'")).toEqual([{ enabled: 0 }]);
  });

  it('closes first and hands the channel to the quick probe', async () => {
    const { services, onClose } = await openMenu();
    fireEvent.click(entry('Quick Probe'));
    expect(onClose).toHaveBeenCalled();
    expect(services.quickProbe).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_7' }));
  });
});

describe('group pickers', () => {
  it('lists custom groups by name, filters them, Escape clears the filter first, and adds the channel', async () => {
    const { file, onClose } = await openMenu({
      sql: "INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g2', 'Sports', 0), ('g1', 'news', 1);",
    });
    fireEvent.click(entry('Add to group →'));
    await screen.findByRole('menuitem', { name: 'Sports' });
    expect(entries()).toEqual(['news', 'Sports', '← Back']);
    type('Search groups...', ' SPO ');
    expect(entries()).toEqual(['Sports', '← Back']);
    type('Search groups...', 'zzz');
    expect(screen.getByText('No matching groups')).toBeTruthy();
    act(() => { fireEvent.keyDown(window, { key: 'Escape' }); });
    expect(screen.getByLabelText('Search groups...').value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(entry('Sports'));
    expect((await message('Added to group')).getByText('Alpha added to "Sports"')).toBeTruthy();
    expect(rows(file, 'SELECT group_id, stream_id FROM custom_group_channels')).toEqual([{ group_id: 'g2', stream_id: 's1_7' }]);
  });

  it('says when there are no custom groups, and Back returns', async () => {
    await openMenu();
    fireEvent.click(entry('Add to group →'));
    expect(await screen.findByText('No custom groups yet')).toBeTruthy();
    fireEvent.click(entry('← Back'));
    expect(entry('Quick Record')).toBeTruthy();
  });

  it('creates a failover group with the channel in it; a blank name creates nothing', async () => {
    const { services } = await openMenu();
    fireEvent.click(entry('Add to failover group →'));
    expect(await screen.findByText('No failover groups yet')).toBeTruthy();
    fireEvent.click(entry('Create new failover group'));
    type('Group name', '   ');
    fireEvent.click(button('Create'));
    expect(services.failover.createFailoverGroup).not.toHaveBeenCalled();
    type('Group name', ' Alpha backups ');
    fireEvent.keyDown(screen.getByLabelText('Group name'), { key: 'Enter' });
    expect((await message('Created & Added')).getByText('Failover group "Alpha backups" created and Alpha added')).toBeTruthy();
    expect(services.failover.addChannelToFailoverGroup).toHaveBeenCalledWith('fg-new', 's1_7');
  });

  it('reports the failover layer\'s refusal', async () => {
    const { services } = await openMenu({ sql: "INSERT INTO failover_groups (group_id, name, created_at) VALUES ('f1', 'Main', 1);" });
    services.failover.addChannelToFailoverGroup.mockRejectedValueOnce(new Error('Alpha is already in "Other"'));
    fireEvent.click(entry('Add to failover group →'));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Main' }));
    expect((await message('Failed')).getByText('Alpha is already in "Other"')).toBeTruthy();
  });
});
