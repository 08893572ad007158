import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../shell/core.js';
import { Slider, Toggle } from '../../kit/controls.jsx';
import {
  MIB, TIMESHIFT_CACHE_PRESETS, customCacheBytes, estimateRewindMinutes, isCachePreset,
} from './values.js';
import { DebugBox, WholeField } from './parts.jsx';
import './playbackSettings.css';

const RATES = [['sd', 4], ['hd', 8], ['uhd', 20]];
const mibText = (bytes) => String(Math.round(bytes / MIB));

/**
 * The live time-shift buffer: on or off, its size and where "Go Live" lands.
 * `onChange(enabled, bytes, offset)` always receives all three.
 */
export default function CacheTimeshiftSettings({ enabled, bytes, offset, onChange }) {
  const { t } = useTranslation('settings');
  const [custom, setCustom] = useState(() => !isCachePreset(bytes));
  const [customText, setCustomText] = useState(() => mibText(bytes));
  const [error, setError] = useState(null);
  const [check, setCheck] = useState(null);

  useEffect(() => {
    if (!isCachePreset(bytes)) {
      setCustom(true);
      setCustomText(mibText(bytes));
    }
  }, [bytes]);

  const apply = () => {
    const next = customCacheBytes(customText);
    if (next === null) {
      setError(t('cacheSettings.customError'));
      return;
    }
    setError(null);
    onChange(enabled, next, offset);
  };

  const runCheck = async () => {
    try {
      setCheck(JSON.stringify(await invoke('mpv_get_cache_debug'), null, 2));
    } catch (failure) {
      setCheck(`Error: ${typeof failure === 'string' ? failure : String(failure?.message ?? failure)}`);
    }
  };

  return (
    <div className="playback-settings-tab cache-settings">
      <h3>{t('cacheSettings.title')}</h3>
      <p className="theme-hint">{t('cacheSettings.description')}</p>
      <section className="theme-card">
        <Toggle
          id="timeshift-enabled"
          label={t('cacheSettings.enable')}
          hint={t('cacheSettings.enableHint')}
          checked={enabled}
          onChange={(on) => onChange(on, bytes, offset)}
        />
      </section>
      {enabled && (
        <>
          <section className="theme-card">
            <h4>{t('cacheSettings.size')}</h4>
            <div className="playback-settings-buttons" role="group" aria-label={t('cacheSettings.size')}>
              {TIMESHIFT_CACHE_PRESETS.map(([label, presetBytes]) => {
                const active = !custom && bytes === presetBytes;
                return (
                  <button
                    key={label}
                    type="button"
                    className={`cache-preset${active ? ' is-active' : ''}`}
                    aria-pressed={active}
                    onClick={() => {
                      setCustom(false);
                      setCustomText(mibText(presetBytes));
                      setError(null);
                      onChange(enabled, presetBytes, offset);
                    }}
                  >
                    {label}
                  </button>
                );
              })}
              <button
                type="button"
                className={`cache-preset${custom ? ' is-active' : ''}`}
                aria-pressed={custom}
                onClick={() => {
                  setCustom(true);
                  setError(null);
                }}
              >
                {t('cacheSettings.custom')}
              </button>
            </div>
            {custom && (
              <div className="playback-settings-row">
                <WholeField
                  id="timeshift-custom-size"
                  label={t('cacheSettings.customSize')}
                  unit={t('cacheSettings.mb')}
                  min={16}
                  max={16384}
                  value={customText}
                  onChange={(text) => {
                    setCustomText(text);
                    setError(null);
                  }}
                  onEnter={apply}
                />
                <button type="button" className="btn-primary" onClick={apply}>{t('cacheSettings.apply')}</button>
              </div>
            )}
            {error && <p className="playback-settings-error" role="alert">{error}</p>}
            <table className="cache-settings-estimates">
              <thead>
                <tr>
                  <th>{t('cacheSettings.quality')}</th>
                  <th>{t('cacheSettings.window')}</th>
                </tr>
              </thead>
              <tbody>
                {RATES.map(([id, rate]) => (
                  <tr key={id}>
                    <td>{t(`cacheSettings.rates.${id}`)}</td>
                    <td>{t('cacheSettings.minutes', { minutes: estimateRewindMinutes(bytes, rate) })}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
          <section className="theme-card">
            <Slider
              label={t('cacheSettings.offset')}
              value={offset}
              min={0}
              max={30}
              step={1}
              unit="s"
              onChange={(value) => onChange(enabled, bytes, Math.round(value))}
            />
            <p className="theme-hint">{t('cacheSettings.offsetHint')}</p>
            <p className="theme-hint">{t('cacheSettings.note')}</p>
            <div className="playback-settings-buttons">
              <button type="button" className="btn-secondary" onClick={runCheck}>{t('cacheSettings.check')}</button>
            </div>
            <DebugBox text={check} />
          </section>
        </>
      )}
    </div>
  );
}
