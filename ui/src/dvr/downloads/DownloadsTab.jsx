// Placeholder until the downloads list lands.
// eslint-disable-next-line no-unused-vars
export function DownloadsTab({ downloads, actions, onPlay }) {
  return null;
}
