// What the script keeps of the server's answers until the next play, and how
// a captured stream becomes a URL Kemra's player opens.
import { accessToken, currentUserId, isServerUrl, noDashes, serverBase, serverOrigin } from './client.js';
import { findMediaSegment, resolveContextItemId } from './media.js';

export const RECENT_SESSION_MS = 30_000;
export const EPISODE_CAP = 150;
export const TICKS_PER_SECOND = 10_000_000;

const TRANSCODE_PARAMETERS = [
  'VideoCodec', 'AudioCodec', 'VideoBitrate', 'AudioBitrate', 'AudioSampleRate', 'MaxFramerate',
  'TranscodingMaxAudioChannels', 'RequireAvc', 'EnableAudioVbrEncoding', 'SegmentContainer', 'MinSegments',
  'BreakOnNonKeyFrames', 'TranscodeReasons', 'SubtitleStreamIndex',
];
const CODEC_PREFIX = /^(h264|h265|hevc|av1|vp9)-/i;
const MASTER_PLAYLIST = /\/(master|main)\.m3u8/i;

export function episodeEntry(item) {
  return {
    id: noDashes(item.Id),
    rawId: item.Id,
    indexNumber: Number.isInteger(item.IndexNumber) ? item.IndexNumber : null,
    parentIndexNumber: Number.isInteger(item.ParentIndexNumber) ? item.ParentIndexNumber : null,
    name: item.Name ?? '',
    positionTicks: item.UserData?.PlaybackPositionTicks || 0,
    overview: item.Overview ?? '',
    communityRating: typeof item.CommunityRating === 'number' ? item.CommunityRating : null,
    premiereDate: item.PremiereDate ?? '',
  };
}

/** A key table that answers for an id with and without dashes. */
function bothForms(map, id, value) {
  map.set(String(id), value);
  map.set(noDashes(id), value);
}

export function createSession({ win, now = () => Date.now(), diag = () => {} }) {
  const state = {
    latestInfo: null,
    infoByItem: new Map(),
    hls: null,
    facts: new Map(),
    chapters: new Map(),
    episodes: new Map(),
    lastSignal: null,
    hint: null,
  };
  const recent = (at) => typeof at === 'number' && now() - at < RECENT_SESSION_MS;

  function rememberPlaybackInfo(body, url) {
    if (!body || !Array.isArray(body.MediaSources)) return;
    const fromUrl = /\/Items\/([^/?#]+)\/PlaybackInfo/i.exec(String(url ?? ''));
    const itemId = noDashes(fromUrl ? fromUrl[1] : state.hint?.itemId ?? '');
    state.latestInfo = { body, at: now() };
    if (itemId) state.infoByItem.set(itemId, body);
    diag('playback-info-response', {
      itemId, sources: body.MediaSources.length, session: String(body.PlaySessionId ?? '').slice(0, 12),
    });
  }

  function resolveCapturedHlsUrl(url) {
    if (url.includes('://')) return url;
    const base = serverBase(win);
    if (url.startsWith('/') && !url.startsWith('//')) return base + url;
    return new URL(url, base + '/').href;
  }

  /** Notes an HLS master playlist request of the server's own; another host's playlist is no session of ours. */
  function captureHls(url) {
    if (typeof url !== 'string' || !url) return;
    let absolute;
    try {
      absolute = resolveCapturedHlsUrl(url);
    } catch {
      return;
    }
    const segment = findMediaSegment(absolute);
    if (!segment || !MASTER_PLAYLIST.test(absolute) || !isServerUrl(win, absolute)) return;
    state.hls = { url: absolute, itemId: segment.itemId, at: now() };
  }

  function rememberItemDto(body) {
    if (!body || typeof body !== 'object') return;
    if (body.Id && Array.isArray(body.Chapters)) bothForms(state.chapters, body.Id, body.Chapters);
    const hasFacts = body.Name !== undefined || body.SeriesId !== undefined || body.IndexNumber !== undefined
      || body.ParentIndexNumber !== undefined || Boolean(body.UserData?.PlaybackPositionTicks);
    if (body.Id && hasFacts) {
      bothForms(state.facts, body.Id, {
        name: body.Name ?? '',
        seriesId: body.SeriesId ? noDashes(body.SeriesId) : null,
        seriesName: body.SeriesName ?? null,
        indexNumber: body.IndexNumber ?? null,
        parentIndexNumber: body.ParentIndexNumber ?? null,
        positionTicks: body.UserData?.PlaybackPositionTicks || 0,
        type: body.Type ?? '',
        providerIds: body.ProviderIds ?? null,
        productionYear: body.ProductionYear ?? null,
      });
    }
    if (Array.isArray(body.Items)) body.Items.forEach(rememberItemDto);
  }

  function rememberSeriesEpisodes(body) {
    if (!body || !Array.isArray(body.Items)) return;
    const seriesId = body.SeriesId || body.Items.find((item) => item?.SeriesId)?.SeriesId;
    const list = [];
    for (const item of body.Items) {
      if (!item?.Id || list.length >= EPISODE_CAP) continue;
      list.push(episodeEntry(item));
      rememberItemDto(item);
    }
    if (seriesId && list.length) bothForms(state.episodes, seriesId, list);
  }

  /** The PlaybackInfo of exactly this item: another item's would carry its media sources. */
  function playbackInfoFor(itemId) {
    if (itemId) return state.infoByItem.get(noDashes(itemId)) ?? null;
    return state.latestInfo?.body ?? null;
  }

  const hintItemId = () => (state.hint?.itemId ? noDashes(state.hint.itemId) : null);
  const contextItemId = (element) => resolveContextItemId(element, { doc: win.document, location: win.location, hintItemId: hintItemId() });

  function playedItemId(element, capturedUrl) {
    let raw = capturedUrl || element?.currentSrc || element?.getAttribute?.('src') || '';
    if (raw.startsWith('blob:') && state.hls) raw = state.hls.url;
    return findMediaSegment(raw)?.itemId || hintItemId() || contextItemId(element);
  }

  function isJellyfinStreamUrl(url) {
    if (typeof url !== 'string' || !url || url.startsWith('data:')) return false;
    if (url.startsWith('blob:')) {
      let origin;
      try {
        origin = new URL(url.slice(5)).origin;
      } catch {
        return false;
      }
      return origin === serverOrigin(win) && (recent(state.latestInfo?.at) || recent(state.hls?.at) || recent(state.hint?.at));
    }
    let parsed;
    try {
      parsed = new URL(url);
    } catch {
      return false;
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return false;
    if (!/\/(videos|audio)\/[^/]+/i.test(parsed.pathname)) return false;
    return parsed.origin === serverOrigin(win);
  }

  /** {url, positionTicks} for Kemra's player, or null when the URL cannot be read. */
  function buildPlayableUrl(rawUrl, element) {
    let url = String(rawUrl ?? '');
    if (!url.startsWith('blob:') && !url.includes('://')) url = resolveCapturedHlsUrl(url);
    let candidate = findMediaSegment(url)?.itemId || hintItemId() || contextItemId(element);
    if (url.startsWith('blob:')) {
      const hls = state.hls;
      if (hls && recent(hls.at) && (!hls.itemId || !candidate || hls.itemId === candidate)) {
        url = hls.url;
        candidate = findMediaSegment(url)?.itemId || candidate;
      } else {
        const source = playbackInfoFor(candidate)?.MediaSources?.[0];
        if (source) {
          const itemId = candidate || noDashes(source.Id);
          let path = source.TranscodingUrl || source.DirectStreamUrl
            || `/Videos/${encodeURIComponent(itemId)}/stream?Static=true&mediaSourceId=${encodeURIComponent(source.Id)}`;
          if (!path.includes('://')) path = `${serverBase(win)}/${path.replace(/^\/+/, '')}`;
          url = path;
        }
      }
    }
    let parsed;
    try {
      parsed = new URL(url);
    } catch {
      return null;
    }
    let ticks = 0;
    const given = Number(parsed.searchParams.get('startTimeTicks'));
    if (given > 0) ticks = given;
    else if (parsed.hash.startsWith('#t=')) {
      const fromHash = Math.round(Number.parseFloat(parsed.hash.slice(3)) * TICKS_PER_SECOND);
      if (fromHash > 0) ticks = fromHash;
    } else {
      const fromElement = Math.round(Number(element?.currentTime ?? 0) * TICKS_PER_SECOND);
      if (fromElement > 0) ticks = fromElement;
    }
    parsed.hash = '';
    const segment = findMediaSegment(parsed.pathname);
    const info = playbackInfoFor(segment?.itemId || candidate);
    const source = info?.MediaSources?.[0];
    const live = Boolean(source?.IsInfiniteStream || source?.LiveStreamId) || /live\.m3u8/i.test(parsed.pathname);
    const token = accessToken(win);
    const ours = isServerUrl(win, parsed.href);
    if (segment && MASTER_PLAYLIST.test(parsed.pathname) && !live) {
      const result = new URL(`${serverBase(win)}/${segment.type}/${segment.itemId}/stream`);
      for (const [name, value] of parsed.searchParams) result.searchParams.append(name, value);
      for (const name of TRANSCODE_PARAMETERS) {
        result.searchParams.delete(name);
        result.searchParams.delete(name.toLowerCase());
      }
      for (const name of [...result.searchParams.keys()]) if (CODEC_PREFIX.test(name)) result.searchParams.delete(name);
      result.searchParams.set('Static', 'true');
      const sourceId = parsed.searchParams.get('MediaSourceId') || parsed.searchParams.get('mediaSourceId') || source?.Id || segment.itemId;
      result.searchParams.delete('MediaSourceId');
      result.searchParams.set('mediaSourceId', sourceId);
      if (ticks > 0) result.searchParams.set('startTimeTicks', String(ticks));
      const key = token || parsed.searchParams.get('api_key');
      if (key) result.searchParams.set('api_key', key);
      return { url: result.href, positionTicks: ticks > 0 ? ticks : null };
    }
    if (ticks > 0 && !(Number(parsed.searchParams.get('startTimeTicks')) > 0)) parsed.searchParams.set('startTimeTicks', String(ticks));
    if (ours && token && !parsed.searchParams.has('api_key')) parsed.searchParams.set('api_key', token);
    return { url: parsed.href, positionTicks: ticks > 0 ? ticks : null };
  }

  /** Forgets the play session; with `everything` also the item facts, chapters and episode lists. */
  function reset(everything = false) {
    state.lastSignal = null;
    state.hls = null;
    state.latestInfo = null;
    state.hint = null;
    state.infoByItem.clear();
    if (everything) {
      state.facts.clear();
      state.chapters.clear();
      state.episodes.clear();
    }
  }

  return {
    state, win, now, diag,
    rememberPlaybackInfo, captureHls, rememberItemDto, rememberSeriesEpisodes,
    playbackInfoFor, playedItemId, contextItemId, isJellyfinStreamUrl, buildPlayableUrl, reset,
    recent, userId: () => currentUserId(win),
  };
}
