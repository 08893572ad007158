import { describe, expect, it } from 'vitest';
import { readNfo } from './nfo.js';

describe('readNfo', () => {
  it.each([
    ['a valid movie file', `<?xml version="1.0"?><movie><title> Heat </title><year>1995</year><plot>A crew.</plot>
      <ratings><rating name="imdb"><value>8.3</value></rating></ratings><runtime>170 min</runtime>
      <uniqueid type="IMDB">tt0113277</uniqueid><uniqueid type="tmdb">1</uniqueid><uniqueid type="tmdb">949</uniqueid>
      <thumb aspect="poster" season="1">s1.jpg</thumb><thumb aspect="poster">poster.jpg</thumb><thumb aspect="logo">logo.png</thumb>
      <fanart><thumb>fanart.jpg</thumb></fanart></movie>`,
    { title: 'Heat', year: 1995, plot: 'A crew.', rating: 8.3, runtime: 170, imdbId: 'tt0113277', tmdbId: 949,
      poster: 'poster.jpg', logo: 'logo.png', backdrop: 'fanart.jpg' }],
    ['an episode with a show title and an aired date', `<episodedetails><title>Pilot</title><showtitle>Harbour Kings</showtitle>
      <aired>2011-04-17</aired><rating>0</rating><outline>Short.</outline><id>tt0944947</id></episodedetails>`,
    { title: 'Pilot', showTitle: 'Harbour Kings', year: 2011, plot: 'Short.', imdbId: 'tt0944947' }],
    ['only the original title and ids by name', `<movie><originaltitle>Le Samouraï</originaltitle><tmdbid>5511</tmdbid>
      <imdbid>nm123</imdbid><premiered>1967-10-25</premiered><thumb aspect="landscape">wide.jpg</thumb></movie>`,
    { title: 'Le Samouraï', tmdbId: 5511, year: 1967, backdrop: 'wide.jpg' }],
    ['broken XML through the tag search, with CDATA', `<movie><title><![CDATA[Heat & Dust]]></title><year>1983</year>
      <plot><![CDATA[<b>Two</b> stories]]></plot><ratings><rating><value>6.5</value></rating></ratings>
      <uniqueid type="tmdb">123</uniqueid><runtime>2h 10</runtime><unclosed></movie>`,
    { title: 'Heat & Dust', year: 1983, plot: '<b>Two</b> stories', rating: 6.5, tmdbId: 123, runtime: 210 }],
    ['not XML at all', 'just some words', {}],
  ])('reads %s', (_, text, expected) => {
    expect(readNfo(text)).toEqual(expected);
  });
});
