import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import {
  folderCounts, foldersOfType, groupEntries, groupEntry, groupFolder, groupId, isUnder, splitCleanup,
} from './model.js';
import { identifyQuery } from '../scan.js';
import { useLocalServices } from './services.js';
import '../../kit/select.css';

export const IDENTIFY_DEBOUNCE_MS = 300;
const IDENTIFY_RESULTS = 20;

const errorText = (error, fallback) => (error?.message ? String(error.message) : fallback);
const lastPart = (path) => String(path).split(/[\\/]/).filter(Boolean).pop() ?? String(path);

function Modal({ title, hint, onClose, className = '', children, footer }) {
  const { t } = useTranslation('vod');
  useEscapeKey(onClose, { first: true });
  return (
    <div className="modal-backdrop" role="presentation">
      <div className={`modal local-dialog ${className}`} role="dialog" aria-modal="true" aria-label={title}>
        <div className="dialog-head">
          <h3>{title}</h3>
          <button type="button" className="dialog-close" aria-label={t('local.dialog.close')} onClick={onClose}>✕</button>
        </div>
        {hint && <p className="dialog-hint">{hint}</p>}
        <div className="local-dialog__body">{children}</div>
        {footer && <div className="local-dialog__footer">{footer}</div>}
      </div>
    </div>
  );
}

/** An entry whose file is gone: locate it, check again, or remove it. */
export function FileNotFoundDialog({ entry, onClose, onToast }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const [note, setNote] = useState('');
  const locate = async () => {
    try {
      const path = await services.pickFile(t('local.notFound.locateTitle'));
      if (!path) return;
      await services.updateLocalEntryPath(entry.id, path, lastPart(path));
      onToast(t('local.notFound.updated'));
      onClose();
    } catch (error) {
      setNote(errorText(error, t('local.notFound.updateFailed')));
    }
  };
  const check = async () => {
    try {
      if (await services.checkPathExists(entry.path)) {
        services.markEntriesAvailability([], [entry.id]);
        onClose();
      } else {
        setNote(t('local.notFound.stillMissing'));
      }
    } catch {
      setNote(t('local.notFound.checkFailed'));
    }
  };
  const remove = () => {
    services.removeLocalEntry(entry.id);
    onToast(t('local.removed'));
    onClose();
  };
  return (
    <Modal title={t('local.notFound.title')} onClose={onClose} className="local-dialog--narrow"
      footer={(
        <>
          <button type="button" className="btn-danger" onClick={remove}>{t('local.notFound.remove')}</button>
          <button type="button" className="btn-secondary" onClick={check}>{t('local.notFound.check')}</button>
          <button type="button" className="btn-primary" onClick={locate}>{t('local.notFound.locate')}</button>
        </>
      )}>
      <p>{t('local.notFound.message')}</p>
      <p className="dialog-hint">{t('local.notFound.expected')}</p>
      <code className="local-dialog__path">{entry.path}</code>
      {note && <p className="local-dialog__note" role="alert">{note}</p>}
    </Modal>
  );
}

/**
 * Fixing a match: `queue` is a list of entry lists (one title each); picking,
 * skipping or removing one moves to the next, closing drops the rest.
 */
export function IdentifyDialog({ queue, onClose, onToast }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const [at, setAt] = useState(0);
  const list = queue[at] ?? [];
  const first = list[0];
  const [mediaType, setMediaType] = useState('movie');
  const [query, setQuery] = useState('');
  const [results, setResults] = useState(null);
  const [busy, setBusy] = useState(false);
  const key = services.tmdbKey();

  useEffect(() => {
    if (!first) return;
    setMediaType(list.length > 1 || first.type === 'show' ? 'tv' : 'movie');
    setQuery(identifyQuery(first));
    setResults(null);
    // A new title of the queue starts afresh.
  }, [at]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!key || query.trim() === '') return undefined;
    const controller = new AbortController();
    const timer = setTimeout(() => {
      services.identifySearch({ key, query: query.trim(), mediaType, language: services.tmdbLanguage(), signal: controller.signal })
        .then((found) => setResults((found ?? []).slice(0, IDENTIFY_RESULTS)))
        .catch(() => {
          if (!controller.signal.aborted) setResults([]);
        });
    }, IDENTIFY_DEBOUNCE_MS);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [services, key, query, mediaType]);

  const next = () => {
    if (at + 1 >= queue.length) onClose();
    else setAt(at + 1);
  };
  const ids = list.map((entry) => entry.id);
  const pick = async (result) => {
    setBusy(true);
    try {
      const applied = await services.identifyApply(list, result, mediaType, key);
      onToast(list.length > 1 ? t('local.identify.matchedMany', { count: list.length, title: applied?.title ?? result.title }) : t('local.identify.matched'));
      next();
    } catch (error) {
      onToast(errorText(error, t('local.identify.failed')));
    } finally {
      setBusy(false);
    }
  };
  const skip = () => {
    services.updateLocalEntries(ids, { needsReview: false, reviewSkipped: true });
    onToast(t('local.identify.skipped'));
    next();
  };
  const remove = () => {
    services.removeLocalEntries(ids);
    onToast(t('local.selection.removed'));
    next();
  };
  if (!first) return null;
  let body;
  if (!key) body = <p className="local-dialog__note">{t('local.identify.needsKey')}</p>;
  else if (results !== null && results.length === 0) body = <p className="local-dialog__note">{t('local.identify.noResults')}</p>;
  else {
    body = (
      <ul className="local-results">
        {(results ?? []).map((result) => (
          <li key={result.id}>
            <button type="button" className="local-result" disabled={busy} onClick={() => pick(result)}>
              {result.thumb || result.poster ? <img src={result.thumb || result.poster} alt="" /> : <span className="local-result__blank" aria-hidden="true" />}
              <span className="local-result__text">
                <strong>{result.title}</strong>
                {result.year ? ` (${result.year})` : ''}
                {result.rating ? <span className="local-result__rating">{Number(result.rating).toFixed(1)}</span> : null}
                <span className="local-result__overview">{result.overview}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <Modal title={t('local.identify.title')} hint={first.filename} onClose={onClose}
      footer={(
        <>
          {queue.length > 1 && <span className="dialog-hint">{t('local.identify.queue', { at: at + 1, count: queue.length })}</span>}
          <button type="button" className="btn-danger" onClick={remove}>{t('local.identify.remove')}</button>
          <button type="button" className="btn-secondary" onClick={skip}>{t('local.identify.skip')}</button>
        </>
      )}>
      <div className="local-dialog__row">
        <input className="dialog-field local-dialog__grow" value={query} aria-label={t('local.identify.query')}
          onChange={(event) => setQuery(event.target.value)} />
        <select className="kit-select" value={mediaType} aria-label={t('local.identify.type')} onChange={(event) => setMediaType(event.target.value)}>
          <option value="movie">{t('local.identify.movie')}</option>
          <option value="tv">{t('local.identify.tv')}</option>
        </select>
      </div>
      {body}
    </Modal>
  );
}

/** The added folders with their counts, state and actions. `type` is the screen's filter type. */
export function ManageFoldersDialog({ folders, entries, type, onClose }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const listed = foldersOfType(folders, type);
  const [missing, setMissing] = useState(() => new Set());
  const [armed, setArmed] = useState(null);
  const [note, setNote] = useState('');
  const folderKey = listed.map((folder) => folder.path).join('\n');
  useEffect(() => {
    let stopped = false;
    Promise.all(listed.map((folder) => Promise.resolve()
      .then(() => services.checkPathExists(folder.path)).then((found) => found !== false, () => false)))
      .then((found) => {
        if (!stopped) setMissing(new Set(listed.filter((_, i) => !found[i]).map((folder) => folder.path)));
      });
    return () => {
      stopped = true;
    };
    // Checked again when the folder list changes.
  }, [services, folderKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const relocate = async (folder) => {
    try {
      const path = await services.pickFolder(t('local.folders.relocateTitle'));
      if (!path) return;
      await services.relocateScannedFolder(folder.path, path);
    } catch (error) {
      setNote(errorText(error, t('local.folders.failed')));
    }
  };
  const act = (work) => Promise.resolve().then(work).catch((error) => setNote(errorText(error, t('local.folders.failed'))));
  const titleKey = { movie: 'local.folders.titleMovies', show: 'local.folders.titleSeries' }[type] ?? 'local.folders.title';
  const emptyKey = { movie: 'local.folders.emptyMovies', show: 'local.folders.emptySeries' }[type] ?? 'local.folders.empty';
  return (
    <Modal title={t(titleKey)} onClose={onClose}
      footer={(
        <>
          <button type="button" className="btn-secondary" onClick={() => act(() => services.addFolderWithDialog('movie'))}>{t('local.toolbar.addMovies')}</button>
          <button type="button" className="btn-secondary" onClick={() => act(() => services.addFolderWithDialog('show'))}>{t('local.toolbar.addSeries')}</button>
        </>
      )}>
      {listed.length === 0 && <p className="local-dialog__note">{t(emptyKey)}</p>}
      <ul className="local-folders">
        {listed.map((folder) => {
          const counts = folderCounts(entries, folder.path);
          const gone = missing.has(folder.path);
          return (
            <li key={folder.path} className="dialog-card local-folder" data-testid="local-folder">
              <div className="local-folder__text">
                <strong>{folder.path}</strong>
                <span className="dialog-hint">
                  {t(`local.folders.type.${folder.type}`)} · {t('local.folders.counts', counts)}
                </span>
                {gone && <span className="local-folder__missing">{t('local.folders.missing')}</span>}
              </div>
              <div className="local-folder__actions">
                {gone && <button type="button" className="btn-secondary" onClick={() => relocate(folder)}>{t('local.folders.relocate')}</button>}
                <button type="button" className="btn-secondary" onClick={() => act(() => services.rescanFolder(folder.path))}>{t('local.folders.rescan')}</button>
                <button type="button" className="btn-secondary" onClick={() => act(() => services.openFileLocation(folder.path))}>{t('local.folders.open')}</button>
                <button type="button" className="btn-danger"
                  onMouseLeave={() => setArmed(null)}
                  onClick={() => {
                    if (armed !== folder.path) {
                      setArmed(folder.path);
                      return;
                    }
                    setArmed(null);
                    act(() => services.removeScannedFolder(folder.path));
                  }}>
                  {t(armed === folder.path ? 'local.folders.removeConfirm' : 'local.folders.remove')}
                </button>
              </div>
            </li>
          );
        })}
      </ul>
      {note && <p className="local-dialog__note" role="alert">{note}</p>}
    </Modal>
  );
}

/** Removes unavailable entries, holding back those of folders that are offline unless asked. */
export function CleanUpDialog({ entries, folders, type, onClose, onToast }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const [missingFolders, setMissingFolders] = useState(null);
  useEffect(() => {
    let stopped = false;
    Promise.all(folders.map((folder) => Promise.resolve()
      .then(() => services.checkPathExists(folder.path)).then((found) => found !== false, () => true)))
      .then((found) => {
        if (!stopped) setMissingFolders(folders.filter((_, i) => !found[i]).map((folder) => folder.path));
      });
    return () => {
      stopped = true;
    };
  }, [services, folders]);
  const scopeLabel = type === 'all' ? t('local.cleanup.scopeAll') : null;
  const body = () => {
    if (missingFolders === null) return <p className="local-dialog__note">{t('local.cleanup.checking')}</p>;
    const { offline, missing } = splitCleanup(entries, missingFolders, type);
    const total = offline.length + missing.length;
    if (total === 0) return <p className="local-dialog__note">{t('local.cleanup.none')}</p>;
    const remove = (list) => {
      services.removeLocalEntries(list.map((entry) => entry.id));
      onToast(t('local.cleanup.done', { count: list.length }));
      onClose();
    };
    const scope = scopeLabel ?? t(type === 'show' ? 'local.cleanup.scopeSeries' : 'local.cleanup.scopeMovies', { count: total });
    if (offline.length === 0) {
      return (
        <>
          <p className="dialog-hint">{scope}</p>
          <button type="button" className="btn-danger" onClick={() => remove(missing)}>{t('local.cleanup.remove', { count: missing.length })}</button>
        </>
      );
    }
    const offlineFolders = missingFolders.filter((folder) => offline.some((entry) => isUnder(entry.path, folder)));
    return (
      <>
        <p className="dialog-hint">{scope}</p>
        <div className="local-dialog__warning" role="alert">
          <strong>{t('local.cleanup.offlineTitle')}</strong>
          <p>{t('local.cleanup.offlineMessage', { count: offline.length, folders: offlineFolders.map(lastPart).join(', ') })}</p>
        </div>
        <div className="local-dialog__row">
          <button type="button" className="btn-secondary" disabled={missing.length === 0} onClick={() => remove(missing)}>
            {t('local.cleanup.onlyMissing', { count: missing.length })}
          </button>
          <button type="button" className="btn-danger" onClick={() => remove([...missing, ...offline])}>{t('local.cleanup.all', { count: total })}</button>
        </div>
      </>
    );
  };
  return <Modal title={t('local.cleanup.title')} hint={t('local.cleanup.hint')} onClose={onClose}>{body()}</Modal>;
}

/** One row per unmatched title: match, skip or remove them, one by one or together. */
export function ReviewListDialog({ groups, onClose, onToast, onMatch }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const [handled, setHandled] = useState(() => new Set());
  const rows = useMemo(() => groups.filter((group) => !handled.has(groupId(group))), [groups, handled]);
  const [selected, setSelected] = useState(() => new Set(groups.map(groupId)));
  const [text, setText] = useState('');
  const needle = text.trim().toLowerCase();
  const filtered = rows.filter((group) => {
    if (!needle) return true;
    const head = groupEntry(group);
    return `${head.title ?? ''} ${head.filename ?? ''} ${groupFolder(group)}`.toLowerCase().includes(needle);
  });
  useEffect(() => {
    if (rows.length === 0) onClose();
  }, [rows.length, onClose]);
  const done = (list) => setHandled((old) => new Set([...old, ...list.map(groupId)]));
  const skip = (list) => {
    services.updateLocalEntries(list.flatMap(groupEntries).map((entry) => entry.id), { needsReview: false, reviewSkipped: true });
    done(list);
  };
  const remove = (list) => {
    services.removeLocalEntries(list.flatMap(groupEntries).map((entry) => entry.id));
    onToast(t('local.selection.removed'));
    done(list);
  };
  const chosen = rows.filter((group) => selected.has(groupId(group)));
  const toggle = (id) => setSelected((old) => {
    const next = new Set(old);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  });
  return (
    <Modal title={t('local.reviewList.title')} hint={t('local.reviewList.hint')} onClose={onClose} className="local-dialog--wide"
      footer={(
        <>
          <button type="button" className="btn-danger" disabled={chosen.length === 0} onClick={() => remove(chosen)}>{t('local.reviewList.removeSelected')}</button>
          <button type="button" className="btn-secondary" disabled={chosen.length === 0} onClick={() => skip(chosen)}>{t('local.reviewList.skipSelected')}</button>
          <button type="button" className="btn-secondary" onClick={onClose}>{t('local.reviewList.cancel')}</button>
          <button type="button" className="btn-primary" disabled={chosen.length === 0} onClick={() => {
            onMatch(chosen);
          }}>{t('local.reviewList.matchSelected')}</button>
        </>
      )}>
      <div className="local-dialog__row">
        <input className="dialog-field local-dialog__grow" value={text} placeholder={t('local.reviewList.filter')}
          aria-label={t('local.reviewList.filter')} onChange={(event) => setText(event.target.value)} />
        <button type="button" className="btn-secondary" onClick={() => setSelected(new Set([...selected, ...filtered.map(groupId)]))}>{t('local.reviewList.selectFiltered')}</button>
        <button type="button" className="btn-secondary" onClick={() => setSelected(new Set(rows.map(groupId)))}>{t('local.reviewList.selectAll')}</button>
        <button type="button" className="btn-secondary" onClick={() => setSelected(new Set())}>{t('local.reviewList.selectNone')}</button>
      </div>
      <ul className="local-review-rows">
        {filtered.map((group) => {
          const head = groupEntry(group);
          const id = groupId(group);
          return (
            <li key={id} className="local-review-row" data-testid="local-review-row">
              <input type="checkbox" checked={selected.has(id)} onChange={() => toggle(id)} aria-label={head.title || head.filename} />
              <span className="local-review-row__text">
                <strong>{head.title || head.filename}</strong>
                <span className="dialog-hint">
                  {group.kind === 'movie' ? t('local.reviewList.movie') : t('local.card.episodes', { count: group.episodes.length })}
                  {' · '}{groupFolder(group)}
                </span>
              </span>
              <button type="button" className="btn-secondary" title={t('local.reviewList.skipHint')} onClick={() => skip([group])}>{t('local.reviewList.skip')}</button>
              <button type="button" className="btn-danger" title={t('local.reviewList.removeHint')} aria-label={t('local.reviewList.removeHint')} onClick={() => remove([group])}>✕</button>
            </li>
          );
        })}
      </ul>
    </Modal>
  );
}

/** How a folder with NFO files is imported: from them and the artwork beside the files, or from TMDB. Cancel answers null. */
export function NfoChoiceDialog({ count, onAnswer }) {
  const { t } = useTranslation('vod');
  return (
    <Modal title={t('local.nfo.title')} onClose={() => onAnswer(null)} className="local-dialog--narrow"
      footer={(
        <>
          <button type="button" className="btn-secondary" onClick={() => onAnswer('tmdb')}>{t('local.nfo.tmdb')}</button>
          <button type="button" className="btn-primary" onClick={() => onAnswer('nfo')}>{t('local.nfo.nfo')}</button>
        </>
      )}>
      <p>{t('local.nfo.message', { count })}</p>
    </Modal>
  );
}
