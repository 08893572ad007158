export const VOLUME_STEP = 5;
export const WHEEL_SEEK_SECONDS = 10;

const DIALOG_SELECTOR = [
  '.modal', '.modal-backdrop', '.settings-modal', '.playback-details-modal', '.context-menu', '.dropdown-menu',
  '.layout-picker-dropdown', '.keyboard-shortcuts-modal', '.epg-editor-modal', '.failover-manager-modal',
].join(', ');

function canScrollVertically(element) {
  const view = element.ownerDocument?.defaultView;
  const overflow = view?.getComputedStyle(element).overflowY ?? '';
  return (overflow === 'auto' || overflow === 'scroll') && element.scrollHeight > element.clientHeight;
}

/** Whether the wheel over this element belongs to the element rather than to the player. */
export function wheelBelongsToPage(target) {
  if (!target || typeof target.closest !== 'function') return false;
  if (target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]')) return true;
  if (target.closest(DIALOG_SELECTOR)) return true;
  const body = target.ownerDocument?.body;
  for (let node = target; node && node !== body; node = node.parentElement) {
    if (canScrollVertically(node)) return true;
  }
  return false;
}

/** The new volume after one notch: up raises by 5, kept within [0, maximum]. */
export const stepVolume = (volume, deltaY, maximum = 100) =>
  Math.min(maximum, Math.max(0, (Number(volume) || 0) + (deltaY < 0 ? VOLUME_STEP : -VOLUME_STEP)));

/** The new position after one notch of wheel seeking. */
export function stepSeek(position, duration, deltaY, invert = false) {
  const forward = (deltaY < 0) !== Boolean(invert);
  const next = (Number(position) || 0) + (forward ? WHEEL_SEEK_SECONDS : -WHEEL_SEEK_SECONDS);
  return Math.min(Math.max(0, Number(duration) || 0), Math.max(0, next));
}

export const maximumVolume = (settings) => {
  const value = Number(settings?.subtitleSettings?.audioMaxVolume);
  return value > 0 ? value : 100;
};
