// The outside services the page calls itself, each by its base URL. The native
// side keeps the same names; under test automation it hands the page, before
// any of the page's scripts run, the loopback addresses a test gave.
const BUILT_IN = Object.freeze({
  tmdb: 'https://api.themoviedb.org',
  tmdb_images: 'https://image.tmdb.org',
  tvmaze: 'https://api.tvmaze.com',
  rpdb: 'https://api.ratingposterdb.com',
  video_site: 'https://www.youtube.com',
  imdb: 'https://www.imdb.com',
  stremioApi: 'https://api.strem.io',
  // The manifest of the addon every Stremio page starts with.
  cinemeta: 'https://v3-cinemeta.strem.io/manifest.json',
  // The address that names the built-in badge rule file; its rules ship with
  // the page, so the address is only ever compared, never fetched for them.
  badgeRules: 'https://rules.kemra.app/badges/default.json',
  // The public sports data: the site API, its second host (same paths, tried
  // when the first refuses), the core API and the image CDN.
  espn_site: 'https://site.api.espn.com',
  espn_site_web: 'https://site.web.api.espn.com',
  espn_core: 'https://sports.core.api.espn.com',
  espn_cdn: 'https://a.espncdn.com',
  // The TVmaze web site (not its API), for the show pages' links.
  tvmazeSite: 'https://www.tvmaze.com',
  // The subtitle services the page searches and downloads from.
  opensubtitles: 'https://api.opensubtitles.com',
  subsource: 'https://api.subsource.net',
  // yt-dlp's releases; only the native side fetches them, the names are kept
  // alike on both sides.
  ytdlpApi: 'https://api.github.com',
  ytdlpReleases: 'https://github.com',
  // The scrobbling services' APIs, the Simkl web site (its PIN page) and the
  // poster service that serves artwork by IMDb id.
  trakt: 'https://api.trakt.tv',
  simkl: 'https://api.simkl.com',
  simklSite: 'https://simkl.com',
  posters: 'https://images.metahub.space',
  // Where a series episode's intro starts and ends.
  introSegments: 'https://api.introdb.app',
  // The Nuvio account service and the two debrid clouds its library lists.
  nuvio: 'https://sync.nuvio.app',
  torbox: 'https://api.torbox.app',
  premiumize: 'https://www.premiumize.me',
});

const WEB_ADDRESS = /^https?:\/\/./;

/** The base URL of the named service (no trailing "/"); an unknown name is a mistake of the caller. */
export function endpoint(name) {
  if (!Object.hasOwn(BUILT_IN, name)) throw new Error(`No outside service is named ${name}`);
  const given = window.__KEMRA_TEST_ENDPOINTS__;
  const override = given && typeof given === 'object' ? given[name] : undefined;
  return typeof override === 'string' && WEB_ADDRESS.test(override) ? override.replace(/\/+$/, '') : BUILT_IN[name];
}
