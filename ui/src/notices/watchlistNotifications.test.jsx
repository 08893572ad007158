import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useUIStore } from '../uiState/uiStore.js';
import { dueWatchlistEvents } from '../player/useWatchlistNotifications.js';
import { HostedNotices, watchlistSwitch } from '../app/HostedDialogs.jsx';
import { WatchlistNotificationStack } from './index.js';

const START = new Date(2025, 2, 10, 20, 5).getTime();
const record = (overrides = {}) => ({
  id: `reminder:5:${START}`, watchlistId: 5, programTitle: 'Kitchen Nights', channelName: 'Loopback One', channelId: 'c1',
  sourceId: 's1', startTime: START, type: 'reminder', ...overrides,
});

describe('watchlist toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    useUIStore.setState({ epgClockFormat: '12h' });
    vi.useRealTimers();
  });

  it.each([['24h', '20:05'], ['12h', '08:05 PM']])('show the start in the %s clock', (format, time) => {
    useUIStore.setState({ epgClockFormat: format });
    render(<WatchlistNotificationStack notifications={[record()]} onSwitch={() => {}} onDismiss={() => {}} />);
    expect(screen.getByText('Program Starting')).toBeTruthy();
    expect(screen.getByText(`Starts at ${time}`)).toBeTruthy();
  });

  it('renders nothing for an empty list', () => {
    render(<WatchlistNotificationStack notifications={[]} onSwitch={() => {}} onDismiss={() => {}} />);
    expect(document.querySelector('.watchlist-notification-container')).toBeNull();
  });

  it('plays the channel again from "Stay Here" and closes after the exit', async () => {
    const play = vi.fn();
    const onDismiss = vi.fn();
    const notification = record({ id: `autoswitch:5:${START}`, type: 'autoswitch' });
    render(<HostedNotices watchlist={{
      notifications: [notification], onSwitch: watchlistSwitch(async (id) => ({ stream_id: id }), play), onDismiss,
    }} />);
    expect(screen.getByText('Auto-Switched')).toBeTruthy();
    await act(async () => { fireEvent.click(screen.getByText('Stay Here')); });
    expect(play).toHaveBeenCalledWith({ stream_id: 'c1' });
    expect(document.querySelector('.watchlist-notification.hiding')).not.toBeNull();
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => { vi.advanceTimersByTime(300); });
    expect(onDismiss).toHaveBeenCalledWith(notification.id);
  });

  it('only closes when the channel is gone from the library', async () => {
    const play = vi.fn();
    const onDismiss = vi.fn();
    render(<WatchlistNotificationStack notifications={[record()]} onSwitch={watchlistSwitch(async () => null, play)} onDismiss={onDismiss} />);
    await act(async () => { fireEvent.click(screen.getByText('Switch Now')); });
    act(() => { vi.advanceTimersByTime(300); });
    expect(play).not.toHaveBeenCalled();
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('count down ten seconds, then leave after the exit', () => {
    const onDismiss = vi.fn();
    render(<WatchlistNotificationStack notifications={[record()]} onSwitch={() => {}} onDismiss={onDismiss} />);
    act(() => { vi.advanceTimersByTime(5000); });
    expect(document.querySelector('.watchlist-notification-progress').style.width).toBe('50%');
    act(() => { vi.advanceTimersByTime(4950); });
    expect(document.querySelector('.watchlist-notification.hiding')).toBeNull();
    act(() => { vi.advanceTimersByTime(50); });
    expect(document.querySelector('.watchlist-notification.hiding')).not.toBeNull();
    act(() => { vi.advanceTimersByTime(299); });
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => { vi.advanceTimersByTime(1); });
    expect(onDismiss).toHaveBeenCalledWith(record().id);
  });

  it('give rows 5 and 1005 a toast each', () => {
    const row = (id) => ({
      id, program_title: `P${id}`, channel_id: 'c1', source_id: 's1', start_time: START, reminder_enabled: 1,
      reminder_minutes: 0, reminder_shown: 0, autoswitch_enabled: 1, autoswitch_seconds_before: 0, autoswitch_triggered: 0,
    });
    const events = dueWatchlistEvents([row(5), row(1005)], START);
    expect(events.map((event) => event.id)).toEqual([
      `reminder:5:${START}`, `autoswitch:5:${START}`, `reminder:1005:${START}`, `autoswitch:1005:${START}`,
    ]);
    render(<WatchlistNotificationStack notifications={events} onSwitch={() => {}} onDismiss={() => {}} />);
    expect(document.querySelectorAll('.watchlist-notification')).toHaveLength(4);
  });
});
