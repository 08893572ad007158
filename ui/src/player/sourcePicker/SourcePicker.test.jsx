import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import SourcePicker from './SourcePicker.jsx';
import { clearStreamCache, streamUrl } from './streams.js';

const flush = () => act(async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); });
const HASH = '0123456789abcdef0123456789abcdef01234567';

function service(streams) {
  return {
    enabledAddons: vi.fn(async () => [{ name: 'A' }]),
    fetchStreams: vi.fn(async () => streams),
    matchBadges: vi.fn(() => [{ label: '4K', color: '#fde' }]),
  };
}

afterEach(() => clearStreamCache());

describe('addon source picker', () => {
  it('asks the addons once for two opens within 5 minutes, and again after a refresh', async () => {
    let clock = 1_000_000;
    const streams = service([{ name: 'One', url: 'http://a/1', addonName: 'A' }]);
    const props = { type: 'movie', id: 'tt1', streams, now: () => clock };
    const first = render(<SourcePicker {...props} />);
    await flush();
    first.unmount();
    clock += 4 * 60_000;
    render(<SourcePicker {...props} />);
    await flush();
    expect(screen.getByText('One')).toBeTruthy();
    expect(streams.fetchStreams).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh streams' }));
    await flush();
    expect(streams.fetchStreams).toHaveBeenCalledTimes(2);
  });

  it('marks the torrent playing, shows its hash and size, and hands back a chosen stream', async () => {
    const torrent = { title: 'Film 1080p', infoHash: HASH, fileIdx: 2, addonName: 'Torrents', behaviorHints: { videoSize: 734_003_200 } };
    const direct = { name: 'Direct', description: 'HD', url: 'http://a/2', addonName: 'Web' };
    const onSelect = vi.fn();
    render(<SourcePicker type="movie" id="tt1" currentUrl={`infoHash:${HASH}:2`} streams={service([torrent, direct])} onSelect={onSelect} />);
    await flush();
    expect(streamUrl(torrent)).toBe(`infoHash:${HASH}:2`);
    const rows = screen.getAllByRole('button').filter((button) => button.classList.contains('sp-row'));
    expect(rows[0].textContent).toContain('Currently playing');
    expect(rows[0].textContent).toContain('infoHash: 0123456789abcdef... | fileIdx: 2');
    expect(rows[0].textContent).toContain('700 MB');
    expect(rows[1].textContent).not.toContain('Currently playing');
    expect(screen.getAllByRole('button').filter((button) => button.classList.contains('sp-filter')).map((button) => button.textContent))
      .toEqual(['All', 'Torrents', 'Web']);
    fireEvent.click(rows[1]);
    expect(onSelect).toHaveBeenCalledWith(direct);
  });

  it('says so when there are no streams or the query fails', async () => {
    const { unmount } = render(<SourcePicker type="movie" id="none" streams={service([])} />);
    await flush();
    expect(screen.getByText('No streams available.')).toBeTruthy();
    unmount();
    const failing = { ...service([]), fetchStreams: vi.fn(async () => { throw new Error('down'); }) };
    render(<SourcePicker type="movie" id="bad" streams={failing} />);
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Failed to load streams');
  });

  it('adds the catalogue\'s further streams beside the addons and ends them when it closes', async () => {
    let signal;
    let finish;
    const nuvio = vi.fn((type, id, options) => {
      signal = options.signal;
      options.onStreams([{ name: 'Script 1', url: 'http://s/1', addonName: '⚙ S' }]);
      return new Promise((resolve) => { finish = resolve; });
    });
    const streams = { ...service([{ name: 'Addon 1', url: 'http://a/1', addonName: 'A' }]), extraStreams: { nuvio } };
    const { unmount } = render(<SourcePicker source="nuvio" type="series" id="tt1:1:2" streams={streams} />);
    await flush();
    expect(nuvio).toHaveBeenCalledWith('series', 'tt1:1:2', expect.anything());
    expect(screen.getByText('Addon 1')).toBeTruthy();
    expect(screen.getByText('Script 1')).toBeTruthy();
    unmount();
    expect(signal.aborted).toBe(true);
    finish([]);
  });
});
