import { useState } from 'react';
import i18n from '../../i18n/index.js';
import { isQuotaError } from './quotaGuard.js';
import { formatBytes, measureLocalStorage } from '../../platform/storageUsage.js';
import './errorScreen.css';

const LARGEST_SHOWN = 5;
const t = (key, options) => i18n.t(key, options);

function StorageUsage() {
  const { total, entries } = measureLocalStorage();
  const rest = entries.length - LARGEST_SHOWN;
  return (
    <div className="error-screen__usage">
      <p>{t('errorBoundary.storageUsage', { total: formatBytes(total), n: entries.length })}</p>
      <ul>
        {entries.slice(0, LARGEST_SHOWN).map(({ key, bytes }) => (
          <li key={key}><code>{key}</code> {formatBytes(bytes)}</li>
        ))}
      </ul>
      {rest > 0 && <p>{t('errorBoundary.moreKeys', { n: rest })}</p>}
    </div>
  );
}

/** Replaces the whole page after a render error the page could not recover from. */
export default function ErrorScreen({ error }) {
  const [clearing, setClearing] = useState(false);
  const quota = isQuotaError(error);
  const message = error?.message || t('errorBoundary.unknownError');
  const details = error?.stack ? `${message}\n\n${error.stack}` : message;

  const clearStorage = () => {
    if (!window.confirm(`${t('errorBoundary.clearConfirm')}\n\n${t('errorBoundary.continue')}`)) return;
    setClearing(true);
    try {
      localStorage.clear();
    } finally {
      window.location.reload();
    }
  };

  return (
    <div className="error-screen" role="alert">
      <div className="error-screen__brand">Kemra</div>
      <h1 className="error-screen__title">
        {t('errorBoundary.title')}
        {quota && t('errorBoundary.storageFullSuffix')}
      </h1>
      <pre className="error-screen__details">{details}</pre>
      {quota && <StorageUsage />}
      <div className="error-screen__actions">
        <button type="button" onClick={() => window.location.reload()}>{t('errorBoundary.reload')}</button>
        <button type="button" className="error-screen__danger" disabled={clearing} onClick={clearStorage}>
          {clearing ? t('errorBoundary.clearing') : t('errorBoundary.clearStorage')}
        </button>
      </div>
      <p className="error-screen__hint">{t('errorBoundary.hint')}</p>
    </div>
  );
}
