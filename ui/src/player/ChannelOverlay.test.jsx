import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import { getCurrentProgram } from '../epg/index.js';
import ChannelOverlay from './ChannelOverlay.jsx';

vi.mock('../epg/index.js', async (importOriginal) => ({ ...await importOriginal(), getCurrentProgram: vi.fn(async () => null) }));

const NOW = Date.UTC(2026, 0, 2, 20, 0);
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.mocked(getCurrentProgram).mockReset();
});

describe('channel overlay', () => {
  it('shows the name at once and the programme block after 300 ms, counting down every second', async () => {
    vi.mocked(getCurrentProgram).mockImplementation(async () => ({
      title: 'Evening News', subtitle: 'Headlines', description: 'The day in review.',
      start: new Date(NOW - 30 * 60000), end: new Date(NOW + 90 * 60000 + 30000),
    }));
    render(<ChannelOverlay channel={{ stream_id: 's1', name: 'One', alias: 'News One' }} visible />);
    await act(async () => {});
    expect(screen.getByText('News One')).toBeTruthy();
    expect(screen.queryByText('Evening News')).toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    expect(screen.getByText('Evening News')).toBeTruthy();
    expect(screen.getByText('1h 31m left')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(60_000); });
    expect(screen.getByText('1h 30m left')).toBeTruthy();
    expect(getCurrentProgram).toHaveBeenCalledWith('s1');
  });

  it('uses the catch-up programme and shows nothing for on-demand items', async () => {
    const catchupInfo = { programTitle: 'Match', startTime: NOW - 3600000, duration: 120, programDesc: 'Final' };
    const { rerender } = render(
      <ChannelOverlay channel={{ stream_id: 's1', name: 'One' }} visible isCatchup catchupInfo={catchupInfo} position={3000} duration={3600} />,
    );
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    expect(screen.getByText('Match')).toBeTruthy();
    expect(screen.getByText('10m left')).toBeTruthy();
    rerender(<ChannelOverlay channel={{ stream_id: 'vod', name: 'Film' }} visible />);
    expect(screen.queryByText('Film')).toBeNull();
  });
});
