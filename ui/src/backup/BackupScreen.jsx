import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { redactText } from '../text/redact.js';
import { Choice, Toggle } from '../kit/controls.jsx';
import ChoiceDialog from '../kit/ChoiceDialog.jsx';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { formatBytes, healthNeedsAttention } from './health.js';
import { backupScreenOps } from './screenOps.js';
import './backup.css';

const INTERVALS = [1, 6, 12, 24, 48, 168];
const KEEP_COUNTS = [1, 3, 5, 10, 20];
const RESTART_DELAY_MS = 100;

const errorText = (error) => String(error instanceof Error ? error.message : error ?? '');
const shownError = (error) => redactText(mapBackendError(errorText(error)) || errorText(error));
const isCancel = (answer) => answer?.cancelled === true || answer?.error === 'Cancelled';

function Status({ status, testId }) {
  if (!status) return null;
  return (
    <p className={`backup-status is-${status.type}`} role="status" data-testid={testId}>{status.text}</p>
  );
}

function HealthLine({ report }) {
  const { t } = useTranslation('settings');
  const separator = <span className="backup-health-separator" aria-hidden="true">{'  ·  '}</span>;
  return (
    <div className="backup-health" data-testid="backup-health">
      <p className="backup-health-line">
        <span>{t('backup.database')} {formatBytes(report.db_size)}</span>
        {separator}
        <span>{t('backup.wal')} {formatBytes(report.wal_size)}</span>
        {separator}
        <span>
          {t('backup.opens')}{' '}
          <span className={report.opens_ok === true ? 'backup-ok' : 'backup-bad'}>
            {report.opens_ok === true ? t('backup.yes') : t('backup.no')}
          </span>
        </span>
      </p>
      {healthNeedsAttention(report) && <p className="backup-warning">{t('backup.healthWarning')}</p>}
    </div>
  );
}

/**
 * Settings -> Export / Import: the configuration file, the timed backups into
 * a folder, and the health of the library database. `ops` stands in for the
 * backup and shell services in tests.
 */
export default function BackupScreen({ ops = backupScreenOps }) {
  const { t, i18n } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({
    enabled: state.autoBackupEnabled !== false,
    intervalHours: Number(state.autoBackupIntervalHours),
    maxBackups: Number(state.autoBackupMaxBackups),
    directory: typeof state.autoBackupDirectory === 'string' ? state.autoBackupDirectory : '',
    setAutoBackupSettings: state.setAutoBackupSettings,
  })));
  const custom = s.directory.trim() !== '';
  const [status, setStatus] = useState(null);
  const [backupStatus, setBackupStatus] = useState(null);
  const [busy, setBusy] = useState(null);
  const [backingUp, setBackingUp] = useState(false);
  const [checking, setChecking] = useState(false);
  const [folder, setFolder] = useState(null);
  const [count, setCount] = useState(0);
  const [lastBackup, setLastBackup] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [health, setHealth] = useState(null);
  const reads = useRef(0);

  // The folder in use and its count follow the chosen folder; a failing read
  // leaves what was shown.
  async function readFolder() {
    const ticket = ++reads.current;
    try {
      const where = await ops.backupFolder();
      const names = await ops.listBackups(where);
      if (ticket !== reads.current) return;
      setFolder(where);
      setCount(names.length);
    } catch {
      // the previous values stay
    }
    try {
      if (ticket === reads.current) setLastBackup(ops.lastBackupTime());
    } catch {
      // the previous value stays
    }
  }

  useEffect(() => {
    readFolder();
  }, [s.directory]); // eslint-disable-line react-hooks/exhaustive-deps -- read again when the folder changes

  async function exportConfig() {
    setBusy('export');
    setStatus(null);
    try {
      const answer = await ops.exportToFile();
      if (answer?.success) setStatus({ type: 'success', text: t('backup.exportSuccess', { filePath: answer.filePath }) });
      else if (!isCancel(answer)) setStatus({ type: 'error', text: shownError(answer?.error) });
    } catch (error) {
      setStatus({ type: 'error', text: shownError(error) });
    } finally {
      setBusy(null);
    }
  }

  async function importConfig() {
    setDialog(null);
    setBusy('import');
    setStatus(null);
    try {
      const answer = await ops.importFromFile();
      if (answer?.success) setDialog('restart');
      else if (!isCancel(answer)) setStatus({ type: 'error', text: shownError(answer?.error) });
    } catch (error) {
      setStatus({ type: 'error', text: shownError(error) });
    } finally {
      setBusy(null);
    }
  }

  async function backUpNow() {
    setBackingUp(true);
    setBackupStatus(null);
    try {
      const answer = await ops.backupNow();
      if (answer?.success) setBackupStatus({ type: 'success', text: t('backup.backupSaved', { filePath: answer.filePath }) });
      else setBackupStatus({ type: 'error', text: t('backup.backupFailed', { error: errorText(answer?.error) }) });
    } catch (error) {
      setBackupStatus({ type: 'error', text: t('backup.backupFailed', { error: errorText(error) }) });
    } finally {
      setBackingUp(false);
    }
    await readFolder();
  }

  async function chooseFolder() {
    try {
      const chosen = await ops.chooseFolder();
      // The same folder again changes no setting: count it again here.
      if (chosen && chosen.trim() === s.directory.trim()) await readFolder();
    } catch (error) {
      setBackupStatus({ type: 'error', text: shownError(error) });
    }
  }

  async function checkHealth() {
    setChecking(true);
    try {
      setHealth(await ops.checkHealth());
    } catch (error) {
      setStatus({ type: 'error', text: shownError(error) });
    } finally {
      setChecking(false);
    }
  }

  const restartNow = () => {
    setDialog(null);
    setTimeout(() => ops.reload(), RESTART_DELAY_MS);
  };

  const lastText = lastBackup === null ? t('backup.never') : new Date(lastBackup).toLocaleString(i18n.language);
  return (
    <div className="backup-screen">
      <h3>{t('backup.title')}</h3>
      <p className="theme-hint">{t('backup.description')}</p>
      <Status status={status} testId="backup-status" />

      <section className="theme-card">
        <h4>{t('backup.exportTitle')}</h4>
        <p className="theme-hint">{t('backup.exportDescription')}</p>
        <p className="backup-warning">{t('backup.exportWarning')}</p>
        <button type="button" className="btn-primary" data-action="export" disabled={busy !== null} onClick={exportConfig}>
          {busy === 'export' ? t('backup.processing') : t('backup.exportButton')}
        </button>
      </section>

      <section className="theme-card">
        <h4>{t('backup.autoTitle')}</h4>
        <p className="theme-hint">{t('backup.autoDescription')}</p>
        <Toggle id="auto-backup-enabled" label={t('backup.enable')} checked={s.enabled}
          onChange={(enabled) => s.setAutoBackupSettings({ enabled })} />
        {s.enabled && (
          <>
            <Choice id="auto-backup-interval" label={t('backup.interval')} value={String(s.intervalHours)}
              options={INTERVALS.map((hours) => [String(hours), t(`backup.intervals.h${hours}`)])}
              onChange={(value) => s.setAutoBackupSettings({ intervalHours: Number(value) })} />
            <Choice id="auto-backup-keep" label={t('backup.maxBackups')} value={String(s.maxBackups)}
              options={KEEP_COUNTS.map((keep) => [String(keep), t('backup.keep', { count: keep })])}
              onChange={(value) => s.setAutoBackupSettings({ maxBackups: Number(value) })} />
          </>
        )}
        <div className="backup-folder-row">
          <span className="theme-field-label">
            {t('backup.folder')}
            {custom && <span className="backup-custom"> {t('backup.custom')}</span>}
          </span>
          <button type="button" className="btn-secondary" data-action="choose-folder" onClick={chooseFolder}>{t('backup.chooseFolder')}</button>
          {custom && (
            <button type="button" className="btn-secondary" data-action="default-folder" onClick={() => ops.useDefaultFolder()}>
              {t('backup.useDefaultFolder')}
            </button>
          )}
        </div>
        <div className="backup-actions">
          <button type="button" className="btn-primary" data-action="back-up-now" disabled={backingUp} onClick={backUpNow}>
            {backingUp ? t('backup.backingUp') : t('backup.backUpNow')}
          </button>
          {folder && (
            <button type="button" className="btn-secondary" data-action="open-folder" onClick={() => ops.openFolder()}>{t('backup.openFolder')}</button>
          )}
        </div>
        <Status status={backupStatus} testId="backup-now-status" />
        <p className="backup-detail">{t('backup.lastBackup', { time: lastText })}</p>
        {folder && <p className="backup-path" data-testid="backup-folder">{folder}</p>}
        <p className="backup-detail" data-testid="backup-count">{t('backup.count', { count })}</p>
      </section>

      <section className="theme-card">
        <h4>{t('backup.importTitle')}</h4>
        <p className="theme-hint">{t('backup.importDescription')}</p>
        <p className="backup-caution">{t('backup.importCaution')}</p>
        <button type="button" className="btn-secondary" data-action="import" disabled={busy !== null} onClick={() => setDialog('confirm')}>
          {busy === 'import' ? t('backup.processing') : t('backup.importButton')}
        </button>
      </section>

      <section className="theme-card">
        <h4>{t('backup.healthTitle')}</h4>
        <p className="theme-hint">{t('backup.healthDescription')}</p>
        <button type="button" className="btn-secondary" data-action="check-health" disabled={checking} onClick={checkHealth}>
          {checking ? t('backup.checking') : t('backup.checkHealth')}
        </button>
        {health && <HealthLine report={health} />}
      </section>

      {dialog === 'confirm' && createPortal(
        <ChoiceDialog title={t('backup.importTitle')} message={t('backup.importConfirm')}
          choices={[{ label: t('backup.overwrite'), kind: 'danger', onSelect: importConfig }]}
          cancelLabel={t('backup.cancel')} onCancel={() => setDialog(null)} />,
        document.body,
      )}
      {dialog === 'restart' && createPortal(
        <ConfirmDialog title={t('backup.restartTitle')}
          message={<>{t('backup.restartMessage')}<br />{t('backup.restartQuestion')}</>}
          confirmLabel={t('backup.restartNow')} cancelLabel={t('backup.restartLater')}
          onConfirm={restartNow} onCancel={() => setDialog(null)} />,
        document.body,
      )}
    </div>
  );
}
