import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import ControlBar from './ControlBar.jsx';
import PipBar from './PipBar.jsx';

// The failover views have their own tests; here they only mark where the bar places them.
vi.mock('../../failover/index.js', async (importOriginal) => {
  const fake = (kind) => ({ channel, onOpenGroups }) => (
    <button type="button" data-widget={kind} onClick={onOpenGroups}>
      {`${kind} ${channel.stream_id}`}
    </button>
  );
  return {
    ...await importOriginal(),
    TeamStreamsOverlay: fake('team'),
    FailoverGroupOverlay: fake('failover'),
    FailoverGroupList: () => <div role="dialog" aria-label="group list" />,
  };
});

const CHANNEL = { source_id: 's1', stream_id: '7', name: 'One', direct_url: 'http://h/7.ts' };
const window60 = (behindLive) => ({ cacheStart: 100, cacheEnd: 160, timePos: 160 - behindLive, behindLive, cachedDuration: 60 });
const flush = () => act(async () => { await Promise.resolve(); await Promise.resolve(); });

function renderBar(props = {}) {
  const bridge = { setProperty: vi.fn(async () => {}), applyHdrSettings: vi.fn(async () => {}) };
  const dvr = {
    updatePlayingStream: vi.fn(async () => {}),
    detectScheduleConflicts: vi.fn(async () => ({ hasConflict: false })),
    scheduleRecording: vi.fn(async () => 1),
  };
  const all = { channel: CHANNEL, playing: true, mpvReady: true, bridge, dvr, ...props };
  const view = render(<ControlBar {...all} />);
  return { ...view, bridge, dvr, rerenderWith: (more) => view.rerender(<ControlBar {...all} {...more} />) };
}

afterEach(() => vi.useRealTimers());

describe('control bar', () => {
  it('shows LIVE 4 s behind and the behind time with a catch-up button from 5 s', () => {
    const onCatchUpToLive = vi.fn();
    const { rerenderWith } = renderBar({ timeshiftEnabled: true, timeshiftState: window60(4), onCatchUpToLive });
    expect(screen.getByText('● LIVE')).toBeTruthy();
    expect(screen.queryByText(/behind live/)).toBeNull();
    expect(screen.queryByRole('button', { name: /Live/ })).toBeNull();

    rerenderWith({ timeshiftState: window60(5) });
    expect(screen.getByText('−0:05 behind live')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Live' }));
    expect(onCatchUpToLive).toHaveBeenCalledTimes(1);
  });

  it('seeks a click at the right end of the time-shift bar to a second before the cache end', () => {
    const onSeek = vi.fn();
    renderBar({ timeshiftEnabled: true, timeshiftState: window60(10), onSeek });
    const bar = screen.getByRole('slider', { name: 'Seek' });
    bar.getBoundingClientRect = () => ({ left: 0, width: 200, top: 0, height: 8 });
    fireEvent.mouseDown(bar, { clientX: 200 });
    expect(onSeek).not.toHaveBeenCalled();
    fireEvent.mouseUp(bar, { clientX: 200 });
    expect(onSeek).toHaveBeenCalledWith(159);
  });

  it.each([
    ['control bar', ControlBar],
    ['picture-in-picture bar', PipBar],
  ])('the %s leaves the focus order while it is faded out', (_, Bar) => {
    const props = { channel: CHANNEL, playing: true, mpvReady: true, bridge: { setProperty: vi.fn(async () => {}) } };
    const { container, rerender } = render(<Bar {...props} visible={false} />);
    const region = container.querySelector('[role="region"]');
    expect(region.hasAttribute('inert')).toBe(true);
    rerender(<Bar {...props} visible />);
    expect(region.hasAttribute('inert')).toBe(false);
    // A closed menu offers none of its items to Tab.
    expect(container.querySelectorAll('[role="menuitemradio"]')).toHaveLength(0);
  });

  it('sets the speed and puts it back to 1 when the playing address changes', async () => {
    const { bridge, rerenderWith } = renderBar();
    fireEvent.click(screen.getByTitle('Playback Speed: 1x'));
    fireEvent.click(screen.getByRole('menuitemradio', { name: '1.5x' }));
    await flush();
    expect(bridge.setProperty).toHaveBeenCalledWith('speed', 1.5);
    expect(screen.getByTitle('Playback Speed: 1.5x')).toBeTruthy();
    rerenderWith({ channel: { ...CHANNEL, stream_id: '8', direct_url: 'http://h/8.ts' } });
    await flush();
    expect(screen.getByTitle('Playback Speed: 1x')).toBeTruthy();
    expect(bridge.setProperty).toHaveBeenLastCalledWith('speed', 1);
    expect(bridge.setProperty).toHaveBeenCalledTimes(2);
  });

  it('shows channel previous/next for live, episodes for a series and none for a movie; no star for on-demand', () => {
    const { rerenderWith } = renderBar();
    expect(screen.getByTitle('Previous Channel')).toBeTruthy();
    expect(screen.getByTitle('Add to favorites')).toBeTruthy();
    rerenderWith({ channel: { stream_id: 'vod', name: 'Film' }, isVod: true, vodInfo: { url: 'u', type: 'series' }, onNextEpisode: vi.fn() });
    expect(screen.getByTitle('Next Episode').disabled).toBe(false);
    expect(screen.getByTitle('Previous Episode').disabled).toBe(true);
    expect(screen.queryByTitle('Add to favorites')).toBeNull();
    rerenderWith({ channel: { stream_id: 'recording_3', name: 'Rec' }, isVod: true, vodInfo: { url: 'r', type: 'movie' } });
    expect(screen.queryByTitle(/Previous/)).toBeNull();
    expect(screen.queryByTitle('Add to favorites')).toBeNull();
  });

  it('offers the queue panel only while a playlist plays', () => {
    const onOpenQueue = vi.fn();
    const item = { channel: { stream_id: 'vod', name: 'Film' }, isVod: true, vodInfo: { url: 'u', type: 'movie' }, onOpenQueue };
    const { rerenderWith } = renderBar(item);
    expect(screen.queryByTitle('Playlist queue')).toBeNull();
    rerenderWith({ playlist: { activePlaylistId: 'p1', items: [{ url: 'u' }], currentIndex: 0 } });
    fireEvent.click(screen.getByTitle('Playlist queue'));
    expect(onOpenQueue).toHaveBeenCalledTimes(1);
  });

  it('offers the visualiser mode only while a stream without picture plays', () => {
    const onVisualizerMode = vi.fn();
    const { rerenderWith } = renderBar({ onVisualizerMode });
    expect(screen.queryByTitle(/^Visualiser/)).toBeNull();
    rerenderWith({ visualizerMode: 'wave' });
    fireEvent.click(screen.getByTitle('Visualiser: Audio Wave'));
    const items = screen.getAllByRole('menuitemradio');
    expect(items.map((item) => item.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true', 'false', 'false']);
    fireEvent.click(items[3]);
    expect(onVisualizerMode).toHaveBeenCalledWith('vinyl');
  });

  it('reports the playing channel to the recorder on channel and playing changes', async () => {
    const { dvr, rerenderWith } = renderBar();
    await flush();
    expect(dvr.updatePlayingStream).toHaveBeenLastCalledWith('s1', '7', 'One', 'http://h/7.ts', true);
    rerenderWith({ playing: false });
    await flush();
    expect(dvr.updatePlayingStream).toHaveBeenLastCalledWith(null, null, null, null, false);
    rerenderWith({ playing: true, channel: { ...CHANNEL, stream_id: '8', name: 'Two', direct_url: undefined } });
    await flush();
    expect(dvr.updatePlayingStream).toHaveBeenLastCalledWith('s1', '8', 'Two', null, true);
    expect(dvr.updatePlayingStream).toHaveBeenCalledTimes(3);
  });

  it('inverts the HDR switch and applies it', async () => {
    const { useSettingsStore } = await import('../../settings/store.js');
    act(() => useSettingsStore.setState({ showHdrQuickToggle: true, hdrTonemapToSdr: false }));
    const { bridge } = renderBar();
    fireEvent.click(screen.getByTitle('HDR to SDR: Off'));
    await flush();
    expect(bridge.applyHdrSettings).toHaveBeenCalledWith(true);
    expect(screen.getByTitle('HDR to SDR: On')).toBeTruthy();
    act(() => useSettingsStore.setState({ showHdrQuickToggle: false, hdrTonemapToSdr: false }));
  });
});

describe('quick record', () => {
  const press = async () => {
    fireEvent.click(screen.getByRole('button', { name: '- DVR' }));
    await flush();
  };

  it('on a conflict, Cancel does nothing, Ignore records and Stop & Record stops playback first', async () => {
    const onStop = vi.fn(async () => {});
    const onOpenDvr = vi.fn();
    const { dvr } = renderBar({ onStop, onOpenDvr, now: () => 1_700_000_000_000 });
    dvr.detectScheduleConflicts.mockResolvedValue({ hasConflict: true });

    await press();
    expect(dvr.detectScheduleConflicts).toHaveBeenCalledWith(expect.objectContaining({
      source_id: 's1', channel_id: '7', scheduled_start: 1_700_000_000, scheduled_end: 1_700_000_300,
    }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await press();
    fireEvent.click(screen.getByRole('button', { name: 'Ignore' }));
    const form = screen.getByRole('dialog', { name: 'Record One' });
    expect(within(form).getByLabelText('Recording title').placeholder).toBe('Quick record - One');
    fireEvent.click(within(form).getByRole('button', { name: 'Start recording' }));
    await flush();
    expect(onStop).not.toHaveBeenCalled();
    expect(dvr.scheduleRecording).toHaveBeenLastCalledWith(expect.objectContaining({ program_title: 'Quick Record - One', scheduled_end: 1_700_000_300 }));
    expect(screen.getByRole('alertdialog', { name: 'Recording Scheduled' }).textContent).toContain('Recording scheduled for 5 minutes');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));

    vi.useFakeTimers();
    await press();
    fireEvent.click(screen.getByRole('button', { name: 'Stop & Record' }));
    fireEvent.click(screen.getByLabelText('Record until Stop'));
    expect(screen.getByLabelText('Duration (minutes)').disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    await flush();
    expect(onStop).toHaveBeenCalledTimes(1);
    expect(onStop.mock.invocationCallOrder[0]).toBeLessThan(dvr.scheduleRecording.mock.invocationCallOrder[1]);
    expect(dvr.scheduleRecording).toHaveBeenLastCalledWith(expect.objectContaining({ scheduled_end: 0 }));
    expect(onOpenDvr).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(100); });
    expect(screen.getByRole('alertdialog').textContent).toContain('Recording until you stop it');
  });

  it('shows the failure text when the recording cannot start', async () => {
    const { dvr } = renderBar();
    dvr.scheduleRecording.mockRejectedValue(new Error('disk full'));
    await press();
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    await flush();
    const notice = screen.getByRole('alertdialog', { name: 'Recording Failed' });
    expect(notice.textContent).toContain('disk full');
  });
});

describe('switch source', () => {
  it('opens the picker for an addon item and passes the chosen stream on', async () => {
    const onSwitchStream = vi.fn();
    const streams = [{ name: 'Other', url: 'http://a/other', addonName: 'A' }];
    const { provideAddonStreams } = await import('../sourcePicker/streams.js');
    provideAddonStreams({ enabledAddons: async () => [{}], fetchStreams: async () => streams, matchBadges: () => [] });
    renderBar({
      channel: { stream_id: 'vod', name: 'Film' }, isVod: true, onSwitchStream,
      vodInfo: { url: 'http://a/now', type: 'movie', source_id: 'stremio', stremioId: 'tt9', stremioType: 'movie', addonName: 'A' },
    });
    fireEvent.click(screen.getByTitle('Switch source'));
    await flush();
    await flush();
    fireEvent.click(screen.getByText('Other'));
    expect(onSwitchStream).toHaveBeenCalledWith(streams[0]);
    expect(screen.queryByRole('dialog', { name: 'Source Picker' })).toBeNull();
    provideAddonStreams({ enabledAddons: async () => [], fetchStreams: async () => [], matchBadges: () => [] });
  });
});

describe('designs', () => {
  it.each([
    ['clean', {}, ['Subtitles / Tracks (J)', 'Audio / Language (A)', 'Previous Channel'], false],
    ['classic', { playerControlDesign: 'classic' }, ['Select subtitle (J)', 'Select audio track (A)', 'Previous Channel (Up)', 'Quick record'], true],
    ['classic under the channel overlay', { playerControlDesign: 'classic', channelInfoOverlayEnabled: true }, ['Select subtitle (J)'], false],
  ])('%s shows its titles and the channel header only where it belongs', (_, props, titles, header) => {
    renderBar(props);
    for (const title of titles) expect(screen.getByTitle(title)).toBeTruthy();
    expect(Boolean(screen.queryByText('No program info'))).toBe(header);
  });
});

describe('failover widgets', () => {
  afterEach(() => useSettingsStore.setState({ showFailoverMediaBarWidget: true }));

  it.each([
    ['a live channel', {}, true, ['team', 'failover']],
    ['a live channel with the bar widget switched off', {}, false, ['team']],
    ['an on-demand item', { isVod: true }, true, []],
    ['a bar without a play handler', { onPlayFailover: undefined }, true, []],
  ])('for %s shows %j', (_, props, setting, expected) => {
    useSettingsStore.setState({ showFailoverMediaBarWidget: setting });
    const { container } = renderBar({ onPlayFailover: vi.fn(), ...props });
    const widgets = [...container.querySelectorAll('[data-widget]')];
    expect(widgets.map((node) => node.dataset.widget)).toEqual(expected);
  });

  it('opens the group list from the failover overlay', () => {
    renderBar({ onPlayFailover: vi.fn() });
    fireEvent.click(screen.getByText('failover 7'));
    expect(screen.getByRole('dialog', { name: 'group list' })).toBeTruthy();
  });
});
