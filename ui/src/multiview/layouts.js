// Multiview layouts, the viewer slots each shows and the sizes the main player
// takes in them.

export const LAYOUTS = Object.freeze(['main', 'pip', 'sbs', 'bigbottom', '2x2']);
export const SLOT_IDS = Object.freeze([2, 3, 4]);
export const ENGINES = Object.freeze(['hls', 'mpv_canvas']);
export const ENGINE_STORAGE_KEY = 'multiviewEngineMode';

// The floating viewer's header strip and its smallest size (page pixels).
export const PIP_HEADER_PX = 36;
export const PIP_MIN_WIDTH = 214;
export const PIP_MIN_VIDEO_HEIGHT = 120;

export const isLayout = (layout) => LAYOUTS.includes(layout);
export const isEngine = (mode) => ENGINES.includes(mode);

/** The viewer slots a layout shows. */
export function visibleSlotIds(layout) {
  if (layout === 'pip' || layout === 'sbs') return [2];
  if (layout === '2x2' || layout === 'bigbottom') return [...SLOT_IDS];
  return [];
}

export const emptySlot = (id) => ({ id, channelName: null, channelUrl: null, sourceName: null, active: false });

const ZERO = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });

/**
 * Where the main player goes (physical pixels) when the layout's placeholder
 * is not on the page: the window's inner size in page pixels and the pixel
 * ratio give the same cells the layer would draw.
 */
export function fallbackGeometry(layout, innerWidth, innerHeight, ratio) {
  const scale = Number(ratio) > 0 ? Number(ratio) : 1;
  const W = Math.round(innerWidth * scale);
  const H = Math.round(innerHeight * scale);
  const gap = Math.round(2 * scale);
  if (layout === '2x2') {
    return { x: 0, y: 0, width: Math.floor((W - gap) / 2), height: Math.floor((H - gap) / 2) };
  }
  if (layout === 'bigbottom') {
    const cell = Math.floor((W - 2 * gap) / 3);
    return { x: 0, y: 0, width: W, height: H - Math.floor((cell * 9) / 16) };
  }
  if (layout === 'sbs') {
    let width = Math.floor((W - gap) / 2);
    let height = Math.floor((width * 9) / 16);
    if (height > H) {
      height = H;
      width = Math.floor((height * 16) / 9);
    }
    return { x: Math.floor((W - (2 * width + gap)) / 2), y: Math.floor((H - height) / 2), width, height };
  }
  return { ...ZERO };
}

/** A client rectangle (page pixels) in physical pixels, each value rounded. */
export function physicalRect(rect, ratio) {
  const scale = Number(ratio) > 0 ? Number(ratio) : 1;
  return {
    x: Math.round(rect.left * scale),
    y: Math.round(rect.top * scale),
    width: Math.round(rect.width * scale),
    height: Math.round(rect.height * scale),
  };
}

/** The bottom bar's height in "bigbottom": a 16:9 cell of a third of the width. */
export function bottomBarHeight(windowWidth) {
  return Math.floor((Math.floor((windowWidth - 4) / 3) * 9) / 16);
}

/**
 * The floating viewer after its resize handle moved by (dx, dy) page pixels
 * from where the drag began: it grows to the left and downwards, keeping 16:9
 * video below its header, never smaller than the minimum.
 */
export function pipResize({ startWidth, startHeight, startLeft, deltaX, deltaY, zoom = 1 }) {
  const factor = Number(zoom) > 0 ? Number(zoom) : 1;
  const dx = -deltaX / factor;
  const dy = deltaY / factor;
  const widthScale = (startWidth + dx) / startWidth;
  const video = startHeight - PIP_HEADER_PX;
  const scale = video > 0 ? Math.max(widthScale, (video + dy) / video) : widthScale;
  const width = Math.round(Math.max(PIP_MIN_WIDTH, startWidth * scale));
  const height = Math.max(PIP_MIN_VIDEO_HEIGHT, Math.round(width / (16 / 9))) + PIP_HEADER_PX;
  return { width, height, left: startLeft - (width - startWidth) };
}

/** The element id of a viewer's placeholder in the view that shows it. */
export function placeholderId(activeView, slotId) {
  if (activeView === 'guide') return `epg-slot-container-${slotId}`;
  if (activeView === 'sports') return `sports-slot-container-${slotId}`;
  return `multiview-slot-container-${slotId}`;
}

/** The name a cell shows: HLS cells lead with the source, canvas cells follow with it. */
export function shownName(slot, withSource, engine) {
  const name = slot?.channelName ?? '';
  if (!withSource || !slot?.sourceName) return name;
  return engine === 'mpv_canvas' ? `${name} (${slot.sourceName})` : `[${slot.sourceName}] ${name}`;
}
