// Play requests of the embedded Jellyfin page, and the neighbouring episodes
// the app root builds itself from the episode list that came with the item.
import {
  cachedJellyfinIds, fetchJellyfinIds, hasAnyId, parseJellyfinProviderIds, rememberJellyfinIds,
} from '../../player/jellyfinIds.js';
import { chooseSubtitle, episodeStreamUrl, fetchPlaybackInfo, matchStream } from './jellyfin.js';

const field = (entry, ...names) => {
  for (const name of names) if (entry?.[name] !== undefined && entry[name] !== null) return entry[name];
  return undefined;
};
const numberOrNull = (value) => (value === undefined || value === null || value === '' || !Number.isFinite(Number(value)) ? null : Number(value));

/** "S1 E2 · Name", "E2 · Name" without a season; null when the episode number is unknown. */
export function jellyfinEpisodeInfo(season, episode, name) {
  if (numberOrNull(episode) === null) return name ? String(name) : null;
  const marker = numberOrNull(season) === null ? `E${episode}` : `S${season} E${episode}`;
  return name ? `${marker} · ${name}` : marker;
}

/**
 * Provider ids known without asking the server: the series' own, then the
 * cache, then the item's. Null when a lookup is still needed.
 */
export function knownJellyfinIds(request) {
  const fromSeries = parseJellyfinProviderIds(request.seriesProviderIds, request.seriesProductionYear);
  if (request.seriesId && hasAnyId(fromSeries)) return fromSeries;
  const cached = cachedJellyfinIds(request.serverUrl, request.seriesId ?? request.itemId);
  if (hasAnyId(cached)) return cached;
  const fromItem = parseJellyfinProviderIds(request.itemProviderIds, request.itemProductionYear);
  if (hasAnyId(fromItem)) {
    rememberJellyfinIds(request.serverUrl, request.itemId, fromItem);
    return fromItem;
  }
  return null;
}

/** The on-demand info of a Jellyfin play request. */
export function jellyfinItem(request, ids = null) {
  const isEpisode = Boolean(request.seriesId || request.seriesName) && numberOrNull(request.episodeIndex) !== null;
  const info = {
    url: request.url,
    title: isEpisode ? (request.seriesName || request.title) : request.title,
    type: isEpisode ? 'series' : 'movie',
    source_id: 'jellyfin',
    mediaId: `jellyfin_${request.url}`,
    posterUrl: request.posterUrl,
    jellyfinItemId: request.itemId,
    jellyfinMediaSourceId: request.mediaSourceId,
    jellyfinSubtitleStreamId: request.subtitleStreamId,
    jellyfinSubtitleTracks: request.subtitleTracks ?? [],
    jellyfinAudioTracks: request.audioTracks ?? [],
    jellyfinAudioStreamId: request.audioStreamId,
    jellyfinChapters: request.chapters ?? [],
    jellyfinServerUrl: request.serverUrl,
    jellyfinApiKey: request.apiKey,
    jellyfinSeriesId: request.seriesId,
    jellyfinSeriesName: request.seriesName,
    jellyfinEpisodeIndexNumber: numberOrNull(request.episodeIndex),
    jellyfinEpisodeParentIndexNumber: numberOrNull(request.episodeParentIndex),
    jellyfinEpisodes: request.episodes ?? [],
    jellyfinSubtitlePrefs: request.subtitlePrefs,
  };
  if (isEpisode) {
    info.seriesName = request.seriesName;
    info.seasonNum = info.jellyfinEpisodeParentIndexNumber ?? undefined;
    info.episodeNum = info.jellyfinEpisodeIndexNumber;
    info.episodeTitle = request.episodeName ?? '';
    info.episodeInfo = jellyfinEpisodeInfo(info.seasonNum, info.episodeNum, request.episodeName);
  }
  if (ids?.imdbId) info.imdbId = ids.imdbId;
  if (ids?.tmdbId) info.tmdbId = ids.tmdbId;
  if (ids?.year) info.year = String(ids.year);
  return info;
}

/** Ids of a request the server has to be asked for (3 s at most); the answer is cached. */
export function lookupJellyfinIds(request, options) {
  return fetchJellyfinIds(request.serverUrl, request.apiKey, request.seriesId ?? request.itemId, options);
}

const episodeId = (entry) => String(field(entry, 'Id', 'id', 'itemId') ?? '');

/** The entry one step from the playing item in the episode list; null at either end. */
export function adjacentJellyfinEntry(item, step) {
  const list = Array.isArray(item?.jellyfinEpisodes) ? item.jellyfinEpisodes : [];
  const at = list.findIndex((entry) => episodeId(entry) === String(item.jellyfinItemId));
  if (at < 0) return null;
  return list[at + (step > 0 ? 1 : -1)] ?? null;
}

const currentTrack = (tracks, index) => (Array.isArray(tracks) ? tracks.find((track) => track.Index === index) : undefined);

/**
 * The on-demand info of another episode of the same series: its stream URL
 * (with the resume position), its media source and the subtitle and audio
 * streams that match the ones chosen now.
 */
export async function buildJellyfinEpisode(item, entry, { fetchImpl } = {}) {
  const server = item.jellyfinServerUrl;
  const apiKey = item.jellyfinApiKey;
  const id = episodeId(entry);
  const playback = await fetchPlaybackInfo({ server, apiKey, itemId: id, fetchImpl });
  const ticks = Number(field(entry, 'PlaybackPositionTicks', 'positionTicks') ?? entry?.UserData?.PlaybackPositionTicks ?? 0);
  const url = episodeStreamUrl({ server, itemId: id, mediaSourceId: playback.mediaSourceId, apiKey, startTicks: ticks });
  const saved = item.jellyfinSubtitlePrefs && typeof item.jellyfinSubtitlePrefs === 'object'
    ? item.jellyfinSubtitlePrefs[id] : undefined;
  const subtitleIndex = chooseSubtitle(playback.subtitles, {
    savedIndex: saved,
    currentIndex: item.jellyfinSubtitleStreamId,
    current: currentTrack(item.jellyfinSubtitleTracks, item.jellyfinSubtitleStreamId),
  });
  const audio = matchStream(playback.audio, currentTrack(item.jellyfinAudioTracks, item.jellyfinAudioStreamId))
    ?? playback.audio.find((stream) => stream.IsDefault) ?? playback.audio[0];
  const season = numberOrNull(field(entry, 'ParentIndexNumber', 'parentIndexNumber', 'season'));
  const episode = numberOrNull(field(entry, 'IndexNumber', 'indexNumber', 'episode'));
  const name = field(entry, 'Name', 'name') ?? '';
  return {
    ...item,
    url,
    mediaId: `jellyfin_${url}`,
    jellyfinItemId: id,
    jellyfinMediaSourceId: playback.mediaSourceId,
    jellyfinSubtitleTracks: playback.subtitles,
    jellyfinSubtitleStreamId: subtitleIndex,
    jellyfinAudioTracks: playback.audio,
    jellyfinAudioStreamId: audio?.Index,
    jellyfinChapters: field(entry, 'Chapters', 'chapters') ?? [],
    jellyfinEpisodeIndexNumber: episode,
    jellyfinEpisodeParentIndexNumber: season,
    seasonNum: season ?? undefined,
    episodeNum: episode,
    episodeTitle: name,
    episodeInfo: jellyfinEpisodeInfo(season, episode, name),
    startPosition: ticks > 0 ? ticks / 1e7 : 0,
  };
}
