import { afterEach, describe, expect, it } from 'vitest';
import { endpoint } from './endpoints.js';

describe('outside service addresses', () => {
  afterEach(() => {
    delete window.__KEMRA_TEST_ENDPOINTS__;
  });

  const NAMES = ['tmdb', 'tmdb_images', 'tvmaze', 'rpdb', 'video_site', 'imdb', 'stremioApi', 'cinemeta', 'badgeRules',
    'espn_site', 'espn_site_web', 'espn_core', 'espn_cdn', 'tvmazeSite',
    'opensubtitles', 'subsource', 'trakt', 'simkl', 'simklSite', 'posters'];

  it('are the built-in ones unless the host handed a web address for the name', () => {
    expect(NAMES.map(endpoint)).toEqual([
      'https://api.themoviedb.org', 'https://image.tmdb.org', 'https://api.tvmaze.com', 'https://api.ratingposterdb.com',
      'https://www.youtube.com', 'https://www.imdb.com', 'https://api.strem.io',
      'https://v3-cinemeta.strem.io/manifest.json', 'https://rules.kemra.app/badges/default.json',
      'https://site.api.espn.com', 'https://site.web.api.espn.com', 'https://sports.core.api.espn.com', 'https://a.espncdn.com',
      'https://www.tvmaze.com', 'https://api.opensubtitles.com', 'https://api.subsource.net',
      'https://api.trakt.tv', 'https://api.simkl.com', 'https://simkl.com', 'https://images.metahub.space',
    ]);
    window.__KEMRA_TEST_ENDPOINTS__ = { tmdb: 'http://127.0.0.1:4010/', rpdb: 'file:///etc', tvmaze: 'http://127.0.0.1:1' };
    expect([endpoint('tmdb'), endpoint('rpdb'), endpoint('tvmaze')])
      .toEqual(['http://127.0.0.1:4010', 'https://api.ratingposterdb.com', 'http://127.0.0.1:1']);
    window.__KEMRA_TEST_ENDPOINTS__ = 'tmdb';
    expect(endpoint('tmdb')).toBe('https://api.themoviedb.org');
  });

  it('refuse a name the page does not call', () => {
    expect(() => endpoint('proxy_echo')).toThrow(/proxy_echo/);
    expect(() => endpoint('toString')).toThrow(/toString/);
  });
});
