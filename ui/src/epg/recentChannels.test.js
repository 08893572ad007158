import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addToRecentChannels, clearRecentChannels, getRecentChannels, onRecentChannelsUpdate, RECENT_CHANNELS_KEY,
} from './recentChannels.js';
import { useToastStore } from '../uiState/toasts.js';

describe('recent channels', () => {
  beforeEach(() => clearRecentChannels());

  it('moves a repeated channel to the front and keeps the ten newest', () => {
    for (let i = 1; i <= 11; i += 1) addToRecentChannels({ stream_id: `c${i}`, name: `C${i}` }, i);
    addToRecentChannels({ stream_id: 'c5', name: 'C5' }, 99);
    const list = getRecentChannels();
    expect(list).toHaveLength(10);
    expect(list[0]).toEqual({ streamId: 'c5', timestamp: 99, channelName: 'C5' });
    expect(list.filter((e) => e.streamId === 'c5')).toHaveLength(1);
    expect(list.some((e) => e.streamId === 'c1')).toBe(false);
  });

  it('reads an unreadable list as empty and tells listeners of changes', () => {
    localStorage.setItem(RECENT_CHANNELS_KEY, '{not json');
    expect(getRecentChannels()).toEqual([]);
    const listener = vi.fn();
    const stop = onRecentChannelsUpdate(listener);
    addToRecentChannels({ stream_id: 'a', name: 'A' });
    clearRecentChannels();
    stop();
    addToRecentChannels({ stream_id: 'b', name: 'B' });
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
  });

  it('folds repeated errors into the latest error toast and restarts its timer', () => {
    const { addToast } = useToastStore.getState();
    addToast('saved', 'success');
    addToast('first', 'error');
    vi.advanceTimersByTime(5_000);
    addToast(new Error('second'), 'error');
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message, t.count])).toEqual([
      ['success', 'saved', undefined], ['error', 'first\nsecond', 2],
    ]);
    vi.advanceTimersByTime(1_500);
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(['error']);
    vi.advanceTimersByTime(4_500);
    expect(useToastStore.getState().toasts).toEqual([]);
    vi.useRealTimers();
  });
});
