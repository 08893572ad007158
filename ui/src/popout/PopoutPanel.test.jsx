import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import PopoutPanel, { PANEL_FADE_MS, keepInside, popoutTitle } from './PopoutPanel.jsx';

function controller(content = null) {
  const op = () => vi.fn(async () => {});
  return {
    isOpen: true, content, togglePause: op(), stopPlayback: op(), toggleFullscreen: op(), closePopout: op(),
    setAlwaysOnTop: op(), setPopoutMuted: op(), setPopoutVolume: op(),
  };
}
const panel = () => screen.getByRole('region', { name: 'Pop-out player' });

afterEach(() => {
  vi.useRealTimers();
  useSettingsStore.setState({ popoutAlwaysOnTop: false });
});

describe('the pop-out panel', () => {
  it.each([
    [{ type: 'channel', channel: { name: 'News', alias: 'News HD' } }, 'News HD'],
    [{ type: 'channel', channel: { name: 'News' } }, 'News'],
    [{ type: 'vod', info: { title: 'Film' } }, 'Film'],
    [null, ''],
  ])('names %j as %j', (content, title) => {
    expect(popoutTitle(content)).toBe(title);
  });

  it('steers the pop-out, keeps always-on-top in the settings and says "Popout Active" when it knows nothing', () => {
    const popout = controller();
    render(<PopoutPanel popout={popout} />);
    expect(panel().textContent).toContain('Popout Active');
    for (const label of ['Play / Pause', 'Stop', 'Fullscreen', 'Close popout']) fireEvent.click(screen.getByRole('button', { name: label }));
    expect([popout.togglePause, popout.stopPlayback, popout.toggleFullscreen, popout.closePopout].map((op) => op.mock.calls.length))
      .toEqual([1, 1, 1, 1]);
    fireEvent.click(screen.getByRole('button', { name: 'Enable Always on top' }));
    expect(useSettingsStore.getState().popoutAlwaysOnTop).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Disable Always on top' }));
    expect(popout.setAlwaysOnTop.mock.calls).toEqual([[true], [false]]);
    fireEvent.click(screen.getByRole('button', { name: 'Mute (M)' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '40' } });
    expect([popout.setPopoutMuted.mock.calls, popout.setPopoutVolume.mock.calls]).toEqual([[[true]], [[40]]]);
    expect(screen.getByRole('button', { name: 'Unmute (M)' })).not.toBeNull();
  });

  it('fades a while after the last activity, never under the pointer, and shows again on activity', () => {
    vi.useFakeTimers();
    render(<PopoutPanel popout={controller({ type: 'vod', info: { title: 'Film' } })} />);
    act(() => { vi.advanceTimersByTime(PANEL_FADE_MS - 1); });
    expect(panel().className).not.toContain('faded');
    act(() => { vi.advanceTimersByTime(1); });
    expect(panel().className).toContain('faded');
    act(() => { window.dispatchEvent(new Event('mousemove')); });
    expect(panel().className).not.toContain('faded');
    fireEvent.mouseEnter(panel());
    act(() => { vi.advanceTimersByTime(PANEL_FADE_MS * 3); });
    expect(panel().className).not.toContain('faded');
    fireEvent.mouseLeave(panel());
    act(() => { vi.advanceTimersByTime(PANEL_FADE_MS); });
    expect(panel().className).toContain('faded');
    act(() => { window.dispatchEvent(new CustomEvent('kemra:spatial-activity')); });
    expect(panel().className).not.toContain('faded');
  });

  it.each([
    ['inside', { left: 300, top: 200 }, { left: 300, top: 200 }],
    ['past the top left', { left: -50, top: 3 }, { left: 10, top: 10 }],
    ['past the bottom right', { left: 2000, top: 900 }, { left: 1024 - 240 - 10, top: 768 - 100 - 10 }],
  ])('a drag %s ends at least 10 px inside the window', (_name, wanted, kept) => {
    expect(keepInside(wanted, { width: 240, height: 100 }, { width: 1024, height: 768 })).toEqual(kept);
  });

  it('moves by its empty space, not by its buttons', () => {
    render(<PopoutPanel popout={controller()} />);
    panel().getBoundingClientRect = () => ({ left: 700, top: 600, width: 240, height: 100 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Stop' }), { button: 0, clientX: 710, clientY: 610 });
    fireEvent.mouseMove(window, { clientX: 100, clientY: 100 });
    expect(panel().style.left).toBe('');
    fireEvent.mouseUp(window);
    fireEvent.mouseDown(panel(), { button: 0, clientX: 720, clientY: 620 });
    fireEvent.mouseMove(window, { clientX: 120, clientY: 120 });
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientX: 500, clientY: 500 });
    expect([panel().style.left, panel().style.top]).toEqual(['100px', '100px']);
  });
});
