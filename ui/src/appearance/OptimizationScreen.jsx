import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { relaunch } from '../shell/process.js';
import { Toggle } from '../kit/controls.jsx';

const THEME_SWITCHES = ['disableThemeBackdropBlur', 'reduceEffectsWhileScrolling', 'flatChrome'];
const EPG_SWITCHES = ['epgLazyLoadingEnabled', 'disableEpgTransitions', 'epgReduceGpuLayers', 'epgDisableChannelFade'];

function RestartDialog({ onSaveOnly, onRestart, error }) {
  const { t } = useTranslation('settings');
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal confirm-dialog" role="dialog" aria-modal="true" aria-labelledby="restart-title">
        <h2 id="restart-title">{t('optimization.restartTitle')}</h2>
        <p className="confirm-message">{t('optimization.restartMessage')}</p>
        <p className="confirm-message">{t('optimization.restartQuestion')}</p>
        {error && <p className="theme-error" role="alert">{error}</p>}
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onSaveOnly}>{t('optimization.saveOnly')}</button>
          <button type="button" className="btn-primary" onClick={onRestart}>{t('optimization.restartNow')}</button>
        </div>
      </div>
    </div>
  );
}

/** The "optimization" tab: GPU acceleration and the switches that reduce effects. */
export default function OptimizationScreen({ settings, onChange, setHardwareAcceleration, restart = relaunch }) {
  const { t } = useTranslation('settings');
  const [pending, setPending] = useState(null);
  const [error, setError] = useState('');
  const close = () => {
    setPending(null);
    setError('');
  };
  const restartNow = async () => {
    const answer = await setHardwareAcceleration(pending.value);
    if (answer?.success !== true) {
      setError(t('optimization.saveFailed', { message: answer?.error ?? t('optimization.unknownError') }));
      return;
    }
    try {
      await restart();
    } catch (failure) {
      setError(t('optimization.restartFailed', { message: String(failure?.message ?? failure) }));
    }
  };
  const toggles = (keys) => keys.map((key) => (
    <Toggle key={key} id={`opt-${key}`} label={t(`optimization.${key}`)} hint={t(`optimization.${key}Hint`)} checked={settings[key]} onChange={(v) => onChange(key, v)} />
  ));
  return (
    <div className="optimization-screen">
      <section className="theme-card">
        <h4>{t('optimization.hardwareAcceleration')}</h4>
        <Toggle
          id="opt-hardwareAcceleration"
          label={`${t('optimization.enableGpu')} ${t('optimization.requiresRestart')}`}
          hint={t('optimization.enableGpuHint')}
          checked={settings.hardwareAcceleration}
          onChange={(value) => setPending({ value })}
        />
      </section>
      <section className="theme-card">
        <h4>{t('optimization.themeOptimization')}</h4>
        {toggles(THEME_SWITCHES)}
      </section>
      <section className="theme-card">
        <h4>{t('optimization.epgOptimization')}</h4>
        {toggles(EPG_SWITCHES)}
      </section>
      {pending && (
        <RestartDialog
          error={error}
          onSaveOnly={async () => {
            const answer = await setHardwareAcceleration(pending.value);
            if (answer?.success === false) {
              setError(t('optimization.saveFailed', { message: answer.error }));
              return;
            }
            close();
          }}
          onRestart={restartNow}
        />
      )}
    </div>
  );
}
