import { afterEach, describe, expect, it } from 'vitest';
import { endpoint } from './endpoints.js';

describe('outside service addresses', () => {
  afterEach(() => {
    delete window.__KEMRA_TEST_ENDPOINTS__;
  });

  it('are the built-in ones unless the host handed a web address for the name', () => {
    expect([endpoint('tmdb'), endpoint('rpdb')]).toEqual(['https://api.themoviedb.org', 'https://api.ratingposterdb.com']);
    window.__KEMRA_TEST_ENDPOINTS__ = { tmdb: 'http://127.0.0.1:4010/', rpdb: 'file:///etc', tvmaze: 'http://127.0.0.1:1' };
    expect([endpoint('tmdb'), endpoint('rpdb')]).toEqual(['http://127.0.0.1:4010', 'https://api.ratingposterdb.com']);
    window.__KEMRA_TEST_ENDPOINTS__ = 'tmdb';
    expect(endpoint('tmdb')).toBe('https://api.themoviedb.org');
  });

  it('refuse a name the page does not call', () => {
    expect(() => endpoint('tvmaze')).toThrow(/tvmaze/);
    expect(() => endpoint('toString')).toThrow(/toString/);
  });
});
