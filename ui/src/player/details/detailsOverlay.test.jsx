import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import PlaybackDetailsOverlay from './PlaybackDetailsOverlay.jsx';

const NO_LOOKUP = {
  useVodMovie: () => ({ row: null }), useVodSeries: () => ({ row: null }), useVodBackdrop: () => null, useVodRelated: () => null,
};
const overlay = (props) => render(<PlaybackDetailsOverlay open onClose={() => {}} lookupHooks={NO_LOOKUP} {...props} />);

// Library hooks that know one movie ("m1") and one series ("s1"), and note the rows they were given.
function libraryHooks() {
  const asked = { backdrop: [], related: [] };
  const rows = { m1: { stream_id: 'm1', stream_icon: 'http://img/m1-icon.jpg' }, s1: { series_id: 's1', cover: 'http://img/s1-cover.jpg' } };
  return {
    asked,
    hooks: {
      useVodMovie: (id) => ({ row: rows[id] ?? null }),
      useVodSeries: (id) => ({ row: rows[id] ?? null }),
      useVodBackdrop: (row) => { asked.backdrop.push(row && (row.stream_id ?? row.series_id)); return row ? `http://img/${row.stream_id ?? row.series_id}-backdrop.jpg` : null; },
      useVodRelated: (row) => {
        asked.related.push(row && (row.stream_id ?? row.series_id));
        return row ? {
          cast: [{ id: 1, name: 'Looked Up', character: 'Lead', photo: 'http://img/p1.jpg' }],
          recommendations: [{ id: 9, title: 'Sequel', poster: 'http://img/r9.jpg', rating: 7.14, year: '2003' }],
        } : null;
      },
    },
  };
}

describe('PlaybackDetailsOverlay', () => {
  it.each([[220, false], [221, true]])('a synopsis of %i characters shows the toggle: %s', (length, toggle) => {
    overlay({ vodInfo: { type: 'movie', title: 'Film', plot: 'x'.repeat(length) } });
    expect(screen.queryByRole('button', { name: 'Read more' }) !== null).toBe(toggle);
    if (!toggle) return;
    fireEvent.click(screen.getByRole('button', { name: 'Read more' }));
    expect(screen.getByText('x'.repeat(length))).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Show less' })).toBeTruthy();
  });

  it('draws outside texts as text, never as markup', () => {
    const { container } = overlay({ vodInfo: { type: 'movie', title: '<b>Bold</b>', plot: '<img src=x onerror=alert(1)>' } });
    expect(screen.getByRole('heading', { name: '<b>Bold</b>' })).toBeTruthy();
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('img[src="x"]')).toBeNull();
  });

  it('opens a series\' episodes; Escape goes back to the overview, then closes', () => {
    const onClose = vi.fn();
    const onPlayEpisode = vi.fn();
    const stremioMeta = { name: 'Show', videos: [{ id: 'e2', season: 1, episode: 2, title: 'Second' }, { id: 'e1', season: 1, episode: 1, title: 'First' }] };
    overlay({ onClose, onPlayEpisode, stremioMeta, vodInfo: { type: 'series', title: 'Show' } });
    fireEvent.click(screen.getByRole('button', { name: 'Episodes' }));
    const cards = screen.getAllByRole('button').filter((button) => button.className.includes('details-episode'));
    expect(cards.map((card) => card.querySelector('strong').textContent)).toEqual(['First', 'Second']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('button', { name: 'Episodes' })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it('plays a provider episode of the library series with its descriptor', () => {
    const onPlayVodInfo = vi.fn();
    const episodes = [{ id: '77', season_num: 2, episode_num: 3, title: 'Third', direct_url: 'http://h/77.mkv', info: '{}' }];
    const useEpisodes = () => ({ seasons: { 2: episodes }, seasonNumbers: [2], loading: false, error: null, refetch: () => {} });
    overlay({ onPlayVodInfo, useEpisodes, vodInfo: { type: 'series', title: 'Show', seriesId: 'src_s9', source_id: 'src', seasonNum: 2, episodeNum: 1 } });
    fireEvent.click(screen.getByRole('button', { name: 'Episodes' }));
    fireEvent.click(screen.getByText('Third').closest('button'));
    expect(onPlayVodInfo).toHaveBeenCalledWith(expect.objectContaining({
      url: 'http://h/77.mkv', type: 'series', episodeInfo: 'S2 E3 · Third', mediaId: 'src_s9_ep_77', seasonNum: 2, episodeNum: 3, episodeId: '77',
    }));
  });

  it.each([
    ['a movie without a web backdrop', { type: 'movie', title: 'Film', mediaId: 'm1', backdropUrl: '/local/backdrop.jpg' }, null, 'http://img/m1-backdrop.jpg', 'm1'],
    ['a series without a backdrop', { type: 'series', title: 'Show', seriesId: 's1' }, null, 'http://img/s1-backdrop.jpg', 's1'],
    ['a movie with a web backdrop', { type: 'movie', title: 'Film', mediaId: 'm1', backdropUrl: 'http://own/b.jpg' }, null, 'http://own/b.jpg', null],
    ['an addon item with a background', { type: 'movie', title: 'Film', mediaId: 'm1' }, { name: 'Film', background: 'http://addon/bg.jpg' }, 'http://addon/bg.jpg', null],
    ['a Jellyfin item', { type: 'movie', title: 'Film', mediaId: 'm1', source_id: 'jellyfin' }, null, null, null],
  ])('%s: the banner and the artwork looked up', (_case, vodInfo, stremioMeta, banner, looked) => {
    const { asked, hooks } = libraryHooks();
    const { container } = overlay({ vodInfo, stremioMeta, lookupHooks: hooks });
    expect(container.querySelector('.details-banner')?.getAttribute('src') ?? null).toBe(banner);
    expect(asked.backdrop.at(-1)).toBe(looked);
  });

  it('shows the library title\'s cast and related titles when the descriptor has none; a related title is chosen', () => {
    const { hooks } = libraryHooks();
    const onSelectRecommendation = vi.fn();
    overlay({ vodInfo: { type: 'movie', title: 'Film', mediaId: 'm1' }, lookupHooks: hooks, onSelectRecommendation });
    expect(screen.getByText('Looked Up')).toBeTruthy();
    expect(screen.getByText('Lead')).toBeTruthy();
    fireEvent.click(screen.getByText('Sequel').closest('button'));
    expect(onSelectRecommendation).toHaveBeenCalledWith(expect.objectContaining({ id: 9, title: 'Sequel' }));
    expect(screen.getByText('★ 7.1')).toBeTruthy();
  });

  it('prefers the cast the descriptor carries, and shows no related titles for a Jellyfin item', () => {
    const { asked, hooks } = libraryHooks();
    overlay({ vodInfo: { type: 'movie', title: 'Film', mediaId: 'm1', cast: [{ name: 'Own Actor' }] }, lookupHooks: hooks });
    expect(screen.getByText('Own Actor')).toBeTruthy();
    expect(screen.queryByText('Looked Up')).toBeNull();
    expect(screen.getByText('Sequel')).toBeTruthy();
    cleanup();
    overlay({ vodInfo: { type: 'movie', title: 'Film', mediaId: 'm1', jellyfinEpisodes: [{ id: 'j1' }] }, lookupHooks: hooks });
    expect(screen.queryByText('More Like This')).toBeNull();
    expect(asked.related.at(-1)).toBeNull();
  });
});
