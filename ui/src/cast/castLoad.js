import { Bridge } from '../platform/index.js';

/**
 * Hands a stream to the connected Cast device: the device is told its title
 * and subtitle, the page switches to casting (the transport controls go to
 * the device from now on), then the player's cast load rewrites transport
 * streams, stops what the device plays, resolves the address and loads it.
 * A failed load rejects with the load's own text.
 */
export async function castLoad({ url, title, subtitle, userAgent } = {}) {
  Bridge.setCastMetadata(title, subtitle);
  Bridge.setIsCasting(true);
  const result = await Bridge.loadVideo(url, userAgent);
  if (!result?.success) throw new Error(result?.error || 'cast load failed');
}

/** The page casts exactly while the device reports a connected session. */
export function followCastStatus(payload) {
  Bridge.setIsCasting(Boolean(payload?.connected));
}
