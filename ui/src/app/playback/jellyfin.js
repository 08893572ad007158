// Building the next or previous Jellyfin episode ourselves: stream URL,
// playback info and the subtitle and audio choice carried over.

const trimServer = (server) => String(server ?? '').replace(/\/+$/, '');

export function episodeStreamUrl({ server, itemId, mediaSourceId, apiKey, startTicks }) {
  const params = new URLSearchParams({ Static: 'true', mediaSourceId: mediaSourceId ?? itemId, api_key: apiKey });
  if (Number(startTicks) > 0) params.set('startTimeTicks', String(Math.round(startTicks)));
  return `${trimServer(server)}/Videos/${encodeURIComponent(itemId)}/stream?${params}`;
}

/**
 * A subtitle delivery URL made absolute against the server. The API key is
 * added only when the URL stays on the server's own origin: a delivery URL
 * that points elsewhere must not receive the user's key.
 */
export function deliveryUrl(server, deliveryPath, apiKey) {
  let url;
  let base;
  try {
    base = new URL(`${trimServer(server)}/`);
    url = new URL(deliveryPath, base);
  } catch {
    return null;
  }
  if (url.origin === base.origin && apiKey && !url.searchParams.has('api_key')) url.searchParams.set('api_key', apiKey);
  return url.toString();
}

// Jellyfin names languages with three-letter codes, the player and users with two.
const THREE_TO_TWO = {
  eng: 'en', ger: 'de', deu: 'de', fre: 'fr', fra: 'fr', spa: 'es', ita: 'it', por: 'pt', dut: 'nl', nld: 'nl',
  rus: 'ru', jpn: 'ja', chi: 'zh', zho: 'zh', kor: 'ko', ara: 'ar', pol: 'pl', swe: 'sv', nor: 'no', nob: 'no',
  dan: 'da', fin: 'fi', tur: 'tr', gre: 'el', ell: 'el', heb: 'he', hin: 'hi', cze: 'cs', ces: 'cs', hun: 'hu',
  rum: 'ro', ron: 'ro', ukr: 'uk', vie: 'vi', tha: 'th', ind: 'id', may: 'ms', msa: 'ms', per: 'fa', fas: 'fa',
};
const normLanguage = (code) => {
  const text = String(code ?? '').trim().toLowerCase().split(/[-_]/)[0];
  return THREE_TO_TWO[text] ?? text;
};
const withoutBrackets = (title) => String(title ?? '').replace(/\s*[([{][^)\]}]*[)\]}]\s*/g, ' ').trim().toLowerCase();

/**
 * The stream of a new episode that matches the one chosen now: equal language
 * and title, then title without bracketed parts (equal or containing), then
 * language prefix; null when nothing matches.
 */
export function matchStream(streams, current) {
  if (!current || !Array.isArray(streams) || streams.length === 0) return null;
  const language = normLanguage(current.Language ?? current.language);
  const title = String(current.DisplayTitle ?? current.Title ?? current.title ?? '').trim().toLowerCase();
  const bare = withoutBrackets(title);
  const titleOf = (stream) => String(stream.DisplayTitle ?? stream.Title ?? '').trim().toLowerCase();
  return streams.find((stream) => normLanguage(stream.Language) === language && titleOf(stream) === title)
    ?? (bare !== '' ? streams.find((stream) => {
      const other = withoutBrackets(titleOf(stream));
      return other !== '' && (other === bare || other.includes(bare) || bare.includes(other));
    }) : undefined)
    ?? (language !== '' ? streams.find((stream) => normLanguage(stream.Language) === language) : undefined)
    ?? null;
}

/** The subtitle index to select: saved choice, off stays off, a match, else the server's default. */
export function chooseSubtitle(streams, { savedIndex, currentIndex, current }) {
  if (savedIndex !== undefined && savedIndex !== null) return savedIndex;
  if (currentIndex === -1) return -1;
  const matched = matchStream(streams, current);
  if (matched) return matched.Index;
  return streams.find((stream) => stream.IsDefault)?.Index ?? -1;
}

/** The first media source of an item's playback info, with absolute subtitle URLs. */
export async function fetchPlaybackInfo({ server, apiKey, itemId, fetchImpl = globalThis.fetch }) {
  const answer = await fetchImpl(`${trimServer(server)}/Items/${encodeURIComponent(itemId)}/PlaybackInfo`, {
    headers: { 'X-Emby-Token': apiKey },
  });
  if (!answer?.ok) throw new Error(`PlaybackInfo answered ${answer?.status}`);
  const body = await answer.json();
  const source = body?.MediaSources?.[0] ?? {};
  const streams = Array.isArray(source.MediaStreams) ? source.MediaStreams : [];
  return {
    mediaSourceId: source.Id ?? itemId,
    subtitles: streams.filter((stream) => stream.Type === 'Subtitle').map((stream) => ({
      ...stream,
      DeliveryUrl: stream.DeliveryUrl ? deliveryUrl(server, stream.DeliveryUrl, apiKey) : null,
    })),
    audio: streams.filter((stream) => stream.Type === 'Audio'),
  };
}
