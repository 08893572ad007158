// The metadata layer's door inside the on-demand feature; ../index.js hands
// on what other features use.
import { metadataServices } from './services.js';

export { cleanMediaTitle } from './cleanTitle.js';
export { BACKDROP_SIZES, IMAGE_SIZES, POSTER_SIZES, tmdbImageUrl } from './images.js';
export { pickTrailerUrl, videoWatchUrl } from './videos.js';
export { countryDisplayName, languageDisplayName } from './names.js';
export { rpdbBackdropUrl, rpdbBackdropsAllowed, rpdbKeyTier, rpdbPosterUrl, validateRpdbKey } from './rpdb.js';
export { DEFAULT_TMDB_LANGUAGE, effectiveTmdbKey, validateTmdbKey } from './tmdb.js';
export { ratingIsPositive } from './enrichment.js';
export { createMetadataServices, metadataServices } from './services.js';
export { useMovieExtras, useSeriesExtras, useVodBackdrop, useVodCredits, useVodRelated, useVodSynopsis } from './hooks.js';

export const {
  searchTmdbMovies, searchTmdbTv, searchTmdbTitles, getTmdbMovie, getTmdbTv, getTmdbMovieCredits, getTmdbTvCredits,
  getTmdbMovieVideos, getTmdbTvVideos, getTmdbMovieLogos, getTmdbTvLogos, getTmdbTvSeason, getTmdbPerson,
  findTmdbPersonId, findTmdbByImdbId, getTmdbMovieRecommendations, getTmdbTvRecommendations,
  tvmazeSearch, tvmazeSingleSearch, tvmazeCast, tvmazeEpisodes, tvmazeLookupShow, tvmazeLookupShowWithCast,
  lookupTmdbPoster, lookupTmdbId,
} = metadataServices;
