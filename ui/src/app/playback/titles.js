// Titles the now-playing bar and the now-playing record show.
const MARKER = /^(?:S\d+\s?E\d+|\d+x\d+)$/i;
const SEPARATOR = /\s+[-·:]\s+|\s*·\s*/;
const LEADING_MARKER = /^(?:S\d+\s?E\d+|\d+x\d+)\s*[-·:]\s*/i;

const fallbackEpisode = (episode) => `Episode ${episode ?? 1}`;

/** An episode title without the series name and season/episode markers. */
export function cleanEpisodeTitle(title, seriesName, episodeNumber) {
  const series = String(seriesName ?? '').trim().toLowerCase();
  let text = String(title ?? '').trim();
  const parts = text.split(SEPARATOR).map((part) => part.trim()).filter(Boolean);
  const kept = parts.filter((part) => !MARKER.test(part) && (series === '' || part.toLowerCase() !== series));
  text = kept.join(' - ').replace(LEADING_MARKER, '');
  if (series !== '' && text.toLowerCase().startsWith(series)) text = text.slice(series.length).replace(/^\s*[-·:]\s*/, '');
  text = text.trim();
  if (text === '' || /^[\d\s-]+$/.test(text)) return fallbackEpisode(episodeNumber);
  return text;
}

/** { title, subtitle } of the now-playing bar for an on-demand item. */
export function nowPlayingTitles(info) {
  if (!info) return { title: 'Now Playing', subtitle: '' };
  if (info.type === 'series') {
    const series = info.seriesName || info.jellyfinSeriesName || info.title || 'Series';
    return {
      title: cleanEpisodeTitle(info.episodeTitle ?? info.episodeInfo?.split(' · ')[1] ?? '', series, info.episodeNum),
      subtitle: `${series} · S${info.seasonNum ?? 1} · E${info.episodeNum ?? 1}`,
    };
  }
  const title = info.title || 'Now Playing';
  return { title, subtitle: info.year ? `${title} · ${info.year}` : title };
}

const pad = (number) => String(number).padStart(2, '0');

/** "S01E02 - Title" for the now-playing record. */
export function episodeLabel({ seasonNum, episodeNum, episodeTitle, seriesName } = {}) {
  const hasNumbers = seasonNum != null && episodeNum != null;
  const cleaned = episodeTitle ? cleanEpisodeTitle(episodeTitle, seriesName, episodeNum) : '';
  const meaningful = cleaned !== '' && !/^Episode \d+$/.test(cleaned);
  if (!hasNumbers) return meaningful ? cleaned : 'Series';
  const marker = `S${pad(seasonNum)}E${pad(episodeNum)}`;
  return meaningful ? `${marker} - ${cleaned}` : marker;
}
