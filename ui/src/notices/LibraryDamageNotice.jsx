import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useLibraryDamageStore } from '../library/libraryDamage.js';
import './libraryDamageNotice.css';

const WarningIcon = () => (
  <svg className="library-damage-icon" width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor"
    strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
    <path d="M10.3 3.9L1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0zM12 9v4M12 17h.01" />
  </svg>
);

/** The one notice that the library file is damaged, until the user dismisses it. */
export default function LibraryDamageNotice() {
  const { t } = useTranslation('common');
  const damage = useLibraryDamageStore((s) => s.damage);
  const dismissed = useLibraryDamageStore((s) => s.dismissed);
  const dismiss = useLibraryDamageStore((s) => s.dismiss);
  if (!damage || dismissed) return null;
  return createPortal(
    <div className="library-damage-notice" role="alert" aria-labelledby="library-damage-title">
      <WarningIcon />
      <div className="library-damage-body">
        <strong id="library-damage-title" className="library-damage-title">{t('libraryDamagedTitle')}</strong>
        <p className="library-damage-text">{t('libraryDamagedText', { file: damage.file, reason: damage.reason })}</p>
        <div className="library-damage-actions">
          <button type="button" className="btn-secondary library-damage-dismiss" onClick={dismiss}>{t('dismiss')}</button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
