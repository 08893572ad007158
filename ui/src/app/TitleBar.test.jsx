import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import TitleBar from './TitleBar.jsx';

// The DVR's schedules as the library would answer them.
const library = vi.hoisted(() => ({ schedules: [] }));
vi.mock('../library/access/index.js', async (importOriginal) => ({
  ...await importOriginal(),
  libraryAccess: { getScheduledRecordings: async () => library.schedules },
}));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  library.schedules = [];
});

const props = {
  activeView: 'none',
  hiddenTabs: [],
  searchRef: { current: null },
  searchQuery: '',
  onSearchQuery: vi.fn(),
  onSearchFocus: vi.fn(),
  windowControls: { isMaximized: false, isFullscreen: false },
  searchHistory: { history: [], addToHistory: vi.fn(), removeFromHistory: vi.fn(), clearHistory: vi.fn() },
};

describe('title bar', () => {
  it('leaves the focus order while it is faded out with the player controls', () => {
    const { container, rerender } = render(<TitleBar {...props} visible={false} />);
    const bar = container.querySelector('header.title-bar');
    expect([bar.classList.contains('visible'), bar.hasAttribute('inert')]).toEqual([false, true]);
    rerender(<TitleBar {...props} visible />);
    expect([bar.classList.contains('visible'), bar.hasAttribute('inert')]).toEqual([true, false]);
  });

  it('shows REC while a schedule records, as the DVR status polled every 5 s tells', async () => {
    vi.useFakeTimers();
    library.schedules = [{ id: 1, status: 'scheduled' }];
    render(<TitleBar {...props} visible />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByRole('status')).toBeNull();
    library.schedules = [{ id: 1, status: 'recording' }];
    await act(() => vi.advanceTimersByTimeAsync(4_999));
    expect(screen.queryByRole('status')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    const mark = screen.getByRole('status');
    expect([mark.textContent, mark.title]).toEqual(['REC', 'Recording in progress']);
    library.schedules = [];
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
