import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { parseBulkStalker } from './bulkStalker.js';

/** Pasted portal list -> detected portals -> Stalker sources. */
export default function BulkStalkerDialog({ onAdd, onClose }) {
  const { t } = useTranslation('settings');
  const [text, setText] = useState('');
  const detected = useMemo(() => parseBulkStalker(text), [text]);
  const [edits, setEdits] = useState({});
  const [removed, setRemoved] = useState(() => new Set());
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);

  const entries = detected
    .map((entry, index) => ({ ...entry, key: `${entry.url}|${index}`, name: edits[`${entry.url}|${index}`] ?? entry.name }))
    .filter((entry) => !removed.has(entry.key));

  const add = async () => {
    setBusy(true);
    const problem = await onAdd(entries);
    setBusy(false);
    if (!problem) return;
    setError(problem.text);
    // What was saved leaves the list.
    setRemoved((current) => new Set([...current, ...problem.savedKeys]));
  };

  return (
    <div className="modal-backdrop source-dialog-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal source-dialog" role="dialog" aria-modal="true" aria-label={t('sources.bulkAdd')} onMouseDown={(event) => event.stopPropagation()}>
        <h3>{t('sources.bulkAdd')}</h3>
        {error && <p className="source-error" role="alert">{error}</p>}
        <textarea rows={8} value={text} placeholder={t('sources.bulkPlaceholder')} aria-label={t('sources.bulkAdd')} onChange={(event) => setText(event.target.value)} />
        {entries.length === 0 ? (
          <p className="theme-hint">{t('sources.bulkNone')}</p>
        ) : (
          <div className="source-bulk-list">
            <p>{t('sources.bulkDetected', { count: entries.length })}</p>
            {entries.map((entry) => (
              <div key={entry.key} className="source-list-entry">
                <input type="text" aria-label={t('sources.name')} value={entry.name} onChange={(event) => setEdits((c) => ({ ...c, [entry.key]: event.target.value }))} />
                <span className="source-list-text">{entry.url} · {entry.mac}</span>
                {entry.backupMacs.length > 0 && <span className="source-chip">{t('sources.bulkBackups', { count: entry.backupMacs.length })}</span>}
                <button type="button" className="btn-secondary source-small-btn" onClick={() => setRemoved((c) => new Set([...c, entry.key]))}>{t('sources.remove')}</button>
              </div>
            ))}
          </div>
        )}
        <div className="source-editor-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('sources.cancel')}</button>
          <button type="button" className="btn-primary" disabled={busy || entries.length === 0} onClick={add}>{t('sources.bulkAddButton', { count: entries.length })}</button>
        </div>
      </div>
    </div>
  );
}
