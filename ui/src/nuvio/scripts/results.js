// What a provider script's captured result becomes: normalised result items,
// then entries of the stream list marked as coming from a script.

export const SCRIPT_ADDON_PREFIX = '⚙ ';

const textOr = (value) => (typeof value === 'string' && value !== '' ? value : null);
const numberOr = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The captured JSON text as result items; anything but a list gives none. */
export function normalizeResults(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const items = [];
  for (const raw of parsed) {
    if (!raw || typeof raw !== 'object') continue;
    const url = typeof raw.url === 'string' ? raw.url : (typeof raw.url?.url === 'string' ? raw.url.url : '');
    const infoHash = textOr(raw.infoHash);
    if (!url && !infoHash) continue;
    items.push({
      title: textOr(raw.title) ?? textOr(raw.name) ?? 'Unknown Stream',
      name: textOr(raw.name),
      url,
      quality: raw.quality ?? null,
      size: raw.size ?? null,
      language: raw.language ?? null,
      provider: raw.provider ?? null,
      type: raw.type ?? null,
      seeders: numberOr(raw.seeders),
      peers: numberOr(raw.peers),
      infoHash,
      fileIdx: numberOr(raw.fileIdx),
      headers: raw.headers && typeof raw.headers === 'object' ? raw.headers : null,
    });
  }
  return items;
}

/** One script result as a stream of the list. */
export function resultToStream(result, scraper) {
  const stream = {
    name: result.title || scraper.name,
    title: result.quality ? String(result.quality) : '',
    addonName: `${SCRIPT_ADDON_PREFIX}${scraper.name}`,
    scraperId: scraper.id,
    repositoryUrl: scraper.repositoryUrl,
  };
  if (result.url) stream.url = result.url;
  if (result.infoHash) stream.infoHash = result.infoHash;
  if (result.fileIdx !== null) stream.fileIdx = result.fileIdx;
  if (result.headers) stream.behaviorHints = { proxyHeaders: result.headers };
  return stream;
}

export const isScriptStream = (stream) => typeof stream?.addonName === 'string' && stream.addonName.startsWith(SCRIPT_ADDON_PREFIX);

/**
 * The script arguments of a stream request: content id and, from an id of
 * three or more parts, season and episode; else a series passes the selected
 * season.
 */
export function scriptArguments(id, type, selectedSeason) {
  const parts = String(id).split(':');
  if (parts.length >= 3) {
    return { contentId: parts[0], season: Number.parseInt(parts[1], 10), episode: Number.parseInt(parts[2], 10) };
  }
  const season = type === 'series' && selectedSeason !== undefined && selectedSeason !== null ? Number(selectedSeason) : undefined;
  return { contentId: parts[0], season, episode: undefined };
}

/** Whether a scraper runs for the asked type ("tv" stands for series). */
export function supportsType(scraper, type) {
  const types = Array.isArray(scraper.supportedTypes) ? scraper.supportedTypes : ['movie', 'tv'];
  const wanted = type === 'series' ? ['series', 'tv'] : [type];
  return types.some((entry) => wanted.includes(String(entry).toLowerCase()));
}

/**
 * Script streams grouped by repository (in the order of the repositories),
 * each group in order of arrival; other streams keep their places first.
 */
export function groupByRepository(streams, repositories) {
  const order = new Map(repositories.map((repo, index) => [repo.manifestUrl, index]));
  const others = streams.filter((stream) => !isScriptStream(stream));
  const scripted = streams.filter(isScriptStream).map((stream, arrival) => ({ stream, arrival }));
  const rank = (entry) => order.get(entry.stream.repositoryUrl) ?? order.size;
  scripted.sort((a, b) => rank(a) - rank(b) || a.arrival - b.arrival);
  return [...others, ...scripted.map((entry) => entry.stream)];
}
