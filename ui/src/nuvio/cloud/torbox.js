// The TorBox client: its torrents, usenet and web downloads as cloud items,
// and a file's download address.
import { endpoint } from '../../platform/endpoints.js';
import { CloudApiError, cloudGet, isPlayableFile, progressFraction, sumSizes, withQuery } from './cloudApi.js';

const LISTS = [
  ['Torrent', '/v1/api/torrents/mylist'],
  ['Usenet', '/v1/api/usenet/mylist'],
  ['WebDownload', '/v1/api/webdl/mylist'],
];
const DOWNLOADS = {
  Torrent: ['/v1/api/torrents/requestdl', 'torrent_id'],
  Usenet: ['/v1/api/usenet/requestdl', 'usenet_id'],
  WebDownload: ['/v1/api/webdl/requestdl', 'web_id'],
};

const text = (value) => (typeof value === 'string' ? value.trim() : '');
const idText = (value) => {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return text(value);
};
const firstText = (...values) => values.map(text).find((value) => value !== '') ?? null;

const lastComponent = (value) => String(value ?? '').split(/[/\\]/).pop();
// How names are compared: the last path part, no extension, lower case, other characters as one blank.
export function normalizeName(value) {
  const last = lastComponent(value);
  const dot = last.lastIndexOf('.');
  const stem = dot > 0 ? last.slice(0, dot) : last;
  return stem.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
}

/**
 * A file's shown name: the first candidate that is not the item's own name
 * (a torrent's single file often carries it) and not its folder; the first
 * non-empty candidate when all are ruled out.
 */
export function torboxFileName(file, itemName) {
  const name = text(file?.name);
  const absolute = text(file?.absolute_path);
  const hasSeparator = /[/\\]/.test(name);
  const candidates = [
    text(file?.short_name), hasSeparator ? lastComponent(name) : '', hasSeparator ? '' : name, absolute, name, absolute,
  ];
  const ownName = normalizeName(itemName);
  const folder = normalizeName(absolute);
  const fits = (candidate) => {
    if (!candidate) return false;
    const normal = normalizeName(candidate);
    if (ownName && normal === ownName) return false;
    if (!candidate.includes('.') && normal === folder) return false;
    return true;
  };
  return candidates.find(fits) ?? candidates.find((candidate) => candidate !== '') ?? '';
}

/** One list entry as a cloud item, or null when it has no id. */
export function mapTorboxEntry(entry, type) {
  const id = idText(entry?.id) || text(entry?.hash);
  if (!id) return null;
  const name = text(entry?.name) || id;
  const files = (Array.isArray(entry?.files) ? entry.files : []).flatMap((file) => {
    const shown = torboxFileName(file, name);
    if (!shown) return [];
    const fileId = idText(file?.id) || null;
    const mimeType = firstText(file?.mimetype, file?.mime_type);
    const size = Number(file?.size);
    return [{
      id: fileId,
      name: shown,
      sizeBytes: Number.isFinite(size) ? size : null,
      mimeType,
      playable: Boolean(fileId) && isPlayableFile(shown, mimeType),
      playbackUrl: null,
    }];
  });
  const given = [entry?.size, entry?.total_size].map(Number).find((value) => Number.isFinite(value) && value > 0);
  return {
    providerId: 'torbox',
    providerName: 'Torbox',
    id,
    type,
    name,
    status: firstText(entry?.status, entry?.download_state, entry?.state),
    sizeBytes: given ?? sumSizes(files),
    progressFraction: progressFraction(entry?.progress ?? entry?.download_progress),
    files,
  };
}

/** The TorBox client over `fetch`; `baseUrl` () -> the API's base address. */
export function createTorboxClient({ fetch, baseUrl = () => endpoint('torbox') } = {}) {
  const get = (path, key, query) => cloudGet(withQuery(baseUrl(), path, query), key, fetch ? { fetch } : {});
  const checked = async (path, key, query) => {
    const answer = await get(path, key, query);
    if (!answer) throw new CloudApiError(`Empty response from Torbox (${path}).`);
    if (answer.success === false) {
      throw new CloudApiError(firstText(answer.detail, answer.error) ?? `Torbox request failed (${path}).`);
    }
    return answer;
  };
  return {
    providerId: 'torbox',
    providerName: 'Torbox',
    async validateApiKey(key) {
      try {
        const answer = await get('/v1/api/user/me', key);
        return answer?.success !== false;
      } catch {
        return false;
      }
    },
    async listItems(key) {
      const answers = await Promise.all(LISTS.map(([, path]) => checked(path, key)));
      return answers.flatMap((answer, index) => (Array.isArray(answer.data) ? answer.data : [])
        .map((entry) => mapTorboxEntry(entry, LISTS[index][0]))
        .filter(Boolean));
    },
    async resolvePlayback(key, item, file) {
      const download = DOWNLOADS[item?.type];
      if (!download || !file?.id) throw new CloudApiError('This file cannot be resolved for playback.');
      const [path, idName] = download;
      const answer = await get(path, key, {
        [idName]: item.id, file_id: file.id, token: String(key ?? '').trim(), zip_link: 'false', redirect: 'false', append_name: 'false',
      });
      const address = text(answer?.data);
      if (!address) throw new CloudApiError(firstText(answer?.detail, answer?.error) ?? 'Torbox returned no download link.');
      return address;
    },
  };
}
