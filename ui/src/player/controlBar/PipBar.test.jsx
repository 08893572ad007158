import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import PipBar from './PipBar.jsx';

const sized = (element) => {
  element.getBoundingClientRect = () => ({ left: 0, width: 100, top: 0, height: 8 });
  return element;
};

describe('picture-in-picture bar', () => {
  it.each([
    ['live without time-shift', {}, false],
    ['live with a one-second cache', { timeshiftEnabled: true, timeshiftState: { cacheStart: 0, cacheEnd: 1, timePos: 1, behindLive: 0, cachedDuration: 1 } }, false],
    ['an on-demand item without a duration', { isVod: true }, false],
    ['an on-demand item', { isVod: true, duration: 100, position: 25 }, true],
  ])('offers a seek bar for %s: %s', (_, props, shown) => {
    render(<PipBar {...props} />);
    expect(Boolean(screen.queryByRole('slider', { name: 'Seek' }))).toBe(shown);
  });

  it('seeks on-demand by the duration and time-shift within the cache, on release', () => {
    const onSeek = vi.fn();
    const { rerender } = render(<PipBar isVod duration={200} position={10} onSeek={onSeek} />);
    let bar = sized(screen.getByRole('slider', { name: 'Seek' }));
    fireEvent.mouseDown(bar, { clientX: 25 });
    fireEvent.mouseUp(bar, { clientX: 25 });
    expect(onSeek).toHaveBeenLastCalledWith(50);

    const state = { cacheStart: 100, cacheEnd: 140, timePos: 130, behindLive: 10, cachedDuration: 40 };
    rerender(<PipBar timeshiftEnabled timeshiftState={state} onSeek={onSeek} />);
    expect(screen.getByText('-0:10')).toBeTruthy();
    bar = sized(screen.getByRole('slider', { name: 'Seek' }));
    fireEvent.mouseDown(bar, { clientX: 100 });
    fireEvent.mouseUp(bar, { clientX: 100 });
    expect(onSeek).toHaveBeenLastCalledWith(139);
  });

  it('names its buttons by state and chooses an aspect ratio', () => {
    const onAspectRatio = vi.fn();
    render(<PipBar playing muted aspectRatio="fill" onAspectRatio={onAspectRatio} />);
    expect(screen.getByTitle('Pause')).toBeTruthy();
    expect(screen.getByTitle('Unmute (M)')).toBeTruthy();
    expect(screen.getByTitle('Exit Picture-in-Picture')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Aspect Ratio: fill'));
    expect(screen.getAllByRole('menuitemradio').map((item) => item.textContent)).toEqual(['Fit', 'Fill', 'Stretch', '4:3', '16:9']);
    fireEvent.click(screen.getByRole('menuitemradio', { name: '16:9' }));
    expect(onAspectRatio).toHaveBeenCalledWith('16:9');
  });
});
