import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import StreamList from './StreamList.jsx';
import {
  NUVIO_STREAM_KEYS, canDownloadStream, createStreamCache, downloadTitle, pickAutoPlayStream, sortStreamsByAddon,
  streamRequest,
} from './streamList.js';

const addon = (name) => ({ id: name.toLowerCase(), baseUrl: `https://${name.toLowerCase()}.test`, manifest: { name, resources: ['stream'] } });
const MOVIE = { id: 'tt1', type: 'movie', name: 'The Film', year: 2001, poster: 'https://img.test/p.jpg' };
const SERIES = { id: 'tt2', type: 'series', name: 'The Show' };
const EPISODE = { id: 'tt2:1:3', season: 1, episode: 3, title: 'Third' };

// Requests start a microtask after the list renders.
const flush = () => act(async () => { await Promise.resolve(); await Promise.resolve(); });

// Each addon's answer waits until the test settles it: `answer(name, streams)` or `fail(name)`.
function controlledFetch() {
  const waiting = new Map();
  const asked = [];
  const fetchStreams = vi.fn((addons, type, id) => new Promise((resolve, reject) => {
    const name = addons[0].manifest.name;
    asked.push(`${name} ${type}/${id}`);
    waiting.set(`${name} ${id}`, { resolve, reject });
  }));
  const settle = async (name, id, how) => {
    await flush();
    await act(async () => {
      how(waiting.get(`${name} ${id}`));
      await Promise.resolve();
    });
  };
  return {
    fetchStreams,
    asked,
    answer: (name, streams, id = MOVIE.id) => settle(name, id, (entry) => entry.resolve(streams.map((s) => ({ ...s, addonName: name })))),
    fail: (name, id = MOVIE.id) => settle(name, id, (entry) => entry.reject(new Error('down'))),
  };
}

const cardNames = () => screen.queryAllByRole('listitem').map((item) => item.querySelector('.addon-stream-name').textContent);

describe('stream list rules', () => {
  it('orders streams by their addon\'s place, an addon not in the list last, each addon\'s own order kept', () => {
    const streams = [
      { name: 'r1', addonName: 'Renamed' }, { name: 'b1', addonName: 'B' }, { name: 'a1', addonName: 'A' },
      { name: 'b2', addonName: 'B' }, { name: 'a2', addonName: 'A' },
    ];
    expect(sortStreamsByAddon(streams, [addon('A'), addon('B')]).map((s) => s.name)).toEqual(['a1', 'a2', 'b1', 'b2', 'r1']);
  });

  it('auto-plays the first web-ready stream with an address, else the first one', () => {
    const torrent = { infoHash: 'h' };
    const notReady = { url: 'https://a.test/1.mkv', behaviorHints: { notWebReady: true } };
    const ready = { url: 'https://a.test/2.mp4' };
    expect(pickAutoPlayStream([torrent, notReady, ready])).toBe(ready);
    expect(pickAutoPlayStream([notReady, torrent])).toBe(notReady);
    expect(pickAutoPlayStream([])).toBeNull();
  });

  it('asks for a movie at once and for a series only with an episode; names downloads by title', () => {
    expect(streamRequest(MOVIE)).toEqual({ type: 'movie', id: 'tt1' });
    expect(streamRequest({ id: 'x', type: 'tv' })).toEqual({ type: 'tv', id: 'x' });
    expect(streamRequest(SERIES)).toBeNull();
    expect(streamRequest(SERIES, EPISODE)).toEqual({ type: 'series', id: 'tt2:1:3' });
    expect(downloadTitle({ meta: MOVIE })).toBe('The Film (2001)');
    expect(downloadTitle({ meta: SERIES, episodeVideo: EPISODE })).toBe('The Show - S1E3 - Third');
    expect(downloadTitle({ meta: SERIES, episodeVideo: { id: 'e', season: 2, episode: 1 } })).toBe('The Show - S2E1');
    expect(['https://a.test/x.mp4', 'magnet:?xt=1', 'infoHash:abc', undefined].map((url) => canDownloadStream({ url })))
      .toEqual([true, false, false, false]);
  });
});

describe('stream list', () => {
  it('shows each addon\'s streams as they arrive, in addon order, until the last has answered', async () => {
    const net = controlledFetch();
    render(<StreamList meta={MOVIE} addons={[addon('A'), addon('B'), addon('C')]} fetchStreams={net.fetchStreams} />);
    expect(screen.getByText('Loading streams...')).toBeTruthy();
    await net.answer('B', [{ name: 'b1' }]);
    expect(cardNames()).toEqual(['b1']);
    expect(screen.getByText('Checking more sources...')).toBeTruthy();
    await net.answer('A', [{ name: 'a1' }, { description: 'only a description' }]);
    expect(cardNames()).toEqual(['a1', 'only a description', 'b1']);
    await net.fail('C');
    expect(screen.queryByText('Checking more sources...')).toBeNull();
    expect(screen.getAllByText('via A')).toHaveLength(2);
  });

  it('filters by addon, and says so when a filter or the whole fan-out finds nothing', async () => {
    const net = controlledFetch();
    const view = render(<StreamList meta={MOVIE} addons={[addon('Zed'), addon('Alpha')]} fetchStreams={net.fetchStreams} />);
    await net.answer('Zed', [{ name: 'z1', description: 'Zed line' }, { title: '  ' }]);
    await net.answer('Alpha', [{ name: 'a1' }]);
    const chips = within(screen.getByRole('group', { name: 'Addons' })).getAllByRole('button');
    expect(chips.map((chip) => chip.textContent)).toEqual(['All', 'Alpha', 'Zed']);
    fireEvent.click(chips[2]);
    expect(cardNames()).toEqual(['z1', 'Stream #2']);
    expect(screen.getByText('Zed line')).toBeTruthy();

    view.rerender(<StreamList meta={{ ...MOVIE, id: 'tt9' }} addons={[addon('Zed')]} fetchStreams={net.fetchStreams} />);
    await net.answer('Zed', [], 'tt9');
    expect(screen.getByText('No streams found. Make sure you have stream provider addons installed.')).toBeTruthy();
  });

  it('drops answers for a title it no longer shows', async () => {
    const net = controlledFetch();
    const view = render(<StreamList meta={SERIES} episodeVideo={EPISODE} addons={[addon('A')]} fetchStreams={net.fetchStreams} />);
    view.rerender(<StreamList meta={SERIES} episodeVideo={{ ...EPISODE, id: 'tt2:1:4', episode: 4 }} addons={[addon('A')]} fetchStreams={net.fetchStreams} />);
    await net.answer('A', [{ name: 'old' }], 'tt2:1:3');
    expect(cardNames()).toEqual([]);
    await net.answer('A', [{ name: 'new' }], 'tt2:1:4');
    expect(cardNames()).toEqual(['new']);
    expect(net.asked).toEqual(['A series/tt2:1:3', 'A series/tt2:1:4']);
  });

  it('shows a kept result without asking while it is fresh; Refresh asks again', async () => {
    let now = 0;
    const cache = createStreamCache(() => now);
    const net = controlledFetch();
    const settings = { stremioCacheFetchResults: true, stremioCacheFetchTimeout: 2 };
    const list = (meta) => <StreamList meta={meta} addons={[addon('A')]} settings={settings} cache={cache} fetchStreams={net.fetchStreams} />;
    const view = render(list(MOVIE));
    await net.answer('A', [{ name: 'first' }]);
    view.unmount();

    now = 119_999;
    const again = render(list(MOVIE));
    expect(cardNames()).toEqual(['first']);
    expect(net.fetchStreams).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await net.answer('A', [{ name: 'second' }]);
    expect(cardNames()).toEqual(['second']);
    again.unmount();

    now = 119_999 + 120_000;
    render(list(MOVIE));
    await flush();
    expect(net.fetchStreams).toHaveBeenCalledTimes(3);
  });

  it('auto-plays once fetching ends, and hands a clicked stream to the app root', async () => {
    const net = controlledFetch();
    const played = [];
    const listener = (event) => played.push(event.detail);
    window.addEventListener('kemra:stremio-play', listener);
    const onAutoPlayed = vi.fn();
    render(
      <StreamList meta={SERIES} episodeVideo={EPISODE} season={1} addons={[addon('A'), addon('B')]}
        settings={{ stremioStreamPickerMode: 'autoplay' }} onAutoPlayed={onAutoPlayed} fetchStreams={net.fetchStreams} />,
    );
    await net.answer('B', [{ name: 'b-not-ready', url: 'https://b.test/1.mkv', behaviorHints: { notWebReady: true } }], EPISODE.id);
    expect(played).toEqual([]);
    await net.answer('A', [{ name: 'a-torrent', infoHash: '0123456789abcdef0123', fileIdx: 0 }], EPISODE.id);
    expect(played).toHaveLength(1);
    expect(played[0]).toMatchObject({ stream: { name: 'b-not-ready' }, meta: SERIES, season: 1, episodeVideo: EPISODE });
    expect(onAutoPlayed).toHaveBeenCalledTimes(1);
    expect(screen.getByText('infoHash: 0123456789abcdef... | fileIdx: 0')).toBeTruthy();

    fireEvent.click(screen.getByText('a-torrent'));
    expect(played[1].stream.name).toBe('a-torrent');
    window.removeEventListener('kemra:stremio-play', listener);
  });

  it('puts extra sources after the addons, with the Nuvio keys and hand-over', async () => {
    const net = controlledFetch();
    const onPlay = vi.fn();
    let finishScript;
    const script = { key: 'plugin', fetchStreams: () => new Promise((resolve) => { finishScript = resolve; }) };
    render(
      <StreamList meta={MOVIE} addons={[addon('A')]} keys={NUVIO_STREAM_KEYS} extraSources={[script]} onPlay={onPlay}
        settings={{ stremioStreamPickerMode: 'autoplay', showNuvioStreamBadges: false }} fetchStreams={net.fetchStreams} />,
    );
    await flush();
    await act(async () => finishScript([{ name: '⚙ Script 1080p', addonName: 'Script' }]));
    await net.answer('A', [{ name: 'a1 1080p' }]);
    expect(cardNames()).toEqual(['a1 1080p', '⚙ Script 1080p']);
    expect(screen.queryByText('1080p')).toBeNull();
    expect(onPlay).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('⚙ Script 1080p'));
    expect(onPlay).toHaveBeenCalledWith(expect.objectContaining({ addonName: 'Script' }));
  });

  it('badges streams above or below the title, with the file size', async () => {
    const net = controlledFetch();
    const view = render(<StreamList meta={MOVIE} addons={[addon('A')]} fetchStreams={net.fetchStreams} />);
    await net.answer('A', [{ name: 'Film 2160p', behaviorHints: { videoSize: 1_610_612_736 } }]);
    const card = () => screen.getByRole('listitem').querySelector('.addon-stream-main');
    const order = () => [...card().children].map((child) => child.className.split(' ')[0]);
    expect(within(card()).getAllByText(/^(4K|1\.5 GB)$/).map((badge) => badge.textContent)).toEqual(['4K', '1.5 GB']);
    expect(order()).toEqual(['addon-stream-title', 'stream-badges']);
    view.rerender(<StreamList meta={MOVIE} addons={[addon('A')]} fetchStreams={net.fetchStreams}
      settings={{ streamBadgePlacement: 'top', showFileSizeBadges: false }} />);
    expect(order()).toEqual(['stream-badges', 'addon-stream-title']);
    expect(within(card()).queryByText('1.5 GB')).toBeNull();
  });

  it('starts a download with its title and says when it could not', async () => {
    const net = controlledFetch();
    const startDownload = vi.fn().mockRejectedValueOnce(new Error('no folder')).mockResolvedValue(undefined);
    render(<StreamList meta={MOVIE} addons={[addon('A')]} fetchStreams={net.fetchStreams} startDownload={startDownload} />);
    await net.answer('A', [{ name: 'web', url: 'https://a.test/f.mp4' }, { name: 'torrent', url: 'magnet:?xt=urn:btih:1' }]);
    const buttons = screen.getAllByRole('button', { name: 'Download' });
    expect(buttons).toHaveLength(1);
    await act(async () => fireEvent.click(buttons[0]));
    expect(startDownload).toHaveBeenCalledWith(
      'The Film (2001)', 'https://a.test/f.mp4', undefined, undefined, undefined, MOVIE.poster, undefined, undefined, undefined, 'Movies',
    );
    expect(screen.getByRole('alertdialog').textContent).toContain('Failed to start download');
  });
});
