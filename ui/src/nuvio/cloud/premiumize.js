// The Premiumize client: the cloud's files grouped by their top folder, and a
// file's download address.
import { endpoint } from '../../platform/endpoints.js';
import { CloudApiError, cloudGet, isPlayableFile, sumSizes, withQuery } from './cloudApi.js';

const text = (value) => (typeof value === 'string' ? value.trim() : '');
const idText = (value) => (typeof value === 'number' && Number.isFinite(value) ? String(value) : text(value));
const firstText = (...values) => values.map((value) => (value == null ? '' : String(value).trim())).find((value) => value !== '') ?? null;
const byName = (a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase());

/**
 * The answer's files as cloud items: a file at the top is an item of its
 * own, deeper ones group under their first folder.
 */
export function mapPremiumizeFiles(files) {
  const groups = new Map();
  for (const entry of Array.isArray(files) ? files : []) {
    const name = text(entry?.name);
    const path = text(entry?.path).replace(/^\/+|\/+$/g, '');
    if (!name && !path) continue;
    const parts = path ? path.split('/') : [];
    const id = idText(entry?.id) || null;
    let key;
    let itemName;
    if (parts.length > 1) {
      key = `folder:${parts[0]}`;
      itemName = parts[0];
    } else {
      key = `file:${id ?? (path || name)}`;
      itemName = name || parts[parts.length - 1] || 'Unknown';
    }
    const fileName = name || parts[parts.length - 1] || 'Unknown';
    const mimeType = firstText(entry?.mime_type, entry?.mimetype);
    const size = Number(entry?.size);
    const file = {
      id,
      name: fileName,
      sizeBytes: Number.isFinite(size) ? size : null,
      mimeType,
      playable: isPlayableFile(fileName, mimeType),
      playbackUrl: text(entry?.link) || null,
    };
    if (!groups.has(key)) groups.set(key, { key, name: itemName, files: [] });
    groups.get(key).files.push(file);
  }
  return [...groups.values()].map((group) => {
    const sorted = [...group.files].sort((a, b) => Number(b.playable) - Number(a.playable) || byName(a, b));
    return {
      providerId: 'premiumize',
      providerName: 'Premiumize',
      id: group.key,
      type: 'File',
      name: group.name,
      status: 'Ready',
      sizeBytes: sumSizes(sorted),
      progressFraction: null,
      files: sorted,
    };
  }).sort(byName);
}

/** The Premiumize client over `fetch`; `baseUrl` () -> the API's base address. */
export function createPremiumizeClient({ fetch, baseUrl = () => endpoint('premiumize') } = {}) {
  const get = (path, key, query) => cloudGet(withQuery(baseUrl(), path, query), key, fetch ? { fetch } : {});
  return {
    providerId: 'premiumize',
    providerName: 'Premiumize',
    async validateApiKey(key) {
      try {
        const answer = await get('/api/account/info', key);
        return String(answer?.status ?? '').toLowerCase() === 'success';
      } catch {
        return false;
      }
    },
    async listItems(key) {
      const path = '/api/item/listall';
      const answer = await get(path, key);
      if (!answer) throw new CloudApiError(`Empty response from Premiumize (${path}).`);
      if (answer.status === 'error') {
        throw new CloudApiError(firstText(answer.message, answer.code) ?? `Premiumize request failed (${path}).`);
      }
      return mapPremiumizeFiles(answer.files);
    },
    async resolvePlayback(key, item, file) {
      if (file?.playbackUrl) return file.playbackUrl;
      if (!file?.id) throw new CloudApiError('This file cannot be resolved for playback.');
      const answer = await get('/api/item/details', key, { id: file.id });
      const address = text(answer?.link);
      if (!address) throw new CloudApiError(firstText(answer?.message, answer?.code) ?? 'Premiumize returned no download link.');
      return address;
    },
  };
}
