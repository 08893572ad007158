// Pure rules of the channel logo tile: its mode, classes and smart-trim layout.

/** Per-logo padding as stored: "none", "default", or undefined (follow the setting). */
export function normalizeLogoPadding(value) {
  const text = String(value ?? '').trim().toLowerCase();
  if (text === 'none') return 'none';
  if (text === 'default' || text === 'padded') return 'default';
  return undefined;
}

export function backgroundMode({ background, defaultBackground, logoDefaultBackground }) {
  if (background === 'light' || background === 'dark') return background;
  if (defaultBackground) return defaultBackground;
  return logoDefaultBackground ?? 'auto';
}

export function isPadded(padding, channelLogoPadding) {
  if (padding === 'default' || padding === 'padded') return true;
  if (padding === 'none') return false;
  return channelLogoPadding === 'padded';
}

export function isOnLight(mode, detection, darkVerdict) {
  if (mode === 'light') return true;
  if (mode === 'dark') return false;
  return detection ? darkVerdict : false;
}

export function tileClasses({ className, onLight, padded, shape, trimmed }) {
  return [
    `${className}${onLight ? ' logo-on-light' : ''}`,
    padded ? 'logo-padded' : 'no-padding',
    shape === 'rectangle' ? 'logo-shape-rectangle' : '',
    shape === 'square' ? 'logo-shape-square' : '',
    trimmed ? 'logo-smart-trim' : '',
  ].filter(Boolean).join(' ');
}

/**
 * Where the image goes so that its visible content fills the inner tile,
 * centred: {x, y, w, h} in pixels, or null when it cannot be laid out.
 */
export function trimLayout({ box, width: W, height: H, tile }) {
  if (!box || !W || !H || !tile) return null;
  const cw = (box.r - box.l) * W;
  const ch = (box.b - box.t) * H;
  if (cw <= 0 || ch <= 0) return null;
  const innerW = Math.max(1, tile.clientWidth - tile.paddingLeft - tile.paddingRight);
  const innerH = Math.max(1, tile.clientHeight - tile.paddingTop - tile.paddingBottom);
  if (!tile.clientWidth || !tile.clientHeight) return null;
  const s = Math.min(innerW / cw, innerH / ch);
  return {
    x: tile.paddingLeft + (innerW - cw * s) / 2 - box.l * W * s,
    y: tile.paddingTop + (innerH - ch * s) / 2 - box.t * H * s,
    w: W * s,
    h: H * s,
  };
}

export function trimStyle(layout) {
  if (!layout) return null;
  const px = (value) => `${Number(value.toFixed(2))}px`;
  return {
    '--smart-trim-x': px(layout.x), '--smart-trim-y': px(layout.y), '--smart-trim-w': px(layout.w), '--smart-trim-h': px(layout.h),
  };
}
