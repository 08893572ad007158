import { useTranslation } from 'react-i18next';
import { DEFAULT_POSTER_PRESETS, nearestPresetIndex } from './geometry.js';

/** A poster size control over presets [label, width]: one step at a time, showing the nearest preset. */
export default function PosterSizeSlider({ value, onChange, presets = DEFAULT_POSTER_PRESETS }) {
  const { t } = useTranslation('vod');
  const index = nearestPresetIndex(presets, value);
  const go = (next) => {
    const clamped = Math.min(presets.length - 1, Math.max(0, next));
    if (clamped !== index || presets[clamped][1] !== value) onChange(presets[clamped][1]);
  };
  return (
    <div className="poster-size-slider" role="group" aria-label={t('browser.poster.size')}>
      <button type="button" className="poster-size-slider__step" aria-label={t('browser.poster.smaller')} title={t('browser.poster.smaller')}
        disabled={index === 0} onClick={() => go(index - 1)}>−</button>
      <input
        type="range"
        min={0}
        max={presets.length - 1}
        step={1}
        value={index}
        aria-label={t('browser.poster.size')}
        aria-valuetext={presets[index][0]}
        onChange={(event) => go(Number(event.target.value))}
      />
      <button type="button" className="poster-size-slider__step" aria-label={t('browser.poster.larger')} title={t('browser.poster.larger')}
        disabled={index === presets.length - 1} onClick={() => go(index + 1)}>+</button>
      <span className="poster-size-slider__label">{presets[index][0]}</span>
    </div>
  );
}
