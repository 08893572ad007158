import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { OVERLAY_GROUPS, bindingOf, keyLabel } from './actions.js';
import './shortcutsOverlay.css';
import { useEscapeKey } from '../kit/useEscapeKey.js';

/** The list of every shortcut with its key, over the whole window. */
export default function ShortcutsOverlay({ isOpen, onClose, shortcuts }) {
  const { t } = useTranslation('settings');
  const panelRef = useRef(null);

  // Escape here is the overlay's own; it must not also run the close action.
  useEscapeKey(onClose, { active: isOpen, first: true });

  if (!isOpen) return null;
  const overlayKey = keyLabel(bindingOf('toggleShortcutsOverlay', shortcuts));
  return createPortal(
    <div
      className="keyboard-shortcuts-modal"
      role="presentation"
      onMouseDown={(event) => { if (!panelRef.current?.contains(event.target)) onClose(); }}
    >
      <div className="shortcuts-panel" ref={panelRef} role="dialog" aria-modal="true" aria-labelledby="shortcuts-title">
        <header className="shortcuts-header">
          <h2 id="shortcuts-title">{t('shortcuts.title')}</h2>
          <span className="shortcuts-badge">{overlayKey}</span>
          <button type="button" className="shortcuts-close" aria-label={t('shortcuts.closeOverlay')} onClick={onClose}>✕</button>
        </header>
        <div className="shortcuts-groups">
          {OVERLAY_GROUPS.map(([group, groupLabel, actions]) => (
            <section key={group} className="shortcuts-group">
              <h3>{t(`shortcuts.groups.${group}`, { defaultValue: groupLabel })}</h3>
              <ul>
                {actions.map(([action, label]) => {
                  const key = keyLabel(bindingOf(action, shortcuts));
                  return (
                    <li key={action}>
                      <span>{t(`shortcuts.actions.${action}`, { defaultValue: label })}</span>
                      {key ? <kbd>{key}</kbd> : <span className="shortcuts-unbound">{t('shortcuts.unbound')}</span>}
                    </li>
                  );
                })}
              </ul>
            </section>
          ))}
        </div>
        <footer className="shortcuts-footer">
          {t('shortcuts.press')} <kbd>{keyLabel('Escape')}</kbd> {t('shortcuts.or')} <kbd>{overlayKey}</kbd>{' '}
          {t('shortcuts.toDismiss')} · {t('shortcuts.configurable')}
        </footer>
      </div>
    </div>,
    document.body,
  );
}
