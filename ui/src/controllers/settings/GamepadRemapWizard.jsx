import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { setButtonCapture } from '../pipeline.js';
import ControllerPreview from './ControllerPreview.jsx';
import { REMAP_STEPS } from './tables.js';

// The profile name used while no controller is connected; profiles are stored under it as under any pad's name.
export const GENERIC_GAMEPAD = 'Generic Gamepad';
export const ADVANCE_MS = 220;

const K = 'controllers.remap.';
const pressKey = (press) => (press.buttonIndex !== undefined && press.buttonIndex !== null
  ? String(press.buttonIndex) : String(press.buttonCode));

function WizardDialog({ onClose, devices }) {
  const { t } = useTranslation('settings');
  const profiles = useSettingsStore((state) => state.customGamepadProfiles);
  const [target, setTarget] = useState(() => devices[0]?.name || GENERIC_GAMEPAD);
  const [step, setStep] = useState(0);
  const [finished, setFinished] = useState(false);
  const [feedback, setFeedback] = useState('');
  const [profile, setProfile] = useState({});
  const stepRef = useRef(0);
  stepRef.current = step;
  const pending = useRef(null);

  const firstName = devices[0]?.name;
  useEffect(() => {
    if (target === GENERIC_GAMEPAD && firstName) setTarget(firstName);
  }, [target, firstName]);

  useEffect(() => {
    setProfile({ ...(profiles?.[target] ?? {}) });
  }, [target, profiles]);

  const cancelPending = () => {
    clearTimeout(pending.current);
    pending.current = null;
  };
  const advance = () => {
    cancelPending();
    if (stepRef.current >= REMAP_STEPS.length - 1) setFinished(true);
    else setStep(stepRef.current + 1);
  };
  const restart = () => {
    cancelPending();
    setStep(0);
    setFinished(false);
    setFeedback('');
  };

  // The wizard takes every press for itself until it is finished or closed.
  useEffect(() => {
    if (finished) return undefined;
    setButtonCapture((press) => {
      if (pending.current) return;
      const key = pressKey(press);
      setFeedback(t(`${K}detected`, { label: press.rawLabel || press.buttonCode, key }));
      const { button } = REMAP_STEPS[stepRef.current];
      setProfile((now) => ({ ...now, [key]: button }));
      pending.current = setTimeout(advance, ADVANCE_MS);
    });
    return () => {
      setButtonCapture(null);
      cancelPending();
    };
    // `advance` reads only refs and setters
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [finished, t]);

  useEscapeKey(onClose, { first: true });

  const names = devices.map((device) => device.name).filter(Boolean);
  const choices = names.length > 0 ? names : [GENERIC_GAMEPAD];
  if (!choices.includes(target)) choices.push(target);
  const current = REMAP_STEPS[step];
  const progress = Math.round(((finished ? step + 1 : step) / REMAP_STEPS.length) * 100);
  const store = useSettingsStore.getState;

  return (
    <div className="controllers-modal-backdrop" role="presentation" onClick={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="controllers-modal remap-wizard" role="dialog" aria-modal="true" aria-label={t(`${K}title`)}>
        <header className="controllers-modal-header">
          <div>
            <h2>{t(`${K}title`)}</h2>
            <p className="controllers-hint">{t(`${K}subtitle`)}</p>
          </div>
          <button type="button" className="controllers-modal-close" aria-label={t(`${K}close`)} onClick={onClose}>✕</button>
        </header>
        <div className="remap-wizard-target">
          <label htmlFor="remap-target">{t(`${K}targetDevice`)}</label>
          <select
            id="remap-target"
            value={target}
            onChange={(event) => {
              setTarget(event.target.value);
              restart();
            }}
          >
            {choices.map((name) => (
              <option key={name} value={name}>{name === GENERIC_GAMEPAD ? t(`${K}genericGamepad`) : name}</option>
            ))}
          </select>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              store().deleteCustomGamepadProfile(target);
              setProfile({});
              restart();
            }}
          >
            {t(`${K}reset`)}
          </button>
        </div>
        <div
          className="remap-wizard-progress"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
        >
          <span style={{ width: `${progress}%` }} />
        </div>
        <div className="remap-wizard-body">
          <ControllerPreview devices={devices} layout="xbox" highlight={finished ? null : current.button} />
          <div className="remap-wizard-prompt" aria-live="polite">
            {finished ? (
              <>
                <span className="remap-wizard-done" aria-hidden="true">🎉</span>
                <strong>{t(`${K}doneTitle`)}</strong>
                <p className="controllers-hint">{t(`${K}doneHint`, { target })}</p>
              </>
            ) : (
              <>
                <span className="remap-wizard-step">{t(`${K}step`, { n: step + 1, total: REMAP_STEPS.length })}</span>
                <strong>{current.name}</strong>
                <p className="controllers-hint">{current.instruction}</p>
              </>
            )}
            {feedback && <p className="remap-wizard-feedback" role="status">{feedback}</p>}
          </div>
        </div>
        <footer className="controllers-modal-footer">
          <button
            type="button"
            className="btn-secondary"
            disabled={step === 0 && !finished}
            onClick={() => {
              cancelPending();
              if (finished) setFinished(false);
              else setStep(Math.max(0, step - 1));
            }}
          >
            {t(`${K}prev`)}
          </button>
          <button type="button" className="btn-secondary" disabled={finished} onClick={advance}>{t(`${K}skip`)}</button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              store().saveCustomGamepadProfile(target, profile);
              onClose();
            }}
          >
            {t(`${K}save`)}
          </button>
        </footer>
      </div>
    </div>
  );
}

/** The step-by-step calibration of a pad's buttons, as a modal dialog over the tab. */
export default function GamepadRemapWizard({ open, onClose, devices = [] }) {
  if (!open) return null;
  return <WizardDialog onClose={() => onClose?.()} devices={devices} />;
}
