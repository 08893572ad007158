// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  boxCanvasSize, boxesDiffer, contentBoxOfPixels, luminanceOfPixels, verdictOfLuminance,
} from './pixels.js';

function pixels(width, height, paint) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) data.set(paint(x, y), (y * width + x) * 4);
  }
  return data;
}

const transparent = [0, 0, 0, 0];

describe('logo pixel analysis', () => {
  it('weights luminance by alpha', () => {
    expect(luminanceOfPixels(pixels(16, 16, () => transparent))).toBe(255);
    const blackOnTransparent = pixels(16, 16, (x) => (x < 8 ? [0, 0, 0, 255] : transparent));
    expect(luminanceOfPixels(blackOnTransparent)).toBe(0);
    expect(verdictOfLuminance(luminanceOfPixels(blackOnTransparent))).toBe('dark');
    expect(luminanceOfPixels(pixels(4, 4, () => [255, 255, 255, 255]))).toBeCloseTo(255);
    expect(verdictOfLuminance(70)).toBe('light');
    expect(verdictOfLuminance(69.9)).toBe('dark');
  });

  it('sizes the box canvas to at most 160 on the longer side', () => {
    expect(boxCanvasSize(320, 80)).toEqual({ width: 160, height: 40 });
    expect(boxCanvasSize(100, 50)).toEqual({ width: 100, height: 50 });
    expect(boxCanvasSize(1000, 1)).toEqual({ width: 160, height: 1 });
  });

  it('finds the visible box widened by the margin', () => {
    expect(contentBoxOfPixels(pixels(10, 10, () => transparent), 10, 10)).toBeNull();
    expect(contentBoxOfPixels(pixels(10, 10, () => [9, 9, 9, 255]), 10, 10)).toEqual({ l: 0, t: 0, r: 1, b: 1 });
    // Alpha below 24 does not count as visible.
    const inner = pixels(11, 11, (x, y) => (x >= 2 && x <= 8 && y >= 5 && y <= 5 ? [0, 0, 0, 24] : [0, 0, 0, 23]));
    const box = contentBoxOfPixels(inner, 11, 11);
    expect(box.l).toBeCloseTo(0.18);
    expect(box.r).toBeCloseTo(0.82);
    expect(box.t).toBeCloseTo(0.48);
    expect(box.b).toBeCloseTo(0.52);
    // A one-pixel-wide canvas spans its whole width.
    expect(contentBoxOfPixels(pixels(1, 4, () => [0, 0, 0, 255]), 1, 4)).toEqual({ l: 0, t: 0, r: 1, b: 1 });
  });

  it('tells boxes apart only beyond the margin', () => {
    const box = { l: 0.1, t: 0.1, r: 0.9, b: 0.9 };
    expect(boxesDiffer(box, { ...box, r: 0.915 })).toBe(false);
    expect(boxesDiffer(box, { ...box, r: 0.93 })).toBe(true);
    expect(boxesDiffer(null, box)).toBe(true);
  });
});
