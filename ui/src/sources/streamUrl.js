const STREAM_SCHEMES = new Set(['http', 'https', 'rtmp', 'rtmps', 'rtsp', 'rtp', 'udp']);

/** Whether a URL names a stream the player may open (not a file, script or page of another kind). */
export function isStreamUrl(url) {
  const match = /^([a-z][a-z0-9+.-]*):\/\/[^\s]/i.exec(String(url ?? '').trim());
  return Boolean(match) && STREAM_SCHEMES.has(match[1].toLowerCase());
}
