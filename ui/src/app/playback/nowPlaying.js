// The now-playing record handed to the presence feature: what plays, how far,
// and for live programmes when it started and ends.
import { episodeLabel } from './titles.js';

const TMDB_IMAGE = /^https?:\/\/image\.tmdb\.org\//i;
const seconds = (value) => (Number.isFinite(Number(value)) && Number(value) > 0 ? Math.floor(Number(value)) : 0);
const unixSeconds = (time) => {
  const millis = typeof time === 'number' ? time : Date.parse(time);
  return Number.isFinite(millis) ? Math.floor(millis / 1000) : null;
};

/** The poster to show without asking anyone: an item's own TMDB image; null when a lookup may find one. */
export function ownTmdbPoster(item) {
  return TMDB_IMAGE.test(String(item?.posterUrl ?? '')) ? item.posterUrl : null;
}

export const fallbackPoster = (item) => item?.posterUrl || item?.logoUrl || item?.backdropUrl || null;

function vodSubtitle(item) {
  if (item.type === 'series') {
    return episodeLabel({
      seasonNum: item.seasonNum, episodeNum: item.episodeNum, episodeTitle: item.episodeTitle, seriesName: item.seriesName,
    });
  }
  if (item.type === 'movie') return item.year ? `Movie · ${item.year}` : 'Movie';
  return item.episodeInfo || (item.year ? String(item.year) : '');
}

/**
 * The record for what plays now, or null when nothing does. `program` is the
 * programme on air (or the catch-up programme); `poster` the one looked up.
 */
export function nowPlayingRecord({ channel, item, program, playing, position, duration, poster }) {
  if (!channel && !item) return null;
  const paused = !playing;
  if (item) {
    return {
      playing: true,
      paused,
      title: item.title || 'VOD',
      subtitle: vodSubtitle(item),
      posterUrl: poster ?? ownTmdbPoster(item) ?? fallbackPoster(item),
      positionSec: seconds(position),
      durationSec: seconds(duration),
      startTs: null,
      endTs: null,
    };
  }
  const name = channel.alias || channel.name || '';
  const live = program && !program.isCatchup;
  return {
    playing: true,
    paused,
    title: program?.title || name,
    subtitle: program?.title ? name : 'Live TV',
    // A channel's logo is no poster: a live presence shows none.
    posterUrl: null,
    positionSec: live ? 0 : seconds(position),
    durationSec: live ? 0 : seconds(duration),
    startTs: live ? unixSeconds(program.start) : null,
    endTs: live ? unixSeconds(program.end) : null,
  };
}
