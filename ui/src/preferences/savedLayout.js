const LAYOUT_NAMES = { main: 'Main View', pip: 'Picture-in-Picture', '2x2': '2x2 Grid', bigbottom: 'Big Top + Bottom Bar' };

/**
 * What the Startup tab shows of a saved multiview layout, or null when there is
 * none: the layout's name key, the number of active channels, the main
 * channel's name and the active slots.
 */
export function describeSavedLayout(saved) {
  if (!saved || typeof saved !== 'object') return null;
  const slots = Array.isArray(saved.slots) ? saved.slots.filter((slot) => slot?.active) : [];
  const main = saved.mainChannel ?? {};
  return {
    layout: LAYOUT_NAMES[saved.layout] ? { known: saved.layout } : { text: String(saved.layout ?? '') },
    count: (main.channelUrl ? 1 : 0) + slots.length,
    mainName: main.channelName || null,
    slots: slots.map((slot) => ({ id: slot.id, name: slot.channelName ?? '' })),
  };
}
