import { redactText } from '../../text/redact.js';

/** A page log line about playback; any stream URL in it is masked. */
export function logPlayback(message) {
  console.warn(`[Playback] ${redactText(message)}`);
}
