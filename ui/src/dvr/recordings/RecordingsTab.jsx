// Placeholder until the recordings list lands.
// eslint-disable-next-line no-unused-vars
export function RecordingsTab({ recordings, onPlay, reload }) {
  return null;
}
