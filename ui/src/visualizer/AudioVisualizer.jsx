import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { listen } from '../shell/event.js';
import { createBarState, drawScene, drawsOnCanvas, liveFrame, readPalette } from './drawing.js';
import { groupLabel, stationTitle } from './labels.js';
import './visualizer.css';

export const SPECTRUM_EVENT = 'audio-spectrum-data';

/** The quick picker's modes, in order, with their icons and tooltips. */
export const PICKER_MODES = [
  ['spectrum', '📊', 'player:visualizerSpectrum'],
  ['circular', '⭕', 'player:visualizerCircular'],
  ['wave', '🌊', 'player:visualizerWave'],
  ['vinyl', '💿', 'player:visualizerVinylDisc'],
  ['off', '🚫', 'player:visualizerOffTitle'],
];

const now = () => globalThis.performance?.now() ?? Date.now();
const pixelRatio = () => globalThis.window?.devicePixelRatio || 1;
const stop = (event) => event.stopPropagation();

// Sizes the canvas to its parent's box in device pixels, when that box has a size and it differs.
function fitCanvas(canvas) {
  const parent = canvas?.parentElement;
  if (!parent) return false;
  const box = parent.getBoundingClientRect();
  if (!box.width || !box.height) return false;
  const width = Math.round(box.width * pixelRatio());
  const height = Math.round(box.height * pixelRatio());
  if (canvas.width === width && canvas.height === height) return false;
  canvas.width = width;
  canvas.height = height;
  return true;
}

function QuickPicker({ mode, onModeChange }) {
  const { t } = useTranslation('player');
  return (
    <div className="visualizer-quick-picker" onClick={stop} onMouseDown={stop} onPointerDown={stop} onDoubleClick={stop}>
      {PICKER_MODES.map(([value, icon, title]) => (
        <button
          key={value}
          type="button"
          className={`visualizer-picker-btn${value === mode ? ' active' : ''}`}
          title={t(title)}
          aria-label={t(title)}
          aria-pressed={value === mode}
          onClick={() => onModeChange(value)}
        >
          <span className="picker-icon" aria-hidden="true">{icon}</span>
        </button>
      ))}
    </div>
  );
}

function Vinyl({ playing, logo, title }) {
  return (
    <div className="vinyl-container">
      <div className={`vinyl-disc ${playing ? 'spinning' : 'paused'}`}>
        <div className="vinyl-ring ring-1" />
        <div className="vinyl-ring ring-2" />
        <div className="vinyl-ring ring-3" />
        <div className="vinyl-center-hub">
          {logo ? <img className="vinyl-logo-img" src={logo} alt={title} /> : <span className="vinyl-music-icon" aria-hidden="true">🎵</span>}
        </div>
      </div>
      <div className="vinyl-tonearm"><div className="tonearm-head" /></div>
    </div>
  );
}

/**
 * What fills the video area while a radio station plays: a spectrum, a
 * circular spectrum, a waveform or a spinning disc, with the station's card.
 * Live frames from the audio capture are drawn while fresh; without them a
 * synthetic beat animation plays.
 */
export default function AudioVisualizer({
  mode = 'spectrum', channel = null, playing = false, compact = false, programTitle, categoryName, onModeChange,
  className = '',
}) {
  const { t } = useTranslation('player');
  const canvasRef = useRef(null);
  const rootRef = useRef(null);
  // Kept across renders without causing any: the newest frame, the animation clock and the bars.
  const live = useRef({ frame: null, frameAt: 0, animClock: 0, lastTick: now(), bars: createBarState(), wasPlaying: false });
  const restartLoop = useRef(() => {});

  useEffect(() => {
    let release = null;
    let active = true;
    listen(SPECTRUM_EVENT, (event) => {
      live.current.frame = event?.payload ?? null;
      live.current.frameAt = now();
    }).then((unlisten) => {
      if (active) release = unlisten;
      else Promise.resolve().then(unlisten).catch(() => {});
    }, () => {});
    return () => {
      active = false;
      if (release) Promise.resolve().then(release).catch(() => {});
    };
  }, []);

  useEffect(() => {
    if (playing && !live.current.wasPlaying) live.current.animClock = 0;
    live.current.wasPlaying = playing;
  }, [playing]);

  const canvasMode = drawsOnCanvas(mode);
  useEffect(() => {
    if (!canvasMode) return undefined;
    const canvas = canvasRef.current;
    const onResize = () => {
      if (fitCanvas(canvas)) restartLoop.current();
    };
    onResize();
    const observer = typeof ResizeObserver === 'function' && canvas?.parentElement ? new ResizeObserver(onResize) : null;
    observer?.observe(canvas.parentElement);
    window.addEventListener('resize', onResize);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
    };
  }, [canvasMode, mode, compact]);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvasMode ? canvas?.getContext('2d') : null;
    if (!ctx) return undefined;
    const palette = readPalette(rootRef.current);
    const state = live.current;
    let frame = null;
    const step = () => {
      frame = null;
      const dpr = pixelRatio();
      const D = canvas.width / dpr;
      const E = canvas.height / dpr;
      if (!D || !E) return;
      const at = now();
      const dt = Math.max(0, (at - state.lastTick) / 1000);
      state.lastTick = at;
      if (playing) state.animClock += dt;
      drawScene(ctx, {
        mode, compact, playing, live: liveFrame(state.frame, state.frameAt, at, playing), T: state.animClock, D, E, dpr,
        bars: state.bars, palette,
      });
      frame = requestAnimationFrame(step);
    };
    const start = () => {
      if (frame !== null) return;
      state.lastTick = now();
      frame = requestAnimationFrame(step);
    };
    restartLoop.current = start;
    start();
    return () => {
      restartLoop.current = () => {};
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    };
  }, [canvasMode, mode, playing, compact]);

  const title = stationTitle(channel, t);
  const group = groupLabel(categoryName, channel);
  const logo = channel?.stream_icon || null;
  const classes = ['kemra-audio-visualizer', compact && 'compact-visualizer', `mode-${mode}`, className].filter(Boolean);
  return (
    <div className={classes.join(' ')} ref={rootRef}>
      {mode !== 'off' && <div className="visualizer-backdrop-glow" aria-hidden="true" />}
      {compact && onModeChange && <QuickPicker mode={mode} onModeChange={onModeChange} />}
      {canvasMode && <canvas className="visualizer-canvas" ref={canvasRef} aria-hidden="true" />}
      {mode === 'vinyl' && <Vinyl playing={playing} logo={logo} title={title} />}
      {mode !== 'off' && (
        <div className="visualizer-info-card">
          {logo && mode !== 'vinyl' && <img className="visualizer-channel-logo" src={logo} alt="" />}
          <div className="visualizer-text-info">
            {group && <div className="visualizer-channel-group">{group}</div>}
            <div className="visualizer-channel-title">{title}</div>
            {programTitle && (
              <div className="visualizer-program-title">
                <span className="visualizer-live-badge">{t('player:liveAudio')}</span>
                {' '}
                {programTitle}
              </div>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
