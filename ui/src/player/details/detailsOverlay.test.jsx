import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import PlaybackDetailsOverlay from './PlaybackDetailsOverlay.jsx';

const overlay = (props) => render(<PlaybackDetailsOverlay open onClose={() => {}} {...props} />);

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
});

