// Addresses a probe needs that the library does not store.

export const DEFAULT_PROBE_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';

const trimSlashes = (url) => String(url).replace(/\/+$/, '');

/** Whether a source is an Xtream account that can build its own live addresses. */
export const isXtreamAccount = (source) =>
  source?.type === 'xtream' && Boolean(source.url) && Boolean(source.username) && Boolean(source.password);

/** The account's live address of a channel: /live/user/password/number.ts, credentials encoded. */
export function xtreamLiveUrl(source, streamId) {
  const number = String(streamId ?? '').replace(`${source.id}_`, '');
  const user = encodeURIComponent(source.username);
  const password = encodeURIComponent(source.password);
  return `${trimSlashes(source.url)}/live/${user}/${password}/${number}.ts`;
}

/** Stalker addresses are handles the portal turns into a stream address. */
export const needsPortalResolve = (source, url) => {
  const text = String(url ?? '');
  return source?.type === 'stalker' || text.startsWith('stalker_') || text.startsWith('/media/');
};

/** The user agent a probe sends: the source's, else the page-wide one, else the default. */
export function probeUserAgent(source, globalUserAgent) {
  if (source?.user_agent) return source.user_agent;
  const global = String(globalUserAgent ?? '').trim();
  return global || DEFAULT_PROBE_USER_AGENT;
}
