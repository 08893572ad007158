import { lazy, Suspense, useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import changelogText from '../../../CHANGELOG.md?raw';
import './updateDialogs.css';

// The Markdown renderer loads with the first dialog that shows it, not with the page.
const Changelog = lazy(() => import('./Changelog.jsx'));

/** The changelog after an upgrade; Escape or a click outside closes it. */
export default function WhatsNewDialog({ isOpen, onClose, version, changelog = changelogText }) {
  const { t } = useTranslation('updates');
  useEffect(() => {
    if (!isOpen) return undefined;
    const onKey = (event) => { if (event.key === 'Escape') onClose?.(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);
  if (!isOpen) return null;
  return (
    <div className="update-modal-overlay" role="presentation" onMouseDown={() => onClose?.()}>
      <div className="update-modal-panel whats-new-panel" role="dialog" aria-modal="true" aria-label={t('whatsNewTitle')} onMouseDown={(event) => event.stopPropagation()}>
        <div className="update-modal-head">
          <span className="update-mark" role="img" aria-label={t('sparkles')}>✨</span>
          <h2>{t('whatsNewTitle')}</h2>
          {version && <span className="whats-new-version">v{version}</span>}
          <button type="button" className="update-modal-close" aria-label={t('close')} onClick={() => onClose?.()}>✕</button>
        </div>
        <p className="update-hint">{t('whatsNewWelcome')}</p>
        <div className="whats-new-body"><Suspense fallback={null}><Changelog text={changelog} /></Suspense></div>
        <div className="update-actions">
          <button type="button" className="primary" onClick={() => onClose?.()}>{t('getStarted')}</button>
        </div>
      </div>
    </div>
  );
}
