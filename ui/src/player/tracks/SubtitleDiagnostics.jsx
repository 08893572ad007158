import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { errorMessage } from '../../text/redact.js';
import { clearSubLogs, formatSubLog, useSubtitleLog } from './subtitleLog.js';
import './tracks.css';

const ENGINE_LOG_LINES = 600;
const COPIED_MS = 1500;

const copy = (text) => Promise.resolve().then(() => navigator.clipboard?.writeText(text)).catch(() => {});

/** The in-page subtitle log beside the player engine's own log, to copy for support. */
export default function SubtitleDiagnostics({ open, onClose, bridge }) {
  const { t } = useTranslation('player');
  const entries = useSubtitleLog((s) => s.entries);
  const [engineLog, setEngineLog] = useState({ log: '', path: '' });
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [verbose, setVerbose] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef(null);

  const readEngineLog = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const answer = await bridge.getMpvLog(ENGINE_LOG_LINES);
      setEngineLog({ log: String(answer?.log ?? ''), path: String(answer?.path ?? '') });
    } catch (failure) {
      setError(t('diagnostics.readFailed', { error: errorMessage(failure) }));
    } finally {
      setLoading(false);
    }
  }, [bridge, t]);

  useEffect(() => {
    if (open) readEngineLog();
  }, [open, readEngineLog]);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);
  useEscapeKey(onClose, { active: open, first: true });

  if (!open) return null;

  const appLog = formatSubLog(entries);
  const appTitle = t('diagnostics.appLogTitle', { count: entries.length });
  const copyAll = () => {
    copy(`=== ${appTitle} ===\n${appLog}\n\n=== MPV log (${engineLog.path}) ===\n${engineLog.log}`);
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  const toggleVerbose = async () => {
    const next = !verbose;
    try {
      await bridge.setMpvVerboseLogging(next);
      setVerbose(next);
    } catch (failure) {
      setError(errorMessage(failure));
    }
    await readEngineLog();
  };

  return (
    <div className="modal-backdrop track-backdrop" role="presentation" onMouseDown={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="modal subdiag-dialog" role="dialog" aria-modal="true" aria-label={t('diagnostics.title')}>
        <div className="dialog-head">
          <h3>{t('diagnostics.title')}</h3>
          <button type="button" className="dialog-close" title={t('diagnostics.close')} aria-label={t('diagnostics.close')} onClick={onClose}>✕</button>
        </div>
        <div className="subdiag-buttons">
          <button type="button" className="btn-primary" onClick={copyAll}>{copied ? t('diagnostics.copied') : t('diagnostics.copyAll')}</button>
          <button type="button" className="btn-secondary" onClick={() => copy(appLog)}>{t('diagnostics.copyAppLog')}</button>
          <button type="button" className="btn-secondary" onClick={() => copy(engineLog.log)}>{t('diagnostics.copyMpvLog')}</button>
          <button type="button" className="btn-secondary" aria-pressed={verbose} onClick={toggleVerbose}>{verbose ? t('diagnostics.verboseOn') : t('diagnostics.enableVerbose')}</button>
          <button type="button" className="btn-secondary" disabled={loading} onClick={readEngineLog}>{loading ? t('diagnostics.loading') : t('diagnostics.refresh')}</button>
          <button type="button" className="btn-secondary" onClick={clearSubLogs}>{t('diagnostics.clearAppLog')}</button>
        </div>
        {error && <p className="track-error" role="alert">{error}</p>}
        <h4 className="track-section">{appTitle}</h4>
        <pre className="subdiag-log" data-testid="subdiag-app-log">{appLog || t('diagnostics.appLogEmpty')}</pre>
        <h4 className="track-section">{t('diagnostics.mpvLogTitle')}</h4>
        <pre className="subdiag-log" data-testid="subdiag-mpv-log">{engineLog.log || t('diagnostics.mpvLogEmpty')}</pre>
      </div>
    </div>
  );
}
