import { describe, expect, it } from 'vitest';
import { groupLocal } from './groups.js';
import { createRecords } from './records.js';
import { entry } from './testing/store.js';

const records = createRecords((path) => `kemra-local://image${path}`);
const show = (id, fields) => entry(`/s/${id}.mkv`, { id, type: 'show', title: 'Harbour Kings', tmdbId: 1399, imdbId: 'tt0944947', ...fields });

describe('local record shapes', () => {
  it('turns a movie into a stored movie with local art as a loadable address', () => {
    const movie = entry('/m/Heat.mkv', { id: 'h', title: 'Heat', year: 1995, rating: 7.9, runtime: 170, tmdbId: 949, addedAt: 0,
      localArt: { poster: '/m/poster.jpg', backdrop: '/m/fanart.jpg' }, backdrop: 'https://img.test/b.jpg' });
    expect(records.localEntryToStoredMovie(movie)).toEqual({
      stream_id: 'local_h', name: 'Heat', title: 'Heat', year: '1995', stream_icon: 'kemra-local://image/m/poster.jpg',
      category_ids: '["local"]', direct_url: '/m/Heat.mkv', source_id: 'local', plot: '', rating: '7.9', duration: 10200,
      tmdb_id: 949, imdb_id: null, backdrop_path: 'https://img.test/b.jpg', added: '1970-01-01T00:00:00.000Z',
    });
  });

  it('turns a show group into a series and its episodes, and plays an episode with the show around it', () => {
    const [group] = groupLocal([show('e2', { season: 1, episode: 2, title: 'The Storm' }),
      show('e1', { season: 1, episode: 1, poster: 'https://img.test/p.jpg' })]);
    expect(records.localGroupToStoredSeries(group)).toMatchObject({
      series_id: 'local_tt0944947', name: 'Harbour Kings', cover: 'https://img.test/p.jpg', imdb_id: 'tt0944947', direct_url: '/s/e1.mkv',
    });
    expect(records.localEntryToStoredEpisode(group.episodes[0], 'local_x', 'Harbour Kings')).toMatchObject({
      id: 'e1', title: 'Episode 1', episode_num: 1, season_num: 1, direct_url: '/s/e1.mkv',
    });
    const storm = group.episodes.find((e) => e.id === 'e2');
    expect(records.localEntryToVodPlayInfo(storm, group)).toMatchObject({
      url: '/s/e2.mkv', title: 'Harbour Kings', type: 'series', episodeInfo: 'S01E02 · The Storm', source_id: 'local',
      seriesId: `local_${group.key}`, mediaId: `local_${group.key}_ep_e2`, episodeId: 'e2', seasonNum: 1, episodeNum: 2,
      posterUrl: 'https://img.test/p.jpg', tmdbId: 1399, imdbId: 'tt0944947',
    });
  });
});
