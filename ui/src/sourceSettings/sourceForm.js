// The source editor's form: its defaults, loading a stored record into it,
// checking it and building the record it saves.

import { isLocalHostUrl } from './localHost.js';

export const IMPORTED_PREFIX = 'imported:';
export const DEFAULT_SOURCE_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';
export const USER_AGENT_PRESETS = [
  ['VLC/3.0.18 LibVLC/3.0.18', 'uaVlcDefault'],
  ['TiviMate/4.6.0', 'uaTivimate'],
  ['GSE Smart IPTV', 'uaGse'],
  ['IPTVSmarters', 'uaIptvSmarters'],
];

export function emptyForm() {
  return {
    type: 'm3u',
    name: '',
    url: '',
    username: '',
    password: '',
    mac: '',
    epgUrl: '',
    userAgent: '',
    xtreamCatchupUrl: '',
    xtreamCatchupUsername: '',
    xtreamCatchupPassword: '',
    additionalEpgUrls: [],
    backupMacs: [],
    backupCredentials: [],
    backupUrls: [],
    autoLoadEpg: true,
    liveTvOnly: false,
    vodOnly: false,
    pendingSwap: false,
    advancedEpgMatching: false,
    disableShortEpg: false,
    epgTimeshiftHours: 0,
    customRefreshInterval: 0,
    customVodRefreshInterval: 0,
    display_order: undefined,
  };
}

const text = (value) => (typeof value === 'string' ? value : '');
const list = (value) => (Array.isArray(value) ? [...value] : []);
const number = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

export function formFromSource(source) {
  const form = emptyForm();
  return {
    ...form,
    type: ['m3u', 'xtream', 'stalker'].includes(source.type) ? source.type : 'm3u',
    name: text(source.name),
    url: text(source.url),
    username: text(source.username),
    password: text(source.password),
    mac: text(source.mac),
    epgUrl: text(source.epg_url),
    userAgent: text(source.user_agent),
    xtreamCatchupUrl: text(source.xtream_catchup?.url),
    xtreamCatchupUsername: text(source.xtream_catchup?.username),
    xtreamCatchupPassword: text(source.xtream_catchup?.password),
    additionalEpgUrls: list(source.additional_epg_urls),
    backupMacs: list(source.backup_macs),
    backupCredentials: list(source.backup_credentials).map((c) => ({ username: text(c?.username), password: text(c?.password) })),
    backupUrls: list(source.backup_urls),
    autoLoadEpg: source.auto_load_epg ?? (source.type === 'xtream' ? true : form.autoLoadEpg),
    liveTvOnly: source.live_tv_only === true,
    vodOnly: source.vod_only === true,
    advancedEpgMatching: source.advanced_epg_matching === true,
    disableShortEpg: source.disable_short_epg === true,
    epgTimeshiftHours: number(source.epg_timeshift_hours),
    customRefreshInterval: number(source.custom_refresh_interval),
    customVodRefreshInterval: number(source.custom_vod_refresh_interval),
    display_order: source.display_order,
  };
}

/** A guide URL pasted twice in a row is kept once. */
export function singleGuideUrl(value) {
  const trimmed = text(value).trim();
  const half = trimmed.length / 2;
  if (trimmed.length > 0 && trimmed.length % 2 === 0 && trimmed.slice(0, half) === trimmed.slice(half)) {
    return trimmed.slice(0, half);
  }
  return trimmed;
}

const cleanList = (values) => values.map((value) => text(value).trim()).filter(Boolean);

/** Every URL the form would save, for the local-network check. */
export function formUrls(form, { imported = false } = {}) {
  return [
    imported ? '' : form.url,
    ...form.backupUrls,
    ...(form.autoLoadEpg ? [] : [form.epgUrl]),
    ...form.additionalEpgUrls,
    form.type === 'm3u' ? form.xtreamCatchupUrl : '',
  ].map((value) => text(value).trim()).filter(Boolean);
}

/**
 * The first problem of the form as a message key of the "settings"
 * namespace (with its values), or null when it can be saved.
 */
export function validateForm(form, { imported = false, allowLanSources = false } = {}) {
  if (!form.name.trim()) return { key: 'sources.errNameRequired' };
  if (!imported && !form.url.trim()) return { key: 'sources.errUrlRequired' };
  if (form.type === 'xtream' && (!form.username.trim() || !form.password)) return { key: 'sources.errXtreamCredentials' };
  if (form.type === 'stalker' && !form.mac.trim()) return { key: 'sources.errMacRequired' };
  if (allowLanSources !== true) {
    const local = formUrls(form, { imported }).find(isLocalHostUrl);
    if (local) return { key: 'sources.errLanDisabled', url: local };
  }
  return null;
}

const setIf = (record, key, value, keep) => {
  if (keep) record[key] = value;
};

/** The record the form saves; `imported` names a playlist read from a file. */
export function recordFromForm(form, { id, imported = false }) {
  const name = form.name.trim();
  const record = {
    id,
    name,
    type: form.type,
    url: imported ? `${IMPORTED_PREFIX}${name}` : form.url.trim(),
    enabled: true,
    auto_load_epg: Boolean(form.autoLoadEpg),
    live_tv_only: Boolean(form.liveTvOnly),
    vod_only: Boolean(form.vodOnly),
  };
  if (form.type === 'xtream') {
    record.username = form.username.trim();
    record.password = form.password;
  }
  if (form.type === 'stalker') record.mac = form.mac.trim();
  const epgUrl = singleGuideUrl(form.epgUrl);
  setIf(record, 'epg_url', epgUrl, epgUrl !== '');
  const additional = cleanList(form.additionalEpgUrls);
  setIf(record, 'additional_epg_urls', additional, additional.length > 0);
  const backups = cleanList(form.backupUrls);
  setIf(record, 'backup_urls', backups, backups.length > 0);
  const userAgent = text(form.userAgent).trim();
  setIf(record, 'user_agent', userAgent, userAgent !== '');
  const shift = Math.trunc(number(form.epgTimeshiftHours));
  setIf(record, 'epg_timeshift_hours', shift, shift !== 0);
  setIf(record, 'custom_refresh_interval', number(form.customRefreshInterval), number(form.customRefreshInterval) !== 0);
  setIf(record, 'custom_vod_refresh_interval', number(form.customVodRefreshInterval), number(form.customVodRefreshInterval) !== 0);
  setIf(record, 'advanced_epg_matching', true, form.advancedEpgMatching === true);
  if (form.type === 'stalker') {
    const macs = cleanList(form.backupMacs);
    setIf(record, 'backup_macs', macs, macs.length > 0);
    setIf(record, 'disable_short_epg', true, form.disableShortEpg === true);
  }
  if (form.type === 'xtream') {
    const credentials = form.backupCredentials
      .map((c) => ({ username: text(c.username).trim(), password: text(c.password) }))
      .filter((c) => c.username !== '');
    setIf(record, 'backup_credentials', credentials, credentials.length > 0);
  }
  if (form.type === 'm3u' && form.xtreamCatchupUrl.trim()) {
    record.xtream_catchup = {
      url: form.xtreamCatchupUrl.trim(),
      username: form.xtreamCatchupUsername.trim(),
      password: form.xtreamCatchupPassword,
    };
  }
  setIf(record, 'display_order', form.display_order, Number.isInteger(form.display_order));
  return record;
}

/**
 * Swaps the primary account (Xtream) or MAC (Stalker) with backup `index`;
 * the old primary takes the backup's place.
 */
export function swapWithBackup(form, index) {
  if (form.type === 'stalker') {
    const backupMacs = [...form.backupMacs];
    const chosen = backupMacs[index];
    if (chosen === undefined) return form;
    backupMacs[index] = form.mac;
    return { ...form, mac: chosen, backupMacs, pendingSwap: true };
  }
  const backupCredentials = [...form.backupCredentials];
  const chosen = backupCredentials[index];
  if (!chosen) return form;
  backupCredentials[index] = { username: form.username, password: form.password };
  return { ...form, username: chosen.username, password: chosen.password, backupCredentials, pendingSwap: true };
}

/** The provider's guide URL shown read-only: the synced one, else the Xtream account's xmltv.php. */
export function providerEpgUrl(form, meta) {
  if (meta?.epg_url) return meta.epg_url;
  if (form.type !== 'xtream' || !form.url.trim() || !form.username || !form.password) return '';
  const url = form.url.trim();
  if (url.includes('xmltv.php')) return url;
  const base = url.replace(/\/+$/, '');
  return `${base}/xmltv.php?username=${encodeURIComponent(form.username)}&password=${encodeURIComponent(form.password)}`;
}
