import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getVersion } from '../shell/app.js';
import { openPath } from '../shell/opener.js';
import { relaunch } from '../shell/process.js';
import { createDownloadProgress } from './downloadProgress.js';
import { renderReleaseNotes } from './releaseNotes.jsx';
import { updaterService } from './updater.js';
import './updateDialogs.css';

const TITLES = {
  checking: 'titleChecking', available: 'titleAvailable', downloading: 'titleDownloading',
  installing: 'titleInstalling', uptodate: 'titleUpToDate', error: 'titleError', manual: 'titleManual',
};
const BUSY = new Set(['downloading', 'installing']);

// The folder that holds a file, for the file manager.
const folderOf = (path) => path.slice(0, Math.max(path.lastIndexOf('/'), 1));

/**
 * Checks for a new version, shows its notes, and on "Update Now" downloads,
 * installs and restarts. It installs only what the updater downloaded and
 * verified; it never runs anything itself. Where the program's folder cannot
 * be written, it says where the verified update waits instead of restarting.
 */
export default function UpdateDialog({
  isOpen, onClose, updater = updaterService, readVersion = getVersion, restart = relaunch, openFolder = openPath,
}) {
  const { t } = useTranslation('updates');
  const [status, setStatus] = useState('checking');
  const [update, setUpdate] = useState(null);
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState('');
  const [ownVersion, setOwnVersion] = useState('');
  const [kept, setKept] = useState('');
  const run = useRef(0);

  useEffect(() => {
    let active = true;
    Promise.resolve().then(readVersion).then((version) => { if (active && typeof version === 'string') setOwnVersion(version); }, () => {});
    return () => { active = false; };
  }, [readVersion]);

  const check = useCallback(async () => {
    const mine = ++run.current;
    setStatus('checking');
    setPercent(0);
    setError('');
    setUpdate(null);
    try {
      const found = await updater.check();
      if (mine !== run.current) return;
      setUpdate(found ?? null);
      setStatus(found ? 'available' : 'uptodate');
    } catch {
      if (mine !== run.current) return;
      setError(t('checkFailed'));
      setStatus('error');
    }
  }, [updater, t]);

  useEffect(() => {
    if (isOpen) check();
    else run.current += 1;
  }, [isOpen, check]);

  const install = async () => {
    setStatus('downloading');
    setPercent(0);
    try {
      await update.download(createDownloadProgress(setPercent));
      setStatus('installing');
      const installed = await update.install();
      if (installed?.installed === false) {
        setKept(String(installed.path ?? ''));
        setStatus('manual');
        return;
      }
      await restart();
    } catch {
      setError(t('installFailed'));
      setStatus('error');
    }
  };

  if (!isOpen) return null;
  const busy = BUSY.has(status);
  const close = () => { if (!busy) onClose?.(); };
  const version = update?.currentVersion || ownVersion || t('unknown');

  return (
    <div className="update-modal-overlay" role="presentation" onMouseDown={close}>
      <div className="update-modal-panel" role="dialog" aria-modal="true" aria-label={t(TITLES[status])} onMouseDown={(event) => event.stopPropagation()}>
        <div className="update-modal-head">
          <h2>{t(TITLES[status])}</h2>
          {!busy && <button type="button" className="update-modal-close" aria-label={t('close')} onClick={close}>✕</button>}
        </div>
        {status === 'checking' && (
          <div className="update-modal-body"><span className="update-spinner" aria-hidden="true" /><p>{t('checking')}</p></div>
        )}
        {status === 'available' && (
          <div className="update-modal-body">
            <div className="update-mark" aria-hidden="true">🎉</div>
            <p>{t('available')}</p>
            <dl className="update-versions">
              <dt>{t('current')}</dt><dd>v{update.currentVersion}</dd>
              <dt>{t('new')}</dt><dd>v{update.version}</dd>
            </dl>
            {update.body && (
              <div className="update-notes">
                <h3>{t('whatsNew')}</h3>
                {renderReleaseNotes(update.body)}
              </div>
            )}
            <div className="update-actions">
              <button type="button" onClick={close}>{t('later')}</button>
              <button type="button" className="primary" onClick={install}>{t('updateNow')}</button>
            </div>
          </div>
        )}
        {status === 'downloading' && (
          <div className="update-modal-body">
            <div className="update-progress" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
              <div className="update-progress-fill" style={{ width: `${percent}%` }} />
            </div>
            <p>{t('downloaded', { percent })}</p>
            <p className="update-hint">{t('dontClose')}</p>
          </div>
        )}
        {status === 'installing' && (
          <div className="update-modal-body">
            <span className="update-spinner" aria-hidden="true" />
            <p>{t('installing')}</p>
            <p className="update-hint">{t('willRestart')}</p>
          </div>
        )}
        {status === 'manual' && (
          <div className="update-modal-body">
            <div className="update-mark" aria-hidden="true">✓</div>
            <p>{t('manualCannotReplace')}</p>
            <p className="update-path">{kept}</p>
            <div className="update-actions">
              <button type="button" onClick={() => { Promise.resolve().then(() => openFolder(folderOf(kept))).catch(() => {}); }}>
                {t('openFolder')}
              </button>
              <button type="button" className="primary" onClick={close}>{t('ok')}</button>
            </div>
          </div>
        )}
        {status === 'uptodate' && (
          <div className="update-modal-body">
            <div className="update-mark" aria-hidden="true">✓</div>
            <p>{t('upToDate')}</p>
            <p className="update-hint">{t('currentVersion', { version })}</p>
            <div className="update-actions"><button type="button" className="primary" onClick={close}>{t('ok')}</button></div>
          </div>
        )}
        {status === 'error' && (
          <div className="update-modal-body">
            <div className="update-mark update-mark-error" aria-hidden="true">✕</div>
            <p>{error || t('somethingWrong')}</p>
            <div className="update-actions">
              <button type="button" onClick={close}>{t('cancel')}</button>
              <button type="button" className="primary" onClick={check}>{t('tryAgain')}</button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
