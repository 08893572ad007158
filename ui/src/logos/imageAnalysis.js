// Drawing logos into small canvases and fetching their bytes for analysis
// when the displayed image cannot be read (another origin, not loaded yet).

import { boxCanvasSize, contentBoxOfPixels, luminanceOfPixels } from './pixels.js';

export const ANALYSIS_DOWNLOAD_TIMEOUT_MS = 10_000;
const LUMINANCE_CANVAS = 16;

function readPixels(image, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext?.('2d', { willReadFrequently: true });
  if (!context) return null;
  context.drawImage(image, 0, 0, width, height);
  return context.getImageData(0, 0, width, height).data;
}

/** Mean luminance of an image; 255 without a canvas. Throws when the pixels cannot be read. */
export function measureLogoLuminance(image) {
  const data = readPixels(image, LUMINANCE_CANVAS, LUMINANCE_CANVAS);
  return data ? luminanceOfPixels(data) : 255;
}

/** The content box of a loaded image, or null. Throws when the pixels cannot be read. */
export function computeContentBox(image) {
  const width = image?.naturalWidth ?? 0;
  const height = image?.naturalHeight ?? 0;
  if (!width || !height) return null;
  const canvas = boxCanvasSize(width, height);
  const data = readPixels(image, canvas.width, canvas.height);
  return data ? contentBoxOfPixels(data, canvas.width, canvas.height) : null;
}

export const isLoaded = (image) => Boolean(image?.complete && image.naturalWidth > 0);

/** Loads a URL's bytes into an image element and hands it to `read`; null on any failure. */
export async function withDownloadedImage(url, read) {
  const fetchBinary = window.fetchProxy?.fetchBinary;
  if (!fetchBinary) return null;
  let objectUrl = null;
  try {
    const answer = await fetchBinary(url, { timeout: ANALYSIS_DOWNLOAD_TIMEOUT_MS });
    if (!answer?.success || !answer.data?.length) return null;
    objectUrl = URL.createObjectURL(new Blob([answer.data]));
    const image = new Image();
    await new Promise((resolve, reject) => {
      image.onload = resolve;
      image.onerror = () => reject(new Error('Image load failed'));
      image.src = objectUrl;
    });
    return read(image);
  } catch {
    return null;
  } finally {
    if (objectUrl) URL.revokeObjectURL(objectUrl);
  }
}
