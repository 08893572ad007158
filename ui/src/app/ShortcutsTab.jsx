import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { MOUSE_BUTTON_KEYS, SETTINGS_TAB_GROUPS, bindingOf, keyLabel } from '../player/actions.js';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { suspendKeyboardController } from '../controllers/index.js';
import './shortcutsTab.css';

const MODIFIERS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

/** The settings tab that rebinds the shortcuts; `onChange` receives the whole override object. */
export default function ShortcutsTab({ shortcuts = {}, onChange }) {
  const { t } = useTranslation('settings');
  const [listening, setListening] = useState(null);
  const [confirmReset, setConfirmReset] = useState(false);

  useEffect(() => {
    if (!listening) return undefined;
    const bind = (key) => {
      onChange({ ...shortcuts, [listening]: key });
      setListening(null);
    };
    // While a button listens it takes every key press before any other handler.
    const onKey = (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (MODIFIERS.has(event.key)) return;
      if (event.key === 'Escape' && listening !== 'close') {
        setListening(null);
        return;
      }
      bind(event.key);
    };
    const onMouse = (event) => {
      const key = MOUSE_BUTTON_KEYS[event.button];
      if (!key) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      bind(key);
    };
    // The keyboard controller listens on the same side and was registered first: it would take mapped keys.
    suspendKeyboardController(true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onMouse, true);
    return () => {
      suspendKeyboardController(false);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onMouse, true);
    };
  }, [listening, shortcuts, onChange]);

  return (
    <section className="shortcuts-tab">
      <h2>{t('shortcuts.title')}</h2>
      <p className="shortcuts-tab-description">{t('shortcuts.description')}</p>
      {SETTINGS_TAB_GROUPS.map(([group, actions]) => (
        <div key={group} className="shortcuts-tab-group">
          <h3>{t(`shortcuts.groups.${group}`)}</h3>
          {actions.map((action) => (
            <div key={action} className="shortcuts-tab-row">
              <span>{t(`shortcuts.actions.${action}`)}</span>
              <button
                type="button"
                className={`shortcut-key${listening === action ? ' listening' : ''}`}
                data-action={action}
                onClick={() => setListening(action)}
              >
                {listening === action ? t('shortcuts.listening') : keyLabel(bindingOf(action, shortcuts))}
              </button>
            </div>
          ))}
        </div>
      ))}
      <button type="button" className="btn-secondary shortcuts-reset" onClick={() => setConfirmReset(true)}>
        {t('shortcuts.resetToDefaults')}
      </button>
      {confirmReset && (
        <ConfirmDialog
          title={t('shortcuts.resetTitle')}
          message={t('shortcuts.resetMessage')}
          confirmLabel={t('shortcuts.resetToDefaults')}
          cancelLabel={t('shortcuts.cancel')}
          onConfirm={() => {
            setConfirmReset(false);
            onChange({});
          }}
          onCancel={() => setConfirmReset(false)}
        />
      )}
    </section>
  );
}
