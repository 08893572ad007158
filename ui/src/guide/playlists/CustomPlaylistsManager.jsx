import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { logToShell } from '../../platform/debug.js';
import { errorMessage } from '../../text/redact.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import MessageDialog from '../../kit/MessageDialog.jsx';
import { LineIcon } from '../../kit/icons.jsx';
import { readSources, useDataVersion } from '../../epg/index.js';
import { syncSource } from '../../sync/index.js';
import {
  OVERVIEW_TABLES, buildEntries, dropSide, loadPlaylistsOverview, moveEntry, orderEntries,
} from './entries.js';
import '../../kit/dialog.css';
import './playlists.css';

const ICONS = {
  source: 'M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01',
  playlist: 'M4 6h11M4 12h11M4 18h7M17 14v6M17 14l4-1.5',
  trash: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6',
};

export const defaultServices = {
  query: (sql, values) => db.query(sql, values),
  readSources,
  syncSource: (source) => syncSource(source),
};

// An inline field takes the focus a moment after it appears, once the row or
// toolbar it replaces has settled.
const FIELD_FOCUS_DELAY_MS = 50;

function useDelayedFocus(ref, active, selectText = false) {
  useEffect(() => {
    if (!active) return undefined;
    const timer = setTimeout(() => {
      ref.current?.focus();
      if (selectText) ref.current?.select();
    }, FIELD_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ref, active, selectText]);
}

const warn = (what) => (error) => logToShell(`[PlaylistsManager] ${what} failed:`, errorMessage(error));

/** The name field a playlist row turns into: Enter or leaving it saves, Escape cancels; either way it ends once. */
function RenameField({ entry, onDone }) {
  const { t } = useTranslation('playlist');
  const [name, setName] = useState(entry.name);
  const field = useRef(null);
  const ended = useRef(false);
  useDelayedFocus(field, true, true);
  const end = (save) => {
    if (ended.current) return;
    ended.current = true;
    onDone(save ? name.trim() : '');
  };
  return (
    <>
      <span className="playlists-manager-names">
        <input
          ref={field}
          className="dialog-field playlists-manager-field"
          type="text"
          value={name}
          aria-label={t('manager.rename')}
          onChange={(event) => setName(event.target.value)}
          onBlur={() => end(true)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') end(true);
            if (event.key === 'Escape') end(false);
          }}
        />
      </span>
      <span className="playlists-manager-actions">
        <button type="button" className="playlists-manager-action" onClick={() => end(true)}>✓</button>
      </span>
    </>
  );
}

function EntryRow({ entry, marker, reverting, onEditContents, onExport, onRename, onDelete, onRevert }) {
  const { t } = useTranslation('playlist');
  const [renaming, setRenaming] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const isSource = entry.kind === 'source';
  const added = entry.links > 0 || entry.channels > 0;
  const counts = isSource
    ? `+${t('manager.linkCount', { count: entry.links })} · +${t('manager.channelCount', { count: entry.channels })}`
    : `${t('manager.linkCount', { count: entry.links })} · ${t('manager.channelCount', { count: entry.channels })}`;
  const classes = ['dialog-card', 'playlists-manager-row', `is-${entry.kind}`];
  if (marker) classes.push(`drop-${marker}`);
  const content = onEditContents ? () => onEditContents(entry) : undefined;
  const renamed = (name) => {
    setRenaming(false);
    if (name && name !== entry.name) onRename(entry, name);
  };
  return (
    // A row being renamed holds still, so selecting its text never drags it.
    <SortableRow id={entry.id} disabled={renaming} className={classes.join(' ')} data-entry-id={entry.id}>
      <span className="dialog-grip" aria-hidden="true">⋮⋮</span>
      <span className="playlists-manager-owner" aria-hidden="true"><LineIcon d={ICONS[entry.kind]} size={18} /></span>
      {renaming ? <RenameField entry={entry} onDone={renamed} /> : (
        <>
          <span className="playlists-manager-names">
            {content && !isSource
              ? <button type="button" className="playlists-manager-name is-link" onClick={content}>{entry.name}</button>
              : <span className="playlists-manager-name">{entry.name}</span>}
            <span className={`playlists-manager-badge${isSource && !added ? ' is-plain' : ''}`}>
              {isSource && !added ? t('manager.mediaSource') : counts}
            </span>
          </span>
          <span className="playlists-manager-actions">
            {content && (
              <button type="button" className="playlists-manager-action" title={t('manager.contentTip')} onClick={content}>
                {t('manager.content')}
              </button>
            )}
            {isSource && (
              <button type="button" className="playlists-manager-action" title={t('manager.revertTip')}
                disabled={reverting !== null} onClick={() => onRevert(entry)}>
                {reverting === entry.id ? t('manager.reverting') : t('manager.revert')}
              </button>
            )}
            {!isSource && (
              <button type="button" className="playlists-manager-action" onClick={() => setRenaming(true)}>
                {t('manager.rename')}
              </button>
            )}
            {onExport && entry.type !== 'stalker' && (
              <button type="button" className="playlists-manager-action" title={t('manager.exportTip')} onClick={() => onExport(entry)}>
                {t('manager.export')}
              </button>
            )}
            {!isSource && !confirmingDelete && (
              <button type="button" className="playlists-manager-action is-danger" title={t('manager.delete')}
                aria-label={t('manager.delete')} onClick={() => setConfirmingDelete(true)}>
                <LineIcon d={ICONS.trash} size={15} />
              </button>
            )}
            {!isSource && confirmingDelete && (
              <>
                <button type="button" className="playlists-manager-action is-danger" title={t('manager.confirmDelete')}
                  aria-label={t('manager.confirmDelete')}
                  onClick={() => { setConfirmingDelete(false); onDelete(entry); }}>
                  ✓
                </button>
                <button type="button" className="playlists-manager-action" title={t('manager.cancel')}
                  aria-label={t('manager.cancel')} onClick={() => setConfirmingDelete(false)}>
                  ✕
                </button>
              </>
            )}
          </span>
        </>
      )}
    </SortableRow>
  );
}

/** The toolbar's create control: a button that turns into a name field with Create and Cancel. */
function CreateControl({ onCreate }) {
  const { t } = useTranslation('playlist');
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const field = useRef(null);
  useDelayedFocus(field, open);
  const close = () => {
    setOpen(false);
    setName('');
  };
  const create = () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    close();
    onCreate(trimmed);
  };
  if (!open) {
    return (
      <button type="button" className="btn-primary playlists-manager-create" onClick={() => setOpen(true)}>
        <span aria-hidden="true">+</span> {t('manager.create')}
      </button>
    );
  }
  return (
    <>
      <input
        ref={field}
        className="dialog-field playlists-manager-field"
        type="text"
        value={name}
        placeholder={t('manager.namePlaceholder')}
        aria-label={t('manager.namePlaceholder')}
        onChange={(event) => setName(event.target.value)}
        onBlur={() => { if (!name.trim()) close(); }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') create();
          if (event.key === 'Escape') close();
        }}
      />
      <button type="button" className="btn-primary playlists-manager-create" onClick={create}>{t('manager.createConfirm')}</button>
      <button type="button" className="btn-secondary playlists-manager-create" onClick={close}>{t('manager.cancel')}</button>
    </>
  );
}

/**
 * The user's enabled sources and custom playlists in the sidebar's order:
 * creating, renaming and deleting playlists in place, dragging to set the
 * sidebar order, and taking a source's own additions back (asked first). `onEditContents(entry)`
 * and `onExport(entry)` add their buttons when given; a Stalker source is
 * never exported.
 */
export default function CustomPlaylistsManager({
  onClose, onEditContents, onExport, access = libraryAccess, services = defaultServices,
}) {
  const { t } = useTranslation('playlist');
  const { version } = useDataVersion();
  const sources = useLiveQuery(() => services.readSources(), ['playlistsManagerSources', version], null, 0, 'sourcesMeta');
  const overview = useLiveQuery(() => loadPlaylistsOverview(services.query), ['playlistsManagerOverview'], null, 0,
    OVERVIEW_TABLES);
  // The order of the last drop, shown until the stored order is read again.
  const [dropped, setDropped] = useState(null);
  const storedKey = JSON.stringify(overview?.storedOrder ?? null);
  useEffect(() => setDropped(null), [storedKey]);

  const entries = useMemo(() => {
    if (!overview) return null;
    return orderEntries(buildEntries({ ...overview, sources }), dropped ?? overview.storedOrder);
  }, [overview, sources, dropped]);
  const ids = useMemo(() => (entries ?? []).map((entry) => entry.id), [entries]);

  const sensors = useRowSensors();
  const [drag, setDrag] = useState({ active: null, over: null });
  const [dialog, setDialog] = useState(null);
  const [reverting, setReverting] = useState(null);

  const drop = ({ active, over }) => {
    setDrag({ active: null, over: null });
    if (!over) return;
    const next = moveEntry(ids, active.id, over.id);
    if (next === ids) return;
    setDropped(next);
    access.saveSidebarOwnerOrder(next).catch(warn('Saving the order'));
  };

  const create = (name) => {
    access.createPlaylist(name)
      .then((playlistId) => onEditContents?.({ id: `playlist:${playlistId}`, kind: 'playlist', ownerId: playlistId, name }))
      .catch(warn('Creating a playlist'));
  };

  const rename = (entry, name) => {
    Promise.resolve(access.renamePlaylist(entry.ownerId, name)).catch(warn('Renaming a playlist'));
  };

  const remove = (entry) => {
    access.deletePlaylist(entry.ownerId).catch(warn('Deleting a playlist'));
  };

  const revert = async (entry) => {
    setDialog(null);
    setReverting(entry.id);
    try {
      await access.revertRealSourceToDefault(entry.ownerId);
      const stored = (await services.readSources())?.find((source) => String(source?.id) === entry.ownerId);
      if (stored) await services.syncSource(stored);
      setDialog({ kind: 'message', tone: 'success', text: t('manager.revertDone', { name: entry.name }) });
    } catch (error) {
      setDialog({ kind: 'message', tone: 'error', text: t('manager.revertFailed', { error: mapBackendError(errorMessage(error)) }) });
    } finally {
      setReverting(null);
    }
  };

  let body;
  if (entries === null) body = <p className="playlists-manager-empty">{t('manager.loading')}</p>;
  else if (entries.length === 0) body = <p className="playlists-manager-empty">{t('manager.empty')}</p>;
  else {
    body = (
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        onDragStart={({ active }) => setDrag({ active: active.id, over: null })}
        onDragOver={({ active, over }) => setDrag({ active: active.id, over: over?.id ?? null })}
        onDragCancel={() => setDrag({ active: null, over: null })}
        onDragEnd={drop}
      >
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          <ul className="playlists-manager-rows">
            {entries.map((entry) => (
              <EntryRow
                key={entry.id}
                entry={entry}
                marker={drag.over === entry.id ? dropSide(ids, drag.active, entry.id) : null}
                reverting={reverting}
                onEditContents={onEditContents}
                onExport={onExport}
                onRename={rename}
                onDelete={remove}
                onRevert={(row) => setDialog({ kind: 'revert', entry: row })}
              />
            ))}
          </ul>
        </SortableContext>
      </DndContext>
    );
  }

  const closeDialog = () => setDialog(null);
  let overlay = null;
  if (dialog?.kind === 'revert') {
    overlay = (
      <ConfirmDialog title={t('manager.revertTitle')} message={t('manager.revertQuestion', { name: dialog.entry.name })}
        confirmLabel={t('manager.revert')} cancelLabel={t('manager.cancel')}
        onConfirm={() => revert(dialog.entry)} onCancel={closeDialog} />
    );
  } else if (dialog?.kind === 'message') {
    overlay = (
      <MessageDialog title={t('manager.revertTitle')} message={dialog.text} tone={dialog.tone} buttonLabel={t('manager.ok')}
        onClose={closeDialog} />
    );
  }

  return createPortal(
    <>
      <div className="modal-backdrop playlists-manager-backdrop" role="presentation" onMouseDown={onClose}>
        <div className="modal playlists-manager" role="dialog" aria-modal="true" aria-labelledby="playlists-manager-title"
          onMouseDown={(event) => event.stopPropagation()}>
          <header className="dialog-head playlists-manager-head">
            <h3 id="playlists-manager-title">
              <LineIcon d={ICONS.playlist} size={18} /> {t('manager.title')}
            </h3>
            <button type="button" className="dialog-close" aria-label={t('manager.close')} onClick={onClose}>✕</button>
          </header>
          <div className="playlists-manager-toolbar">
            <CreateControl onCreate={create} />
          </div>
          <div className="playlists-manager-body">{body}</div>
          <footer className="playlists-manager-foot">
            <span className="dialog-hint">
              {t('manager.dragHint')}
              {onEditContents && <> · {t('manager.clickHint')}</>}
            </span>
            <button type="button" className="btn-primary" onClick={onClose}>{t('manager.done')}</button>
          </footer>
        </div>
      </div>
      {overlay}
    </>,
    document.body,
  );
}
