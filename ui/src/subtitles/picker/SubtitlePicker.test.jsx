import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_SUBTITLE_SETTINGS } from '../../settings/defaults.js';
import SubtitlePicker from './SubtitlePicker.jsx';
import { searchCache } from './pickerLogic.js';

const flush = () => act(async () => { for (let i = 0; i < 20; i += 1) await Promise.resolve(); });

function setup(settings = {}) {
  useSettingsStore.setState({ subtitleSettings: { ...DEFAULT_SUBTITLE_SETTINGS, subsourceApiKey: 'key', ...settings } });
  const loaded = [];
  const bridge = {
    getTrackList: vi.fn(async () => loaded.map((path, index) => ({ id: index + 1, type: 'sub', external: true, 'external-filename': path }))),
    addSubtitleFile: vi.fn(async (path) => { loaded.push(path); }),
    setSubtitleTrack: vi.fn(async () => {}),
  };
  const services = {
    subSource: {
      subsourceSearchTitles: vi.fn(async () => ({ success: true, movies: [{ movieId: 8, title: 'Film', type: 'movie' }] })),
      subsourceListSubtitles: vi.fn(async () => ({ success: true, subtitles: [{ subtitleId: 31, language: 'english', releaseInfo: ['Film.2020.WEB'] }] })),
    },
    openSubtitles: {
      openSubtitlesSearch: vi.fn(async () => ({ success: true, subtitles: [{ id: 1, fileId: 77, release: 'Film.WEB', language: 'pt-BR' }] })),
      openSubtitlesDownload: vi.fn(async () => ({ success: true, content: '1\n00:00:01,000 --> 00:00:02,000\nOi\n', fileName: 'film.srt' })),
    },
  };
  const files = { dataDir: async () => '/data/', mkdir: vi.fn(async () => {}), writeTextFile: vi.fn(async () => {}) };
  const props = { open: true, onClose: () => {}, vodTitle: 'EN - Film (2020)', vodYear: 2020, bridge, services, files };
  return { bridge, services, files, props };
}

beforeEach(() => searchCache.clear());

describe('SubtitlePicker', () => {
  it('shows the cached SubSource results when reopened for the same title', async () => {
    const { services, props } = setup();
    const { rerender, unmount } = render(<SubtitlePicker {...props} />);
    await flush();
    expect(screen.getByText('Film.2020.WEB')).toBeTruthy();
    expect(services.subSource.subsourceSearchTitles.mock.calls[0].slice(0, 3)).toEqual(['key', 'Film', '2020']);
    rerender(<SubtitlePicker {...props} open={false} />);
    unmount();

    render(<SubtitlePicker {...props} />);
    await flush();
    expect(screen.getByText('Film.2020.WEB')).toBeTruthy();
    expect(services.subSource.subsourceSearchTitles).toHaveBeenCalledTimes(1);
    expect(services.subSource.subsourceListSubtitles).toHaveBeenCalledTimes(1);
  });

  it('saves an OpenSubtitles download in the subtitles folder and selects its track', async () => {
    const { bridge, files, props } = setup({ preferredProvider: 'opensubtitles', openSubtitlesToken: 'tok' });
    render(<SubtitlePicker {...props} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Load' }));
    await flush();
    const path = '/data/subtitles/opensubtitles__FilmWEB__ptBR__77.srt';
    expect(files.mkdir).toHaveBeenCalledWith('/data/subtitles');
    expect(files.writeTextFile).toHaveBeenCalledWith(path, expect.stringContaining('Oi'));
    expect(bridge.addSubtitleFile).toHaveBeenCalledWith(path);
    expect(bridge.setSubtitleTrack).toHaveBeenCalledWith(1, { userInitiated: true });
  });

  it('searches a film given no ids by the ids stored for it', async () => {
    const { services, props } = setup();
    const lookupMovieIds = vi.fn(async () => ({ tmdbId: 603, imdbId: 'tt0133093' }));
    render(<SubtitlePicker {...props} vodSourceId="src" vodMediaId="src_603" lookupMovieIds={lookupMovieIds} />);
    await flush();
    expect(lookupMovieIds).toHaveBeenCalledWith('src', 'src_603');
    expect(services.subSource.subsourceSearchTitles.mock.calls[0][5]).toBe('tt0133093');
  });

  it.each([['Film 2020', true], ['  ', false]])('switching provider with "%s" in the box searches again: %s', async (text, again) => {
    const { services, props } = setup({ openSubtitlesToken: 'tok' });
    render(<SubtitlePicker {...props} />);
    await flush();
    fireEvent.change(screen.getByRole('textbox', { name: 'Search' }), { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'OpenSubtitles' }));
    await flush();
    expect(useSettingsStore.getState().subtitleSettings.preferredProvider).toBe('opensubtitles');
    expect(services.openSubtitles.openSubtitlesSearch.mock.calls.map(([, search]) => search.query)).toEqual(again ? ['Film'] : []);
    fireEvent.click(screen.getByRole('button', { name: 'SubSource' }));
    await flush();
    expect(services.subSource.subsourceSearchTitles).toHaveBeenCalledTimes(again ? 2 : 1);
  });
});
