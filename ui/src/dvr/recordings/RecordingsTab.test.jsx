import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18n from '../../i18n/index.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { formatDateTime } from '../formats.js';
import { RecordingsTab } from './RecordingsTab.jsx';

afterEach(() => {
  cleanup();
  delete URL.createObjectURL;
  delete URL.revokeObjectURL;
});

const BASE = { channel_name: 'One', program_title: 'News', status: 'completed' };

/**
 * The tab over a harness library holding `recordings` (ids 1, 2, ... in the
 * order given, the first the newest), as the dashboard reads them.
 * `commands` are the native commands the fake bridge knows; `change` may
 * replace access functions.
 */
async function showTab({ recordings = [], commands = {}, change = {}, onPlay } = {}) {
  const opened = await openAccess({ commands });
  for (const [index, fields] of recordings.entries()) {
    const row = { id: index + 1, file_path: `/rec/${index + 1}.ts`, created_at: 100 - index, ...BASE, ...fields };
    row.filename = row.file_path.split('/').pop();
    const names = Object.keys(row);
    await opened.file.execute(
      `INSERT INTO dvr_recordings (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
      Object.values(row),
    );
  }
  const listed = await opened.access.getCompletedRecordings();
  const reload = vi.fn(async () => {});
  const access = { ...opened.access, ...change };
  render(<RecordingsTab recordings={listed} onPlay={onPlay} reload={reload} access={access} />);
  const card = (title) => within(screen.getByText(title).closest('.recording-card'));
  return { ...opened, listed, reload, card };
}

const called = (calls, cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const errorDialog = async () => within(await screen.findByRole('alertdialog', { name: 'Error' }));

describe('recordings tab', () => {
  it('says how recordings get here when there are none', async () => {
    await showTab();
    expect(screen.getByText('No recordings found')).toBeTruthy();
    expect(screen.getByText('Your recordings will appear here once they start or complete')).toBeTruthy();
  });

  it('shows what each recording is and how it was captured, and plays the row', async () => {
    URL.createObjectURL = vi.fn(() => 'blob:thumb-1');
    URL.revokeObjectURL = vi.fn();
    const onPlay = vi.fn();
    const { listed, card, calls } = await showTab({
      onPlay,
      commands: { get_recording_thumbnail: () => '/9j/' },
      recordings: [
        {
          program_title: 'Match', thumbnail_path: '/thumbs/1.jpg', progress_seconds: 300, duration_sec: 1170,
          actual_start: 1_700_000_000, actual_end: 1_700_003_600, stream_type: 'hls', reconnect_strategy: 'aggressive',
          stop_reason: 'stream_ended', error_message: 'Connection reset',
        },
        { program_title: 'Live Now', status: 'recording', stream_type: 'rtmp', stop_reason: 'finished' },
        { program_title: 'Cut Short', status: 'partial', actual_start: 1_700_000_000, reconnect_strategy: 'off' },
      ],
    });

    const match = card('Match');
    const thumbnail = () => screen.getByText('Match').closest('.recording-card').querySelector('img');
    await waitFor(() => expect(thumbnail()?.getAttribute('src')).toBe('blob:thumb-1'));
    expect(called(calls, 'get_recording_thumbnail')).toEqual([{ recordingId: 1 }]);
    expect(match.getByText('Completed')).toBeTruthy();
    expect(match.getByText('One')).toBeTruthy();
    expect(match.getByText(formatDateTime(1_700_003_600, i18n.language, '12h'))).toBeTruthy();
    expect(match.getByText('20 min')).toBeTruthy();
    expect(match.getByTitle('How this recording was captured').textContent).toBe('HLSAggressive');
    expect(match.getByText('Stream ended early').title).toBe('Connection reset');
    expect(document.querySelector('.recording-watched > div').style.width).toBe(`${(300 / 1170) * 100}%`);

    const live = card('Live Now');
    expect(live.getByText('Recording')).toBeTruthy();
    expect(live.getByText('Unknown date')).toBeTruthy();
    expect(live.queryByText(/min$/)).toBeNull();
    expect(live.queryByTitle('How this recording was captured')).toBeNull();
    expect(document.querySelectorAll('.recording-stop-reason')).toHaveLength(1);

    const cut = card('Cut Short');
    expect(cut.getByText(formatDateTime(1_700_000_000, i18n.language, '12h'))).toBeTruthy();
    expect(cut.getByTitle('How this recording was captured').textContent).toBe('Off');

    expect(['Match', 'Live Now', 'Cut Short'].map((title) => card(title).getByRole('button', { name: /^Play/ }).title))
      .toEqual(['Play Recording', 'Play while recording', 'Play Partial Recording']);
    fireEvent.click(live.getByTitle('Play while recording'));
    expect(onPlay).toHaveBeenCalledWith(listed[1]);
  });

  it.each([
    ['a completed recording in upper-case .TS', '/rec/a.TS', 'completed', true],
    ['a partial recording', '/rec/a.ts', 'partial', true],
    ['a recording still running', '/rec/a.ts', 'recording', false],
    ['a completed recording that is no .ts file', '/rec/a.mkv', 'completed', false],
  ])('offers conversion for %s: %s', async (_, filePath, status, offered) => {
    const { card } = await showTab({ recordings: [{ file_path: filePath, status }] });
    expect(card('News').queryByTitle('Convert recording') !== null).toBe(offered);
  });

  it.each([
    ['Failed to convert recording: ffmpeg exited with 1', 'Manual conversion failed: Failed to convert recording'],
    ['Disk is full', 'Manual conversion failed: Disk is full'],
  ])('marks a conversion while it runs and reports the failure %s', async (error, message) => {
    let fail;
    const { card, calls } = await showTab({
      recordings: [{}],
      commands: { convert_recording: () => new Promise((_, reject) => { fail = reject; }) },
    });
    fireEvent.click(card('News').getByTitle('Convert recording'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Convert to MKV' }));

    expect(screen.queryByRole('menu')).toBeNull();
    expect(card('News').getByRole('status').textContent).toBe('Converting…');
    expect(card('News').queryByTitle('Convert recording')).toBeNull();
    expect(called(calls, 'convert_recording')).toEqual([{ recordingId: 1, targetFormat: 'mkv' }]);

    await act(async () => fail(error));
    expect((await errorDialog()).getByText(message)).toBeTruthy();
    expect(card('News').queryByRole('status')).toBeNull();
    expect(card('News').getByTitle('Convert recording')).toBeTruthy();
  });

  it.each([
    ['Delete from drive', true],
    ['Remove from list', false],
    ['Cancel', null],
  ])('asks how to delete a recording with a file: "%s"', async (choice, deleteFile) => {
    const { card, calls, reload } = await showTab({ recordings: [{}], commands: { delete_recording: () => null } });
    fireEvent.click(card('News').getByTitle('Delete'));
    const dialog = within(screen.getByRole('alertdialog', { name: 'Delete Recording File' }));
    fireEvent.click(dialog.getByRole('button', { name: choice }));

    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    if (deleteFile === null) {
      expect(called(calls, 'delete_recording')).toEqual([]);
      expect(reload).not.toHaveBeenCalled();
    } else {
      expect(called(calls, 'delete_recording')).toEqual([{ id: 1, deleteFile }]);
      await waitFor(() => expect(reload).toHaveBeenCalledWith({ quiet: false }));
    }
  });

  it('only removes a recording without a file from the list, and reports a failed delete', async () => {
    const { card, calls, reload, file } = await showTab({ recordings: [{ program_title: 'No File', file_path: '' }, {}] });
    fireEvent.click(card('No File').getByTitle('Delete'));
    const confirm = within(screen.getByRole('alertdialog', { name: 'Remove Recording' }));
    expect(confirm.getByText('Are you sure you want to remove this recording from the list?')).toBeTruthy();
    fireEvent.click(confirm.getByRole('button', { name: 'Remove' }));
    // Without the DVR the page takes the row out itself.
    await waitFor(() => expect(reload).toHaveBeenCalledWith({ quiet: false }));
    expect(called(calls, 'delete_recording')).toEqual([{ id: 1, deleteFile: false }]);
    expect(rows(file, 'SELECT id FROM dvr_recordings')).toEqual([{ id: 2 }]);

    // The file cannot go while the DVR is missing.
    fireEvent.click(card('News').getByTitle('Delete'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete from drive' }));
    expect((await errorDialog()).getByText('Failed to delete recording')).toBeTruthy();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the same title in blanks', 'News', '  News  ', null],
    ['a stored title in blanks, typed bare', ' News ', 'News', null],
    ['a new title', 'News', '  Evening News ', 'Evening News'],
  ])('renames only to a different title: %s', async (_, stored, typed, saved) => {
    const { card, calls, reload, file } = await showTab({
      recordings: [{ program_title: stored }],
      commands: { update_recording_title: () => null },
    });
    fireEvent.click(card(stored.trim()).getByTitle('Rename Recording'));
    const input = screen.getByPlaceholderText('Recording Title');
    expect(input.value).toBe(stored);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    if (saved === null) {
      expect(called(calls, 'update_recording_title')).toEqual([]);
      expect(reload).not.toHaveBeenCalled();
    } else {
      expect(called(calls, 'update_recording_title')).toEqual([{ id: 1, programTitle: saved }]);
      await waitFor(() => expect(reload).toHaveBeenCalledWith({ quiet: true }));
      expect(rows(file, 'SELECT program_title FROM dvr_recordings')).toEqual([{ program_title: saved }]);
    }
  });

  it('reports a rename that could not be written', async () => {
    const { card, reload } = await showTab({
      recordings: [{}],
      change: { updateRecordingTitle: () => Promise.reject(new Error('database is locked')) },
    });
    fireEvent.click(card('News').getByTitle('Rename Recording'));
    fireEvent.change(screen.getByPlaceholderText('Recording Title'), { target: { value: 'Late News' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await errorDialog()).getByText('Failed to rename recording')).toBeTruthy();
    expect(reload).not.toHaveBeenCalled();
  });
});
