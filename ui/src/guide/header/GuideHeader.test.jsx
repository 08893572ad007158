import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import GuideHeader, { useGuideHeader } from './GuideHeader.jsx';
import { useControllerWindowShift } from './useControllerWindowShift.js';
import { currentLocalHour } from '../timeWindow.js';

const H = 3_600_000;

afterEach(() => {
  cleanup();
  localStorage.clear();
});

// The library as the header reads it: category c1 of source s1, custom group g1.
const services = {
  query: async (sql, values) => {
    if (sql.includes('FROM categories')) return values[0] === 'c1' ? [{ source_id: 's1' }] : [];
    if (sql.includes('FROM custom_groups')) return values[0] === 'g1' ? [{ group_id: 'g1', name: 'Mine' }] : [];
    return [];
  },
  readSources: async () => [{ id: 's1', name: 'Home' }, { id: 's2', name: 'Away' }],
};

const channels = [{ stream_id: 'a', source_id: 's1', name: 'A' }, { stream_id: 'b', source_id: 's2', name: 'B' }];

// The header as the plain toolbar holds it, and as the three-column pane's toolbar does.
function Harness({ placement, ...props }) {
  const header = useGuideHeader({ categoryName: 'News', channels, services, ...props });
  const className = placement === 'threeColumn' ? 'guide-alt-toolbar' : 'guide-toolbar';
  return <div className={className}><GuideHeader header={header} clock={0} clockFormat="24h" />{header.dialogs}</div>;
}

describe('GuideHeader', () => {
  it.each(['toolbar', 'threeColumn'])('leaves out a hidden EPG editor in the %s', async (placement) => {
    render(<Harness placement={placement} categoryId="c1" hidden={['epg-editor']} />);
    await waitFor(() => expect(screen.getByText('Refresh Source')).toBeTruthy());
    expect(screen.getByText('Manage Channels')).toBeTruthy();
    expect(screen.queryByText('EPG Editor')).toBeNull();
  });

  it('offers the source toggle with the count of two sources and keeps the choice', async () => {
    render(<Harness categoryId="c1" />);
    const toggle = await screen.findByTitle('Show playlist name for each channel — 2 sources');
    expect(toggle.textContent).toBe('📄 Show Source2');
    act(() => toggle.click());
    expect(toggle.className).toBe('active-toggle');
    expect(localStorage.getItem('showCategorySourceName')).toBe('true');
  });

  it('names a custom group button and offers favourites their manager', async () => {
    const { rerender } = render(<Harness categoryId="g1" />);
    await waitFor(() => expect(screen.getByText('Manage Custom Group')).toBeTruthy());
    expect(screen.queryByText('Refresh Source')).toBeNull();
    rerender(<Harness categoryId="__favorites__" />);
    await waitFor(() => expect(screen.getByTitle('Manage favorites order')).toBeTruthy());
  });

  it.each([
    ['a source\'s category by its ids', 'c1', ['s1', 'c1']],
    ['a custom group by the channels it lists', 'g1', [null, 'g1', channels]],
  ])('asks the app root to probe %s', async (_, categoryId, args) => {
    window.openChannelProbe = vi.fn();
    try {
      render(<Harness categoryId={categoryId} />);
      const tool = await screen.findByTitle('Stream Probe & Health Checker');
      act(() => tool.click());
      expect(window.openChannelProbe).toHaveBeenCalledWith(...args);
    } finally {
      delete window.openChannelProbe;
    }
  });

  it('opens the failover group list from its tool', async () => {
    render(<Harness categoryId="c1" />);
    const tool = await screen.findByText('Failover Group');
    act(() => tool.click());
    expect(await screen.findByRole('dialog', { name: 'Failover Groups' })).toBeTruthy();
  });
});

describe('useControllerWindowShift', () => {
  const now = () => Date.UTC(2024, 4, 1, 18, 20);
  const timeAt = (offsetHours) => ({
    windowStart: new Date(currentLocalHour(now()) + offsetHours * H), goForward: vi.fn(), goBack: vi.fn(),
  });
  const send = (target, delta) => act(() => { target.dispatchEvent(new CustomEvent('kemra:gamepad-epg-shift', { detail: { delta } })); });

  it.each([
    ['moves nothing forward at +12 h', 12, 1, 0, 0],
    ['steps forward below the limit', 3, 1, 1, 0],
    ['steps back at +12 h', 12, -1, 0, 1],
    ['ignores a zero delta', 0, 0, 0, 0],
  ])('%s', (_, offset, delta, forward, back) => {
    const target = new EventTarget();
    const time = timeAt(offset);
    renderHook(() => useControllerWindowShift(time, { now, target }));
    send(target, delta);
    expect([time.goForward.mock.calls.length, time.goBack.mock.calls.length]).toEqual([forward, back]);
  });
});
