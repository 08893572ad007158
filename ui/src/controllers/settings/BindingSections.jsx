// The three binding sections of the Controllers tab: what each button does,
// the two-button chords, and keyboard keys bound as buttons.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS } from '../tables.js';
import { suspendKeyboardController } from '../pipeline.js';
import { keyIdOf, keyLabel } from '../keyboard.js';
import {
  CHORD_BUTTONS, CHORD_MODIFIERS, CONTROLLER_ACTIONS, MAPPABLE_BUTTONS, chordKey, shownAction,
} from './tables.js';
import { Section, Switch } from './parts.jsx';

function ActionList({ label, value, onChange }) {
  const { t } = useTranslation('settings');
  return (
    <select className="controllers-action-list" aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
      {CONTROLLER_ACTIONS.map((action) => (
        <option key={action} value={action}>{t(`controllers.mapping.actions.${action}`)}</option>
      ))}
    </select>
  );
}

function ResetButton({ label, onClick }) {
  return <button type="button" className="btn-secondary controllers-reset" onClick={onClick}>{label}</button>;
}

export function MappingSection() {
  const { t } = useTranslation('settings');
  const mappings = useSettingsStore((state) => state.controllerMappings);
  const store = useSettingsStore.getState;
  return (
    <Section
      title={t('controllers.mapping.title')}
      description={t('controllers.mapping.description')}
      action={<ResetButton label={t('controllers.mapping.reset')} onClick={() => store().resetControllerMappings()} />}
    >
      <div className="controllers-grid">
        {MAPPABLE_BUTTONS.map(({ button, group }) => {
          const label = t(`controllers.mapping.buttons.${button}`);
          return (
            <div key={button} className="controllers-binding" role="group" aria-label={label}>
              <span className="controllers-binding-group">{t(`controllers.mapping.groups.${group}`)}</span>
              <span className="controllers-binding-name">{label}</span>
              <ActionList
                label={label}
                value={shownAction(mappings?.[button], DEFAULT_CONTROLLER_MAPPINGS[button])}
                onChange={(action) => store().setControllerMappings({ ...store().controllerMappings, [button]: action })}
              />
            </div>
          );
        })}
      </div>
    </Section>
  );
}

export function ChordSection() {
  const { t } = useTranslation('settings');
  const chords = useSettingsStore((state) => state.controllerChords);
  const store = useSettingsStore.getState;
  const [modifier, setModifier] = useState(CHORD_MODIFIERS[0]);
  const modifierLabel = t(`controllers.chords.modifiers.${modifier}`);
  return (
    <Section
      title={t('controllers.chords.title')}
      description={t('controllers.chords.description')}
      action={<ResetButton label={t('controllers.chords.reset')} onClick={() => store().resetControllerChords()} />}
    >
      <div className="controllers-tabs" role="tablist" aria-label={t('controllers.chords.title')}>
        {CHORD_MODIFIERS.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={name === modifier}
            className={`controllers-pill${name === modifier ? ' is-active' : ''}`}
            onClick={() => setModifier(name)}
          >
            {t(`controllers.chords.modifiers.${name}`)}
          </button>
        ))}
      </div>
      <div className="controllers-grid" role="tabpanel" aria-label={modifierLabel}>
        {CHORD_BUTTONS.map((button) => {
          const key = chordKey(modifier, button);
          const label = `${modifierLabel} + ${t(`controllers.mapping.buttons.${button}`)}`;
          return (
            <div key={key} className="controllers-binding" role="group" aria-label={label}>
              <span className="controllers-binding-group">{modifierLabel}</span>
              <span className="controllers-binding-name">{`+ ${t(`controllers.mapping.buttons.${button}`)}`}</span>
              <ActionList
                label={label}
                value={shownAction(chords?.[key], DEFAULT_CONTROLLER_CHORDS[key])}
                onChange={(action) => store().setControllerChords({ ...store().controllerChords, [key]: action })}
              />
            </div>
          );
        })}
      </div>
    </Section>
  );
}

/**
 * While `button` is set, the next key press binds to it (Escape only cancels)
 * and keyboard-as-controller stays out of the way. Ending the capture in any
 * way, the screen closing included, lets the keyboard act again.
 */
function useKeyCapture(button, onDone) {
  useEffect(() => {
    if (!button) return undefined;
    suspendKeyboardController(true);
    const onKey = (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const id = keyIdOf(event);
      if (id && id !== 'Escape') {
        const store = useSettingsStore.getState();
        store.setKeyboardControllerMappings({ ...store.keyboardControllerMappings, [id]: button });
      }
      onDone();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      suspendKeyboardController(false);
    };
  }, [button, onDone]);
}

const keysOf = (mappings, button) => Object.keys(mappings ?? {}).filter((key) => mappings[key] === button);

export function KeyboardSection() {
  const { t } = useTranslation('settings');
  const enabled = useSettingsStore((state) => state.keyboardControllerEnabled);
  const mappings = useSettingsStore((state) => state.keyboardControllerMappings);
  const store = useSettingsStore.getState;
  const [capturing, setCapturing] = useState(null);
  const [stopCapture] = useState(() => () => setCapturing(null));
  useKeyCapture(capturing, stopCapture);

  const unbind = (button) => {
    const next = { ...store().keyboardControllerMappings };
    for (const key of keysOf(next, button)) delete next[key];
    store().setKeyboardControllerMappings(next);
  };

  return (
    <Section
      title={t('controllers.keyboard.title')}
      description={t('controllers.keyboard.description')}
      action={<ResetButton label={t('controllers.keyboard.reset')} onClick={() => store().resetKeyboardControllerMappings()} />}
    >
      <Switch
        label={t('controllers.keyboard.enableLabel')}
        hint={t('controllers.keyboard.enableHint')}
        checked={enabled}
        onChange={(value) => store().setKeyboardControllerEnabled(value)}
      />
      <div className="controllers-grid">
        {MAPPABLE_BUTTONS.map(({ button, group }) => {
          const label = t(`controllers.mapping.buttons.${button}`);
          const keys = keysOf(mappings, button);
          const isCapturing = capturing === button;
          let shown = t('controllers.keyboard.unmapped');
          if (isCapturing) shown = t('controllers.keyboard.pressKey');
          else if (keys.length > 0) shown = keyLabel(keys[0]);
          return (
            <div key={button} className="controllers-binding" role="group" aria-label={label}>
              <span className="controllers-binding-group">{t(`controllers.mapping.groups.${group}`)}</span>
              <span className="controllers-binding-name">{label}</span>
              <div className="controllers-key-row">
                <button
                  type="button"
                  className={`controllers-key${isCapturing ? ' is-capturing' : ''}${keys.length === 0 ? ' is-empty' : ''}`}
                  aria-pressed={isCapturing}
                  onClick={() => setCapturing(isCapturing ? null : button)}
                >
                  {shown}
                </button>
                <button
                  type="button"
                  className="controllers-key-clear"
                  aria-label={t('controllers.keyboard.unmap')}
                  title={t('controllers.keyboard.unmap')}
                  disabled={keys.length === 0}
                  onClick={() => unbind(button)}
                >
                  ✕
                </button>
              </div>
            </div>
          );
        })}
      </div>
    </Section>
  );
}
