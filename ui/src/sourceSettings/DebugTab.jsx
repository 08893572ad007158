import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatBytes, measureLocalStorage } from '../platform/storageUsage.js';
import { useSettingsStore } from '../settings/store.js';
import { Toggle } from '../kit/controls.jsx';

const RETENTION = [1, 3, 5, 7, 0];

/** "Debug Logging": the diagnostic log switch, its retention and where it is, and the local storage report. */
export default function DebugTab() {
  const { t } = useTranslation('settings');
  const [enabled, setEnabled] = useState(() => globalThis.window?.__debugLoggingEnabled === true);
  const retention = useSettingsStore((s) => s.logRetentionDays);
  const setRetention = useSettingsStore((s) => s.setLogRetentionDays);
  const [logPath, setLogPath] = useState(null);
  const [usage, setUsage] = useState(null);

  useEffect(() => {
    let alive = true;
    Promise.resolve(window.debug?.getLogPath?.())
      .then((answer) => { if (alive) setLogPath(answer?.data || null); })
      .catch(() => {});
    return () => { alive = false; };
  }, []);

  const toggle = (on) => {
    setEnabled(on);
    Promise.resolve(window.storage?.updateSettings?.({ debugLoggingEnabled: on })).catch(() => {});
    window.debug?.setDebugLoggingEnabled?.(on);
  };

  return (
    <div className="debug-tab">
      <h3>{t('debug.title')}</h3>
      <p className="theme-hint">{t('debug.description')}</p>
      <div className="theme-card">
        <Toggle id="debug-logging" label={t('debug.enable')} hint={t('debug.enableHint')} checked={enabled} onChange={toggle} />
      </div>
      <div className="theme-card">
        <h4>{t('debug.retentionTitle')}</h4>
        <div className="debug-retention" role="radiogroup" aria-label={t('debug.retentionTitle')}>
          {RETENTION.map((days) => (
            <label key={days} className="debug-radio">
              <input type="radio" name="log-retention" checked={Number(retention ?? 7) === days} onChange={() => setRetention(days)} />
              <span>{t(`debug.retention${days}`)}</span>
            </label>
          ))}
        </div>
        <p className="theme-hint">{t('debug.retentionHint')}</p>
      </div>
      {logPath && (
        <div className="theme-card">
          <h4>{t('debug.locationTitle')}</h4>
          <div className="source-field-row">
            <code className="debug-path">{logPath}</code>
            <button type="button" className="btn-secondary" onClick={() => window.debug?.openLogFolder?.()}>{t('debug.openFolder')}</button>
          </div>
        </div>
      )}
      <div className="theme-card">
        <h4>{t('debug.storageTitle')}</h4>
        <button type="button" className="btn-secondary" onClick={() => setUsage(measureLocalStorage())}>{t('debug.reportStorage')}</button>
        {usage && (
          <div className="debug-usage">
            <p>{t('debug.storageTotal', { size: formatBytes(usage.total), count: usage.entries.length })}</p>
            <ul>
              {usage.entries.map((entry) => <li key={entry.key}><code>{entry.key}</code> {formatBytes(entry.bytes)}</li>)}
            </ul>
          </div>
        )}
      </div>
      <p className="source-warning">{t('debug.disclaimer')}</p>
    </div>
  );
}
