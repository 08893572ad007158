import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { Toggle } from '../../kit/controls.jsx';
import BadgeSettings, { STREMIO_BADGE_KEYS } from '../badges/BadgeSettings.jsx';
import './stremPlayback.css';

/** The settings the panel shows, with the values that hold while one is unset. */
export const STREM_PLAYBACK_DEFAULTS = Object.freeze({
  stremioStreamPickerMode: 'modal',
  showHoverDetails: true,
  stremioCacheFetchResults: false,
  stremioCacheFetchTimeout: 5,
  showStremioStreamBadges: true,
  showFileSizeBadges: true,
  streamBadgePlacement: 'bottom',
  stremioBadgeSize: 100,
  badgeSources: [],
});

export const CACHE_MINUTES = Object.freeze({ min: 1, max: 30 });

const PICKER_MODES = [['modal', 'showPicker'], ['autoplay', 'autoplay']];

const clampMinutes = (value) => {
  const number = Math.round(Number(value));
  if (!Number.isFinite(number)) return STREM_PLAYBACK_DEFAULTS.stremioCacheFetchTimeout;
  return Math.min(CACHE_MINUTES.max, Math.max(CACHE_MINUTES.min, number));
};

/**
 * "Strem Playback": how Stremio streams are picked and cached, hover cards
 * and the stream badges. The settings tab "strem" and the Stremio page's
 * Settings view both show it; `settings` holds the keys of
 * STREM_PLAYBACK_DEFAULTS and every change goes out through `onChange(key, value)`.
 */
export default function StremPlaybackPanel({ settings = {}, onChange, fetchFile }) {
  const { t } = useTranslation('settings');
  const id = useId();
  const value = (key) => settings[key] ?? STREM_PLAYBACK_DEFAULTS[key];
  const change = (key, next) => onChange?.(key, next);
  const mode = value('stremioStreamPickerMode') === 'autoplay' ? 'autoplay' : 'modal';
  const caching = value('stremioCacheFetchResults') === true;
  const minutes = clampMinutes(value('stremioCacheFetchTimeout'));

  return (
    <div className="strem-playback">
      <section className="theme-card">
        <h4>{t('strem.title')}</h4>
        <p className="theme-hint">{t('strem.description')}</p>
        <div className="theme-field strem-picker-mode">
          <span className="theme-field-label" id={`${id}-mode`}>{t('strem.pickerMode')}</span>
          <div className="segmented-control" role="radiogroup" aria-labelledby={`${id}-mode`}>
            {PICKER_MODES.map(([modeValue, label]) => (
              <button
                key={modeValue}
                type="button"
                role="radio"
                aria-checked={mode === modeValue}
                className={`segmented-btn${mode === modeValue ? ' active' : ''}`}
                onClick={() => change('stremioStreamPickerMode', modeValue)}
              >
                {t(`strem.${label}`)}
              </button>
            ))}
          </div>
        </div>
        <Toggle id={`${id}-hover`} label={t('strem.hoverDetails')} checked={value('showHoverDetails') !== false} onChange={(on) => change('showHoverDetails', on)} />
      </section>
      <section className="theme-card">
        <h4>{t('strem.cacheTitle')}</h4>
        <Toggle id={`${id}-cache`} label={t('strem.cacheToggle')} checked={caching} onChange={(on) => change('stremioCacheFetchResults', on)} />
        {caching && (
          <div className="theme-slider">
            <label className="theme-field-label" htmlFor={`${id}-minutes`}>{t('strem.cacheExpiration', { minutes })}</label>
            <input
              id={`${id}-minutes`}
              type="range"
              min={CACHE_MINUTES.min}
              max={CACHE_MINUTES.max}
              step={1}
              value={minutes}
              onChange={(event) => change('stremioCacheFetchTimeout', clampMinutes(event.target.value))}
            />
          </div>
        )}
      </section>
      <BadgeSettings keys={STREMIO_BADGE_KEYS} settings={settings} onChange={change} fetchFile={fetchFile} />
    </div>
  );
}
