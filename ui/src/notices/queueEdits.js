// Edits of the playback queue from its panel, kept in step with the stored
// playlist the queue plays. `queue` is the playback queue's state and
// operations; `playlists` the persisted playlists store.

/** The drop mark on the item under the pointer: "after" when the dragged item comes from above it. */
export function dropEdgeFor(items, activeId, overId) {
  if (activeId == null || overId == null || activeId === overId) return null;
  const from = items.findIndex((item) => item.id === activeId);
  const to = items.findIndex((item) => item.id === overId);
  if (from < 0 || to < 0) return null;
  return from < to ? 'after' : 'before';
}

/** Moves the dragged item onto the one it was dropped on; answers whether anything changed. */
export function applyQueueDrop({ queue, playlists }, activeId, overId) {
  if (activeId == null || overId == null || activeId === overId) return false;
  const from = queue.items.findIndex((item) => item.id === activeId);
  const to = queue.items.findIndex((item) => item.id === overId);
  if (from < 0 || to < 0) return false;
  if (queue.activePlaylistId) playlists?.reorderPlaylistItems(queue.activePlaylistId, from, to);
  queue.moveItem(from, to);
  return true;
}

/** Removes an item; the playing one stays. */
export function removeQueueItem({ queue, playlists }, index) {
  const item = queue.items[index];
  if (!item || index === queue.currentIndex) return false;
  if (queue.activePlaylistId) playlists?.removeItemFromPlaylist(queue.activePlaylistId, item.id);
  queue.removeItem(index);
  return true;
}

/** How far an item was watched: completed when stored so or at least 90 % through. */
export function queueProgressRecord({ progressSeconds = 0, totalDuration = 0, completed = false, watchedAt = null } = {}) {
  const seconds = Math.max(0, Number(progressSeconds) || 0);
  const duration = Math.max(0, Number(totalDuration) || 0);
  const percent = duration > 0 ? Math.min(100, (seconds / duration) * 100) : 0;
  return { progressSeconds: seconds, totalDuration: duration, completed: Boolean(completed) || percent >= 90, percent, watchedAt };
}
