import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import TrackDialog from './TrackDialog.jsx';
import SubtitleDiagnostics from './SubtitleDiagnostics.jsx';
import { SUBTITLE_LOG_LIMIT, clearSubLogs, logSub, useSubtitleLog } from './subtitleLog.js';
import { captionChannel, formatDelay, isClosedCaption, splitTracks, stepDelay } from './trackLogic.js';

const CHANNEL = { source_id: 's1', stream_id: '7' };
const flush = () => act(async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); });

function fakeBridge({ tracks = [], props = {} } = {}) {
  const values = { ...props };
  return {
    getTrackList: vi.fn(async () => tracks),
    getProperty: vi.fn(async (name) => values[name]),
    setProperty: vi.fn(async (name, value) => { values[name] = value; }),
    setAudioTrack: vi.fn(async () => {}),
    setSubtitleTrack: vi.fn(async () => {}),
    setSubtitleDelay: vi.fn(async () => {}),
    getMpvLog: vi.fn(async () => ({ log: 'engine line', path: '/tmp/mpv.log' })),
    setMpvVerboseLogging: vi.fn(async () => {}),
  };
}

beforeEach(() => {
  clearSubLogs();
  useSettingsStore.setState({ channelAudioDelays: {} });
});

describe('closed captions', () => {
  it.each([
    [{ type: 'sub', title: 'CC3' }, true, 3],
    [{ type: 'sub', title: 'Closed Captions' }, true, 1],
    [{ type: 'sub', codec: 'eia_608' }, true, 1],
    [{ type: 'sub', title: 'English', codec: 'subrip' }, false, 1],
    [{ type: 'audio', title: 'CC2' }, false, 2],
  ])('%o is a caption %s on channel %s', (track, caption, channel) => {
    expect(isClosedCaption(track)).toBe(caption);
    expect(captionChannel(track)).toBe(channel);
  });

  it('lists captions apart from the regular subtitles', () => {
    const split = splitTracks([{ id: 1, type: 'sub', title: 'English' }, { id: 2, type: 'sub', title: 'CC3' }, { id: 3, type: 'audio' }], 'subtitle');
    expect(split.regular.map((track) => track.id)).toEqual([1]);
    expect(split.captions.map((track) => track.id)).toEqual([2]);
  });
});

describe('delay steps', () => {
  it('never drifts from tenths and shows a sign only when positive', () => {
    let value = 0.2;
    for (let i = 0; i < 3; i += 1) value = stepDelay(value, -0.1);
    expect(value).toBe(-0.1);
    expect(formatDelay(value)).toBe('-0.1s');
    expect(formatDelay(0.3)).toBe('+0.3s');
    expect(formatDelay({ data: 0 })).toBe('0.0s');
  });
});

describe('TrackDialog', () => {
  it('steps the audio delay and keeps it for the channel; back to 0 removes the entry', async () => {
    useSettingsStore.setState({ channelAudioDelays: { other_1: 0.5 } });
    const bridge = fakeBridge({ tracks: [{ id: 1, type: 'audio', title: 'English', selected: true }], props: { 'audio-delay': { data: 0.2 } } });
    render(<TrackDialog open type="audio" channel={CHANNEL} bridge={bridge} onClose={() => {}} />);
    await flush();
    expect(screen.getByTestId('track-delay-value').textContent).toBe('+0.2s');

    const minusTenth = screen.getByTitle('Decrease delay by 0.1s');
    for (let i = 0; i < 3; i += 1) {
      fireEvent.click(minusTenth);
      await flush();
    }
    expect(screen.getByTestId('track-delay-value').textContent).toBe('-0.1s');
    expect(bridge.setProperty).toHaveBeenLastCalledWith('audio-delay', -0.1);
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ other_1: 0.5, s1_7: -0.1 });

    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    await flush();
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ other_1: 0.5 });
  });

  it('lists caption tracks apart and picks one as the user\'s choice', async () => {
    const onClose = vi.fn();
    const bridge = fakeBridge({ tracks: [
      { id: 1, type: 'sub', title: 'English', lang: 'eng', codec: 'subrip', default: true },
      { id: 2, type: 'sub', title: 'CC3', selected: true },
    ] });
    render(<TrackDialog open type="subtitle" bridge={bridge} onClose={onClose} />);
    await flush();
    expect(screen.getByText('Closed captioning')).toBeTruthy();
    const caption = screen.getByText('CC3 - Closed Captions').closest('[role="option"]');
    expect(caption.getAttribute('aria-selected')).toBe('true');

    fireEvent.keyDown(screen.getByText('English').closest('[role="option"]'), { key: 'Enter' });
    await flush();
    expect(bridge.setSubtitleTrack).toHaveBeenCalledWith(1, { userInitiated: true });
    expect(onClose).toHaveBeenCalled();
  });

  it('says so when the player has no track of the kind', async () => {
    render(<TrackDialog open type="audio" bridge={fakeBridge()} onClose={() => {}} />);
    await flush();
    expect(screen.getByText('No audio tracks available')).toBeTruthy();
  });
});

describe('subtitle log', () => {
  it('keeps the last entries only, the 301st dropping the first', () => {
    for (let i = 1; i <= SUBTITLE_LOG_LIMIT + 1; i += 1) logSub('load', `entry ${i}`);
    const { entries } = useSubtitleLog.getState();
    expect(entries).toHaveLength(SUBTITLE_LOG_LIMIT);
    expect(entries[0].msg).toBe('entry 2');
    expect(entries.at(-1).msg).toBe(`entry ${SUBTITLE_LOG_LIMIT + 1}`);
    expect(entries[1].id).toBe(entries[0].id + 1);
  });

  it('redacts keys and tokens before they are stored', () => {
    logSub('os-download', 'GET https://api.example/download?api_key=SECRET123&file=4');
    expect(useSubtitleLog.getState().entries[0].msg).not.toContain('SECRET123');
  });

  it('is shown in the diagnostics window beside the engine log, and cleared there', async () => {
    logSub('load', 'added /data/subtitles/a.srt');
    const bridge = fakeBridge();
    render(<SubtitleDiagnostics open bridge={bridge} onClose={() => {}} />);
    await flush();
    expect(bridge.getMpvLog).toHaveBeenCalledWith(600);
    expect(screen.getByTestId('subdiag-app-log').textContent).toMatch(/^\[.+\] \(load\) added \/data\/subtitles\/a\.srt$/);
    expect(screen.getByTestId('subdiag-mpv-log').textContent).toBe('engine line');
    fireEvent.click(screen.getByRole('button', { name: 'Clear App Log' }));
    expect(screen.getByTestId('subdiag-app-log').textContent).toBe('(No subtitle diagnostics captured yet.)');
  });
});
