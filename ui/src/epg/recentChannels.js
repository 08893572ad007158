export const RECENT_CHANNELS_KEY = 'kemra_recent_channels';
export const RECENT_CHANNELS_MAX = 10;

const listeners = new Set();

function notifyListeners() {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // one listener's failure does not stop the others
    }
  }
}

/** The recently viewed channels, newest first; empty when missing or unreadable. */
export function getRecentChannels() {
  try {
    const parsed = JSON.parse(localStorage.getItem(RECENT_CHANNELS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((entry) => entry && typeof entry === 'object') : [];
  } catch {
    return [];
  }
}

/** Puts a channel first in the recent list (once), keeping the ten newest. */
export function addToRecentChannels(channel, now = Date.now()) {
  if (!channel?.stream_id) return;
  const rest = getRecentChannels().filter((entry) => entry.streamId !== channel.stream_id);
  const next = [{ streamId: channel.stream_id, timestamp: now, channelName: channel.name ?? '' }, ...rest]
    .slice(0, RECENT_CHANNELS_MAX);
  try {
    localStorage.setItem(RECENT_CHANNELS_KEY, JSON.stringify(next));
  } catch {
    // a full storage keeps the old list
  }
  notifyListeners();
}

export function clearRecentChannels() {
  try {
    localStorage.removeItem(RECENT_CHANNELS_KEY);
  } catch {
    // nothing to clear
  }
  notifyListeners();
}

export function onRecentChannelsUpdate(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
