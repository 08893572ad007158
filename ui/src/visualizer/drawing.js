// One step of the visualiser's canvas: the spectrum bars, the circular
// spectrum and the waveform, drawn from a live frame when one is fresh and
// from a synthetic beat (kick, pulse, swell) when none is. Pure over the
// canvas context and the per-bar state, so a test can count what is drawn.

export const FRAME_FRESH_MS = 500;
// Enough entries for the most spokes any mode draws.
export const BAR_SLOTS = 120;

// The beat of the synthetic animation: a kick every 0.47 s, a pulse every 0.94 s, a swell over 16 s.
const KICK_SECS = 0.46875;
const PULSE_SECS = 0.9375;

const SPECTRUM = {
  normal: { bars: 32, gap: 6, radius: 4, markerHeight: 3, markerOffset: 4, fallStep: 0.7 },
  compact: { bars: 20, gap: 3, radius: 2, markerHeight: 2, markerOffset: 2, fallStep: 0.45 },
};
const CIRCULAR = {
  normal: { spokes: 96, inner: 0.19, outer: 0.43, glow: 16, lineWidth: 3.5, dotRadius: 2, dotOffset: 4, fallStep: 0.55 },
  compact: { spokes: 64, inner: 0.14, outer: 0.36, glow: 8, lineWidth: 2.5, dotRadius: 1.2, dotOffset: 2, fallStep: 0.35 },
};
const WAVE = {
  normal: { liveWidth: 4, echoWidth: 2, glow: 14, step: 2, synthWidth: 3.5 },
  compact: { liveWidth: 2.5, echoWidth: 1.5, glow: 8, step: 4, synthWidth: 2 },
};
// The live line's glow: strokes this share of the glow's width wider, at this opacity.
const GLOW_STROKES = [[1, 0.12], [0.5, 0.22]];
// The synthetic waves: their share of the height, spatial frequency and speed.
const SYNTH_WAVES = [{ m: 0.32, f: 0.016, s: 3.5 }, { m: 0.22, f: 0.024, s: -2.8 }, { m: 0.15, f: 0.035, s: 5.2 }];

/** The colours the canvas draws with, as the theme's variables name them; these when a variable is unset. */
export const PALETTE_VARIABLES = {
  barLow: ['--visualizer-bar-low', '#2563eb'],
  barMid: ['--visualizer-bar-mid', '#8b5cf6'],
  barHigh: ['--visualizer-bar-high', '#ec4899'],
  barTop: ['--visualizer-bar-top', '#06b6d4'],
  peak: ['--visualizer-peak', '#ffffff'],
  glow: ['--visualizer-glow', '#06b6d4'],
  hub: ['--visualizer-hub', 'rgba(15, 23, 42, 0.85)'],
  wave: ['--visualizer-wave', '#06b6d4'],
  waveEcho: ['--visualizer-wave-echo', 'rgba(168, 85, 247, 0.6)'],
  synth1: ['--visualizer-synth-1', 'rgba(6, 182, 212, 0.95)'],
  synth2: ['--visualizer-synth-2', 'rgba(168, 85, 247, 0.75)'],
  synth3: ['--visualizer-synth-3', 'rgba(236, 72, 153, 0.55)'],
};

/** The palette from an element's computed style (the theme's variables). */
export function readPalette(element) {
  const style = element && globalThis.getComputedStyle ? globalThis.getComputedStyle(element) : null;
  return Object.fromEntries(Object.entries(PALETTE_VARIABLES).map(([name, [variable, fallback]]) => {
    const value = style?.getPropertyValue(variable)?.trim();
    return [name, value || fallback];
  }));
}

/** The smoothed heights and peak markers kept between steps. */
export function createBarState() {
  return {
    heights: new Float64Array(BAR_SLOTS),
    peaks: new Float64Array(BAR_SLOTS),
    fall: new Float64Array(BAR_SLOTS),
    hold: new Int32Array(BAR_SLOTS),
  };
}

/** The beat envelopes at animation time `T` seconds. */
export function beat(T) {
  const G = (T % KICK_SECS) / KICK_SECS;
  const I = (T % PULSE_SECS) / PULSE_SECS;
  return {
    G,
    kick: Math.max(0, 1 - G) ** 4,
    pulse: Math.max(0, Math.sin(I * Math.PI)) ** 5,
    swell: 0.55 + 0.45 * Math.sin((T * Math.PI) / 8),
  };
}

/** The synthetic level at position q (0 to 1) of index x; a, c and d shape it per mode. */
export function syntheticLevel(q, x, T, envelope, a, c, d) {
  const { kick, pulse, swell } = envelope;
  if (q < 0.3) return (Math.abs(Math.sin(T * 6.28 * 2.2 + x * 0.4)) * a + kick * (1 - a)) * swell;
  if (q < 0.7) {
    return ((Math.sin(T * 6.28 * 3.4 + x * 0.65) + Math.cos(T * 6.28 * 4.8 - x * 0.35) + 2) / 4) * (0.4 + pulse * 0.6) * swell;
  }
  return Math.abs(Math.sin(T * 6.28 * 12.5 + x * 1.2)) * (c + kick * d) * swell;
}

const smooth = (h, target, rise, fall) => (target > h ? h + (target - h) * rise : Math.max(target, h * fall));

// A peak marker rises with its bar, holds, then falls faster and faster.
function stepPeak(bars, x, h, holdFrames, fallStep) {
  if (h >= bars.peaks[x]) {
    bars.peaks[x] = h;
    bars.hold[x] = holdFrames;
    bars.fall[x] = 0;
  } else if (bars.hold[x] > 0) {
    bars.hold[x] -= 1;
  } else {
    bars.fall[x] += fallStep;
    bars.peaks[x] = Math.max(h, bars.peaks[x] - bars.fall[x]);
  }
  return bars.peaks[x];
}

const bin = (bins, index) => (Number.isFinite(bins[index]) ? bins[index] : 0);

// A bar with only its top corners curved.
function topRoundedBar(ctx, x, y, width, height, radius) {
  const r = Math.min(radius, width / 2, height);
  ctx.beginPath();
  ctx.moveTo(x, y + height);
  ctx.lineTo(x, y + r);
  ctx.quadraticCurveTo(x, y, x + r, y);
  ctx.lineTo(x + width - r, y);
  ctx.quadraticCurveTo(x + width, y, x + width, y + r);
  ctx.lineTo(x + width, y + height);
  ctx.closePath();
  ctx.fill();
}

function drawSpectrum(ctx, scene) {
  const { D, E, live, playing, bars, palette, T, envelope } = scene;
  const k = scene.compact ? SPECTRUM.compact : SPECTRUM.normal;
  const N = k.bars;
  const width = Math.max(3, (D - k.gap * (N - 1)) / N);
  const gradient = ctx.createLinearGradient(0, E, 0, 0);
  gradient.addColorStop(0, palette.barLow);
  gradient.addColorStop(0.35, palette.barMid);
  gradient.addColorStop(0.75, palette.barHigh);
  gradient.addColorStop(1, palette.barTop);
  for (let x = 0; x < N; x += 1) {
    let target;
    if (live) target = Math.max(E * 0.03, bin(live.bins, Math.floor((x / N) * live.bins.length)) * E * 0.88);
    else if (playing) target = Math.max(E * 0.04, Math.min(1, syntheticLevel(x / N, x, T, envelope, 0.35, 0.3, 0.5)) * E * 0.85);
    else target = E * 0.03;
    const h = smooth(bars.heights[x], target, 0.65, 0.85);
    bars.heights[x] = h;
    const left = x * (width + k.gap);
    ctx.fillStyle = gradient;
    topRoundedBar(ctx, left, E - h, width, h, k.radius);
    const peak = stepPeak(bars, x, h, 12, k.fallStep);
    ctx.fillStyle = palette.peak;
    ctx.fillRect(left, Math.max(2, E - peak - k.markerOffset), width, k.markerHeight);
  }
}

function drawCircular(ctx, scene) {
  const { D, E, live, playing, bars, palette, T, envelope } = scene;
  const k = scene.compact ? CIRCULAR.compact : CIRCULAR.normal;
  const N = k.spokes;
  const size = Math.min(D, E);
  const r0 = k.inner * size;
  const r1 = k.outer * size;
  const span = r1 - r0;
  const cx = D / 2;
  const cy = E / 2;
  ctx.save();
  ctx.beginPath();
  ctx.arc(cx, cy, Math.max(0, r0 - 2), 0, Math.PI * 2);
  ctx.fillStyle = palette.hub;
  ctx.shadowColor = palette.glow;
  ctx.shadowBlur = k.glow;
  ctx.fill();
  ctx.restore();
  ctx.lineCap = 'round';
  ctx.lineWidth = k.lineWidth;
  for (let x = 0; x < N; x += 1) {
    const angle = (x / N) * Math.PI * 2 - Math.PI / 2;
    // Both halves run from the lowest band at the top to the highest at the bottom.
    const q = x < N / 2 ? 2 * (x / N) : 2 * (1 - x / N);
    let target;
    if (live) target = Math.max(4, bin(live.bins, Math.floor(q * live.bins.length)) * span);
    else if (playing) target = Math.max(4, syntheticLevel(q, x, T, envelope, 0.3, 0.35, 0.45) * span);
    else target = 3;
    const h = smooth(bars.heights[x], target, 0.55, 0.86);
    bars.heights[x] = h;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    ctx.strokeStyle = `hsl(${(x / N) * 320}, ${85 + (h / span) * 15}%, ${50 + (h / span) * 25}%)`;
    ctx.beginPath();
    ctx.moveTo(cx + cos * r0, cy + sin * r0);
    ctx.lineTo(cx + cos * (r0 + h), cy + sin * (r0 + h));
    ctx.stroke();
    const peak = stepPeak(bars, x, h, 10, k.fallStep);
    const radius = r0 + peak + k.dotOffset;
    ctx.fillStyle = palette.peak;
    ctx.beginPath();
    ctx.arc(cx + cos * radius, cy + sin * radius, k.dotRadius, 0, Math.PI * 2);
    ctx.fill();
  }
}

function polyline(ctx, samples, D, E, scale) {
  ctx.beginPath();
  const last = Math.max(1, samples.length - 1);
  samples.forEach((sample, i) => {
    const x = (i * D) / last;
    const y = E / 2 + (Number.isFinite(sample) ? sample : 0) * E * scale;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.stroke();
}

function drawWave(ctx, scene) {
  const { D, E, live, playing, palette, T, envelope } = scene;
  const k = scene.compact ? WAVE.compact : WAVE.normal;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  if (live && Array.isArray(live.wave) && live.wave.length > 0) {
    // The glow is two wide faint strokes beneath the line: a shadow blur over
    // the whole width costs a software canvas several times the line itself.
    ctx.save();
    ctx.strokeStyle = palette.glow;
    for (const [extra, alpha] of GLOW_STROKES) {
      ctx.globalAlpha = alpha;
      ctx.lineWidth = k.liveWidth + k.glow * extra;
      polyline(ctx, live.wave, D, E, 0.42);
    }
    ctx.restore();
    ctx.strokeStyle = palette.wave;
    ctx.lineWidth = k.liveWidth;
    polyline(ctx, live.wave, D, E, 0.42);
    ctx.strokeStyle = palette.waveEcho;
    ctx.lineWidth = k.echoWidth;
    polyline(ctx, live.wave, D, E, 0.35);
    return;
  }
  const energy = playing ? 0.65 + 0.45 * Math.max(0, 1 - envelope.G) ** 3 : 0.06;
  const colours = [palette.synth1, palette.synth2, palette.synth3];
  ctx.lineWidth = k.synthWidth;
  SYNTH_WAVES.forEach(({ m, f, s }, index) => {
    ctx.strokeStyle = colours[index];
    ctx.beginPath();
    for (let x = 0; x <= D; x += k.step) {
      const y = E / 2 + Math.sin(x * f + T * s) * Math.cos(x * f * 0.5 + T * s * 0.5) * E * m * energy;
      if (x === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  });
}

const DRAWERS = { spectrum: drawSpectrum, circular: drawCircular, wave: drawWave };

/** Whether a mode draws on the canvas. */
export const drawsOnCanvas = (mode) => Object.hasOwn(DRAWERS, mode);

/** The frame to draw, or null: only while playing, fresh and with levels. */
export function liveFrame(frame, frameAt, now, playing) {
  if (!playing || !frame || now - frameAt >= FRAME_FRESH_MS) return null;
  return Array.isArray(frame.bins) && frame.bins.length > 0 ? frame : null;
}

/**
 * Draws one step of `mode` on a canvas of `D` × `E` CSS pixels at `dpr`
 * device pixels each, at animation time `T`.
 */
export function drawScene(ctx, { mode, compact = false, playing, live, T, D, E, dpr, bars, palette }) {
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, D, E);
  DRAWERS[mode]?.(ctx, { compact, playing, live, T, D, E, bars, palette, envelope: beat(T) });
}
