import { useSettingsStore } from '../settings/store.js';
import { StalkerClient } from './stalker/client.js';
import { XtreamClient, DEFAULT_XTREAM_USER_AGENT } from './xtream/client.js';
import { buildM3uCatchupUrl, hasUsableTemplate } from './catchup.js';

export const STALKER_DEFAULT_USER_AGENT = 'Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 Safari/533.3';

const XTREAM_URL = /^(https?:\/\/[^/]+)(?:\/live)?\/([^/]+)\/([^/]+)\/(\d+)(?:\.(?:ts|m3u8|m3u))?/i;

// Several plays may resolve at once (main viewer, a second viewer, a copy of
// the URL); the guide syncs wait until none runs, so the flag follows a count.
let running = 0;

function beginResolving(now) {
  running += 1;
  window.isPlaybackResolving = true;
  window.lastPlaybackTime = now;
}

function endResolving() {
  running = Math.max(0, running - 1);
  window.isPlaybackResolving = running > 0;
}

const stalkerClients = new Map();

function stalkerClientFor(source) {
  const key = `${source.id}\n${source.url}\n${source.mac ?? ''}`;
  let client = stalkerClients.get(key);
  if (!client) {
    client = new StalkerClient({ baseUrl: source.url, mac: source.mac ?? '', userAgent: source.user_agent }, source.id);
    stalkerClients.set(key, client);
  }
  return client;
}

function userAgentOf(source) {
  if (source.user_agent) return source.user_agent;
  const global = String(useSettingsStore.getState().globalLiveTvUserAgent ?? '').trim();
  if (global) return global;
  return source.type === 'stalker' ? STALKER_DEFAULT_USER_AGENT : DEFAULT_XTREAM_USER_AGENT;
}

/** The Xtream server's clock minus ours, from the account answer; 0 when unknown. */
async function serverClockOffset(baseUrl, username, password, userAgent, sourceId) {
  try {
    const client = new XtreamClient({ baseUrl, username, password, userAgent }, sourceId);
    const info = (await client.authenticate())?.server_info;
    if (!info?.time_now || info.timestamp_now === undefined) return 0;
    const local = Date.parse(`${String(info.time_now).replace(' ', 'T')}Z`);
    const stamp = Number(info.timestamp_now) * 1000;
    return Number.isFinite(local) && Number.isFinite(stamp) ? local - stamp : 0;
  } catch {
    return 0;
  }
}

async function xtreamTimeshift(source, storedUrl, catchup, userAgent) {
  const credentials = source.xtream_catchup ?? {};
  let baseUrl = credentials.url || source.url;
  let username = credentials.username || source.username;
  let password = credentials.password || source.password;
  let streamId = catchup.rawStreamId ? String(catchup.rawStreamId) : '';
  if ((!baseUrl || !username || !password || !streamId) && String(storedUrl).includes('://')) {
    const match = XTREAM_URL.exec(String(storedUrl));
    if (match) {
      baseUrl ||= match[1];
      username ||= decodeURIComponent(match[2]);
      password ||= decodeURIComponent(match[3]);
      streamId ||= match[4];
    }
  }
  if (!baseUrl || !username || !password || !streamId) return null;
  const duration = Math.max(1, Math.ceil(Number(catchup.durationMinutes) || 0));
  const offset = await serverClockOffset(baseUrl, username, password, userAgent, source.id);
  return XtreamClient.buildTimeshiftUrl(streamId, baseUrl, username, password, duration,
    Number(catchup.startTimeMs) + offset);
}

async function readSource(sourceId) {
  try {
    return (await window.storage.getSource(sourceId))?.data ?? null;
  } catch {
    return null;
  }
}

/**
 * The playable URL and user agent of a stored channel or item URL: Stalker
 * commands become portal links, and with a catch-up request the archive link,
 * Xtream timeshift path or M3U catch-up URL. Missing data gives the stored URL.
 */
export async function resolvePlayUrl(sourceId, storedUrl, catchup = undefined) {
  if (!window.storage?.getSource || !sourceId) return { url: storedUrl, sourceName: null };
  beginResolving(Date.now());
  try {
    const source = await readSource(sourceId);
    if (!source) return { url: storedUrl, sourceName: null };
    const userAgent = userAgentOf(source);
    const done = (url) => ({ url, userAgent, sourceName: source.name ?? null });
    const text = String(storedUrl ?? '');
    if (source.type === 'stalker' && (text.startsWith('stalker_') || text.startsWith('/media/') || catchup)) {
      const request = catchup ? { startTimeMs: catchup.startTimeMs, durationMinutes: catchup.durationMinutes } : undefined;
      return done(await stalkerClientFor(source).resolveStreamUrl(text, request));
    }
    if (catchup) {
      const args = [catchup.catchupType ?? 'default', text, catchup.startTimeMs, catchup.durationMinutes,
        catchup.epgChannelId ?? ''];
      if (hasUsableTemplate(catchup.catchupSource)) return done(buildM3uCatchupUrl(catchup.catchupSource, ...args));
      const timeshift = await xtreamTimeshift(source, text, catchup, userAgent);
      if (timeshift) return done(timeshift);
      if (catchup.catchupType || source.type === 'm3u') return done(buildM3uCatchupUrl('', ...args));
    }
    return done(storedUrl);
  } finally {
    endResolving();
  }
}

/** The app root's resolver seam: a channel record or a URL. */
export async function resolvePlaybackUrl(channelOrUrl) {
  if (typeof channelOrUrl === 'string') return { url: channelOrUrl, sourceName: null };
  return resolvePlayUrl(channelOrUrl?.source_id, channelOrUrl?.direct_url);
}
