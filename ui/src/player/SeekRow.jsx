import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatSeekTime, seekTarget } from './timeshift.js';
import './overlayControls.css';

const fractionAt = (bar, clientX) => {
  const rect = bar.getBoundingClientRect();
  return rect.width > 0 ? Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) : 0;
};

/** Seeking inside the time-shift cache: elapsed, a bar to click or drag, and the distance behind live. */
export default function SeekRow({ window: cache, onSeek }) {
  const { t } = useTranslation('player');
  const barRef = useRef(null);
  const [hover, setHover] = useState(null);
  const [drag, setDrag] = useState(null);
  const shown = drag ?? cache.fraction;

  const onPointerDown = (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const bar = barRef.current;
    let fraction = fractionAt(bar, event.clientX);
    setDrag(fraction);
    bar.setPointerCapture?.(event.pointerId);
    const move = (e) => {
      fraction = fractionAt(bar, e.clientX);
      setDrag(fraction);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      setDrag(null);
      onSeek(seekTarget(cache, fraction));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return (
    <div className="guide-seek-row">
      <span className="guide-seek-elapsed">{formatSeekTime(shown * cache.cached)}</span>
      <div
        ref={barRef}
        className="guide-seek-bar"
        role="slider"
        aria-label={t('seek')}
        aria-valuemin={0}
        aria-valuemax={Math.round(cache.cached)}
        aria-valuenow={Math.round(shown * cache.cached)}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onPointerMove={(event) => setHover(fractionAt(barRef.current, event.clientX))}
        onPointerLeave={() => setHover(null)}
      >
        <div className="guide-seek-fill" style={{ width: `${shown * 100}%` }} />
        {hover !== null && (
          <div className="guide-seek-tip" style={{ left: `${hover * 100}%` }}>{formatSeekTime(hover * cache.cached)}</div>
        )}
      </div>
      <span className="guide-seek-behind">{`-${formatSeekTime(cache.behind)}`}</span>
    </div>
  );
}
