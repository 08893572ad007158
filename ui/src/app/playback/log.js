import { redactText } from '../../sources/redact.js';

// Jellyfin delivery URLs carry the server's api_key, which the shared masking
// does not know as a secret query value yet.
const API_KEY = /([?&]api_key=)[^&#\s"'<>]+/gi;

export const maskStreamText = (text) => redactText(text).replace(API_KEY, '$1***');

/** A page log line about playback; any stream URL in it is masked. */
export function logPlayback(message) {
  console.warn(`[Playback] ${maskStreamText(message)}`);
}
