// Stremio and Nuvio streams: the item they play as, the episode order of
// their meta, and the addon subtitles fetched for them.

const bySeasonThenEpisode = (a, b) => (Number(a.season ?? 0) - Number(b.season ?? 0)) || (Number(a.episode ?? 0) - Number(b.episode ?? 0));

/** The meta's videos that are episodes, in season-then-episode order. */
export function orderedVideos(meta) {
  const videos = Array.isArray(meta?.videos) ? meta.videos.filter((video) => video && video.id != null) : [];
  return [...videos].sort(bySeasonThenEpisode);
}

/** The video one step from `episode` in the meta's order; null at either end or when unknown. */
export function adjacentVideo(meta, episode, step) {
  if (!episode) return null;
  const videos = orderedVideos(meta);
  const at = videos.findIndex((video) => String(video.id) === String(episode.id));
  if (at < 0) return null;
  return videos[at + (step > 0 ? 1 : -1)] ?? null;
}

/** The stream's address: its URL, else the torrent hash with the file index. */
export function streamAddress(stream) {
  if (stream?.url) return stream.url;
  if (stream?.infoHash) return `infoHash:${stream.infoHash}${stream.fileIdx != null ? `:${stream.fileIdx}` : ''}`;
  return null;
}

/** The on-demand info a Stremio or Nuvio stream plays as. */
export function stremioItem({ url, meta, episode, isNuvio }) {
  const origin = isNuvio ? 'nuvio' : 'stremio';
  const episodeTitle = episode?.title ?? episode?.name ?? '';
  return {
    url,
    title: meta.name,
    year: meta.year,
    plot: episode?.description ?? episode?.overview ?? meta.description,
    type: episode ? 'series' : 'movie',
    episodeInfo: episode ? `S${episode.season} E${episode.episode}${episodeTitle ? ` · ${episodeTitle}` : ''}` : undefined,
    source_id: origin,
    mediaId: episode ? `${meta.id}_ep_${episode.id}` : meta.id,
    seriesId: episode ? meta.id : undefined,
    seriesName: episode ? meta.name : undefined,
    seasonNum: episode?.season,
    episodeNum: episode?.episode,
    episodeId: episode?.id,
    episodeTitle: episode ? episodeTitle || `Episode ${episode.episode}` : undefined,
    posterUrl: meta.poster,
    backdropUrl: meta.background,
    logoUrl: meta.logo,
    stremioType: meta.type,
    stremioId: meta.id,
    imdbId: typeof meta.imdb_id === 'string' ? meta.imdb_id : undefined,
  };
}

const cleanPart = (text, limit) => {
  const cleaned = String(text ?? '').split('__').join('_').replace(/ /g, '_').replace(/[^A-Za-z0-9_]/g, '');
  return (cleaned === '' ? 'unknown' : cleaned).slice(0, limit);
};

/** "subtitles/stremio__<addon>__<label>__<metaId>__<lang>__<index>.<ext>", every part made file-safe. */
export function subtitleFileName({ addonName, label, lang, metaId, index, ext }) {
  const addon = cleanPart(addonName || 'Addon', 30);
  const shown = cleanPart(label || String(lang ?? '').toUpperCase(), 40);
  return `subtitles/stremio__${addon}__${shown}__${cleanPart(metaId, 30)}__${cleanPart(lang, 10)}__${index}.${ext}`;
}

export const subtitleExtension = (url, text) => (String(url).includes('.vtt') || String(text).includes('WEBVTT') ? 'vtt' : 'srt');

/** An addon URL encoded once: an already encoded URL is decoded first. */
export function encodeOnce(url) {
  let plain = String(url);
  try {
    plain = decodeURI(plain);
  } catch {
    // not encoded, or badly: take it as it is
  }
  return encodeURI(plain);
}

// Two- and three-letter codes and English names of the languages users pick most.
const LANGUAGE_CODES = {
  eng: 'en', english: 'en', ger: 'de', deu: 'de', german: 'de', fre: 'fr', fra: 'fr', french: 'fr', spa: 'es',
  spanish: 'es', ita: 'it', italian: 'it', por: 'pt', portuguese: 'pt', pob: 'pt', dut: 'nl', nld: 'nl',
  dutch: 'nl', rus: 'ru', russian: 'ru', jpn: 'ja', japanese: 'ja', chi: 'zh', zho: 'zh', chinese: 'zh',
  kor: 'ko', korean: 'ko', ara: 'ar', arabic: 'ar', pol: 'pl', polish: 'pl', swe: 'sv', swedish: 'sv',
  tur: 'tr', turkish: 'tr', gre: 'el', ell: 'el', greek: 'el', heb: 'he', hebrew: 'he', hun: 'hu', cze: 'cs',
  ces: 'cs', rum: 'ro', ron: 'ro', dan: 'da', fin: 'fi', nor: 'no', nob: 'no',
};

export function normalizeLanguage(code) {
  const text = String(code ?? '').trim().toLowerCase().split(/[-_]/)[0];
  return LANGUAGE_CODES[text] ?? text;
}

/**
 * Fetches the addon subtitles in the preferred language and adds each to the
 * player as a cached file. Every failure is ignored: subtitles are a bonus.
 */
export async function loadAddonSubtitles({ stream, meta, episode, language, deps }) {
  const preferred = language || 'en';
  if (preferred === 'off' || !deps?.fetchAddonSubtitles) return 0;
  const hints = stream?.behaviorHints ?? {};
  const hinted = {};
  for (const key of ['videoHash', 'videoSize', 'filename']) if (hints[key] != null) hinted[key] = hints[key];
  const type = episode ? 'series' : 'movie';
  const id = episode ? episode.id : meta.id;
  let found;
  try {
    found = await deps.fetchAddonSubtitles(type, id, hinted);
  } catch {
    return 0;
  }
  const wanted = normalizeLanguage(preferred);
  const subtitles = (Array.isArray(found) ? found : []).filter((entry) => entry?.url && normalizeLanguage(entry.lang) === wanted);
  if (subtitles.length === 0 || !deps.canAddSubtitles()) return 0;
  let added = 0;
  try {
    await deps.makeSubtitleFolder();
  } catch {
    return 0;
  }
  for (const [index, subtitle] of subtitles.entries()) {
    try {
      const answer = await deps.fetchText(encodeOnce(subtitle.url));
      if (!answer?.success || answer.data?.ok === false) continue;
      const text = answer.data.text;
      const name = subtitleFileName({
        addonName: subtitle.addonName, label: subtitle.label, lang: subtitle.lang, metaId: meta.id, index,
        ext: subtitleExtension(subtitle.url, text),
      });
      const path = await deps.writeSubtitle(name, text);
      await deps.addSubtitle(path, subtitle.label || String(subtitle.lang).toUpperCase(), subtitle.lang);
      added += 1;
    } catch {
      // the next subtitle may still work
    }
  }
  return added;
}
