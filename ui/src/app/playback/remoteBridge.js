// What the phone remote may ask of the app root, turned into app root calls.

// The remote names layouts by their look; the multiview layer by their own names.
export const REMOTE_LAYOUTS = Object.freeze({ single: 'main', split: 'sbs', quad: '2x2', triple: 'bigbottom' });
export const REMOTE_SPORTS_POLL_MS = 30_000;
export const REMOTE_VOLUME_MAX = 200;

/** Slots 2 to 4 stay; any other number maps onto them. */
export function remoteSlot(number) {
  const slot = Math.trunc(Number(number));
  if (slot >= 2 && slot <= 4) return slot;
  return ((((Number.isFinite(slot) ? slot : 0) % 3) + 3) % 3) + 2;
}

/** The layout to switch to before a channel goes to `slot`; null when the current one has the slot. */
export function layoutForSlot(slot, layout) {
  if (slot >= 3) return layout === '2x2' || layout === 'bigbottom' ? null : '2x2';
  return layout === 'main' || layout === 'pip' ? 'sbs' : null;
}

/**
 * The callbacks the remote bridge gets, over the app root's router and multiview layer;
 * `sourceNameOf(id)` answers the name a viewer shows for a channel's source.
 */
export function remoteCallbacks({ router, multiview, setCategoryId, getCategoryId, setVolume, sourceNameOf = async () => null }) {
  return {
    onPlayChannel: (channel, categoryId) => {
      if (categoryId && categoryId !== getCategoryId()) setCategoryId(categoryId);
      return router.playChannel(channel);
    },
    onSendToSlot: async (number, channel) => {
      if (!channel) return;
      const slot = remoteSlot(number);
      const layout = layoutForSlot(slot, multiview().layout);
      if (layout) multiview().switchLayout(layout);
      const sourceName = await Promise.resolve(sourceNameOf(channel.source_id)).catch(() => null);
      multiview().sendToSlot(slot, channel.alias || channel.name, channel.direct_url || '', sourceName ?? null);
    },
    onSwitchLayout: (name) => {
      const layout = REMOTE_LAYOUTS[name];
      if (layout) multiview().switchLayout(layout);
    },
    onSetEngineMode: (mode) => {
      if (mode === 'hls' || mode === 'mpv_canvas') multiview().setEngineMode(mode);
    },
    // The message's own range; `setVolume` then keeps the player's limit.
    onSetVolume: (volume) => setVolume(Math.min(REMOTE_VOLUME_MAX, Math.max(0, Number(volume) || 0))),
  };
}
