// Pure measurements over RGBA pixel arrays (as a canvas's getImageData gives
// them), shared by the light/dark verdict and the smart-trim content box.

export const DARK_LUMINANCE = 70;
export const VISIBLE_ALPHA = 24;
export const BOX_MARGIN = 0.02;
export const BOX_CANVAS_MAX = 160;

/** Alpha-weighted mean luminance; 255 for a fully transparent image. */
export function luminanceOfPixels(data) {
  let weighted = 0;
  let alphaSum = 0;
  for (let i = 0; i + 3 < data.length; i += 4) {
    const a = data[i + 3] / 255;
    weighted += (0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2]) * a;
    alphaSum += a;
  }
  return alphaSum === 0 ? 255 : weighted / alphaSum;
}

export const verdictOfLuminance = (luminance) => (luminance < DARK_LUMINANCE ? 'dark' : 'light');

/** The canvas a box analysis draws a W x H image into: at most 160 on its longer side. */
export function boxCanvasSize(width, height) {
  const scale = Math.min(1, BOX_CANVAS_MAX / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The visible content's edges as fractions, widened by the margin; null when nothing is visible. */
export function contentBoxOfPixels(data, width, height) {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -1;
  let maxY = -1;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (data[(y * width + x) * 4 + 3] < VISIBLE_ALPHA) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  if (maxX < 0) return null;
  // A single column or row spans the whole axis.
  const fraction = (value, size) => (size > 1 ? value / (size - 1) : 0);
  return {
    l: Math.max(0, fraction(minX, width) - BOX_MARGIN),
    t: Math.max(0, fraction(minY, height) - BOX_MARGIN),
    r: Math.min(1, (width > 1 ? fraction(maxX, width) : 1) + BOX_MARGIN),
    b: Math.min(1, (height > 1 ? fraction(maxY, height) : 1) + BOX_MARGIN),
  };
}

/** Whether two boxes differ by more than the margin on some edge. */
export function boxesDiffer(a, b) {
  if (!a || !b) return a !== b;
  return ['l', 't', 'r', 'b'].some((edge) => Math.abs(a[edge] - b[edge]) > BOX_MARGIN);
}
