import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import { libraryAccess } from '../../library/access/index.js';
import { db as libraryDb } from '../../library/libraryDb.js';
import { dbEvents } from '../../library/events.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { logToShell } from '../../platform/debug.js';
import { useSettingsStore } from '../../settings/store.js';
import BulkFolderEditor from './BulkFolderEditor.jsx';
import ChannelManager from './ChannelManager.jsx';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import EditableName from './EditableName.jsx';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import FolderDialogs from './FolderDialogs.jsx';
import MoveButtons from './MoveButtons.jsx';
import {
  buildCategoryEntries, categoriesChanged, categorySavePlan, moveSelectedToTop, ownerIdOf, setShownEnabled, shownCategories,
} from './categoryList.js';
import { committedName, moveTo, sortByName } from './sorting.js';
import { loadCategoryRows, saveCategoryPlan } from './store.js';
import { useSortOverride } from './useSortOverride.js';
import './managers.css';

const SETTLE_MS = 300;
const TABLES = ['categories', 'playlist_category_links', 'category_folders'];
const FOLDER_DRAG = 'folder:';
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One group of rows (a folder's or the root's), each row draggable.
function RowGroup({ entries, row }) {
  return (
    <SortableContext items={entries.map((entry) => entry.id)} strategy={verticalListSortingStrategy}>
      <ul className="manager-rows">{entries.map(row)}</ul>
    </SortableContext>
  );
}

// A folder card, dragged by its header among the other folders.
function FolderCard({ id, disabled, children }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id, disabled });
  const [head, ...rest] = Array.isArray(children) ? children : [children];
  const onKeyDown = (event) => {
    if (event.target === event.currentTarget) listeners?.onKeyDown?.(event);
  };
  return (
    <section ref={setNodeRef} className={`manager-folder${isDragging ? ' dragging' : ''}`} style={{ transform: CSS.Transform.toString(transform), transition }}>
      <div className="manager-folder-grip" {...attributes} {...listeners} onKeyDown={onKeyDown}>{head}</div>
      {rest}
    </section>
  );
}

/**
 * The modal that shapes one source's (or custom playlist's) categories. With
 * `initialCreateFolder` or `initialBulkFolder` ({folder_id, name}) it opens for
 * that one folder: the folder's dialog shows at once, and leaving it without a
 * change closes the manager (its "Done" saves first when something changed).
 */
export default function CategoryManager({
  ownerId: givenOwner, displayName, onClose, onChange, initialCreateFolder = false, initialBulkFolder = null,
  db = libraryDb, access = libraryAccess,
}) {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const ownerId = ownerIdOf(givenOwner);
  const rows = useLiveQuery(() => loadCategoryRows(db, ownerId), [ownerId], null, 0, TABLES);
  const sortOrder = useSettingsStore((s) => s.categorySortOrder);
  const [customized, setCustomized] = useSortOverride(ownerId, access);
  const alphabetical = sortOrder === 'alphabetical' && !customized;

  const [list, setList] = useState([]);
  const [baseline, setBaseline] = useState([]);
  const [pending, setPending] = useState({});
  const [search, setSearch] = useState('');
  const [hideUnselected, setHideUnselected] = useState(false);
  const [multi, setMulti] = useState('off');
  const [selected, setSelected] = useState(() => new Set());
  const [collapsed, setCollapsed] = useState(() => new Set());
  const [folderDialog, setFolderDialog] = useState(initialCreateFolder ? { kind: 'create' } : null);
  const [bulkFolder, setBulkFolder] = useState(initialBulkFolder?.folder_id ? initialBulkFolder : null);
  const singleFolder = initialCreateFolder || Boolean(initialBulkFolder?.folder_id);
  const [confirmLink, setConfirmLink] = useState(null);
  const [channelsOf, setChannelsOf] = useState(null);
  const [saveError, setSaveError] = useState(null);
  const saving = useRef(false);
  const keepOnce = useRef(false);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;

  // The entries' own rows, without the folders: a folder written here (a new
  // one the bulk editor is filling) must not drop the working copy.
  const builtFrom = useRef(null);
  useEffect(() => {
    if (!rows || saving.current) return;
    if (keepOnce.current) {
      keepOnce.current = false;
      return;
    }
    const source = JSON.stringify([rows.categories, rows.links, [...rows.linked], alphabetical]);
    if (source === builtFrom.current) return;
    builtFrom.current = source;
    const built = buildCategoryEntries({ ...rows, pending: pendingRef.current, alphabetical });
    setList(built);
    setBaseline(buildCategoryEntries({ ...rows, alphabetical }));
  }, [rows, alphabetical]);

  const folders = rows?.folders ?? [];
  const folderIds = new Set(folders.map((folder) => folder.folder_id));
  const shown = useMemo(() => shownCategories(list, { search, hideUnselected }), [list, search, hideUnselected]);
  const enabledCount = list.filter((entry) => entry.enabled).length;
  const reorderable = !alphabetical && multi === 'off';
  const multiOn = multi !== 'off';
  const dirty = categoriesChanged(list, baseline, pending);

  const unlock = () => {
    keepOnce.current = true;
    setCustomized(true);
  };
  const move = (entry, to) => setList((current) => moveTo(current, current.findIndex((e) => e.id === entry.id), to(current.findIndex((e) => e.id === entry.id), current.length)));
  const moveEntry = (fromId, toId) => setList((current) => moveTo(current, current.findIndex((e) => e.id === fromId), current.findIndex((e) => e.id === toId)));
  const update = (id, fields) => setList((current) => current.map((entry) => (entry.id === id ? { ...entry, ...fields } : entry)));
  const commitName = (entry, text) => {
    const value = committedName(text, entry.sourceName);
    setPending((current) => ({ ...current, [entry.id]: value }));
    update(entry.id, { name: value || entry.sourceName });
  };

  const selectAll = (on) => {
    if (!multiOn) {
      setList((current) => setShownEnabled(current, shown, on));
      return;
    }
    if (!on) {
      setSelected(new Set());
      return;
    }
    const visible = shown.filter((entry) => !(entry.folderId && collapsed.has(entry.folderId)));
    setSelected(new Set(visible.map((entry) => entry.id)));
  };

  const cycleMulti = () => {
    if (multi === 'off') {
      setSelected(new Set());
      setMulti('selecting');
    } else if (multi === 'selecting') {
      setMulti(selected.size > 0 ? 'ready' : 'off');
    } else {
      setMulti('off');
      setSelected(new Set());
    }
  };

  const save = async () => {
    saving.current = true;
    setSaveError(null);
    try {
      await saveCategoryPlan({ db, access, notify: (table, type) => dbEvents.notify(table, type) }, categorySavePlan(list, pending));
    } catch (error) {
      saving.current = false;
      logToShell('[CategoryManager] Failed to save:', String(error?.message ?? error));
      setSaveError(`${t('categoryManager.errSave')}\n\n${error?.name ?? 'Error'}: ${error?.message ?? error}`);
      return;
    }
    setPending({});
    await wait(SETTLE_MS);
    try {
      await onChange?.();
    } catch (error) {
      logToShell('[CategoryManager] Post-save refresh failed (changes were saved):', String(error?.message ?? error));
    }
    saving.current = false;
    onClose();
  };

  // The manager opened for one folder ends with that folder's dialog.
  const leaveFolderDialog = () => {
    if (dirty) save();
    else onClose();
  };

  const removeLink = async () => {
    const entry = confirmLink;
    setConfirmLink(null);
    await access.removeCategoryFromPlaylist(entry.linkId);
    onChange?.();
  };

  const row = (entry) => {
    const index = list.findIndex((e) => e.id === entry.id);
    const isSelected = selected.has(entry.id);
    return (
      <SortableRow
        key={entry.id}
        id={entry.id}
        disabled={!reorderable}
        className={`manager-row${entry.enabled ? '' : ' off'}${isSelected ? ' selected' : ''}`}
        data-category-id={entry.id}
        onClick={multiOn ? () => setSelected((current) => {
          const next = new Set(current);
          if (next.has(entry.id)) next.delete(entry.id);
          else next.add(entry.id);
          return next;
        }) : undefined}
      >
        {entry.kind === 'native' ? (
          <input type="checkbox" aria-label={entry.name} checked={entry.enabled} disabled={multiOn} onChange={() => update(entry.id, { enabled: !entry.enabled })} />
        ) : <span className="manager-link-mark">↪</span>}
        <EditableName
          name={entry.name}
          sourceName={entry.sourceName}
          editHint={t('categoryManager.editNameHint')}
          nameHint={t('categoryManager.nameHint')}
          resetHint={t('categoryManager.resetNameHint', { name: entry.sourceName })}
          hasOwnName={entry.name !== entry.sourceName}
          disabled={multiOn}
          onCommit={(text) => commitName(entry, text)}
          onReset={() => commitName(entry, '')}
        />
        {reorderable && (
          <MoveButtons
            canUp={index > 0}
            canDown={index < list.length - 1}
            onTop={() => move(entry, () => 0)}
            onUp={() => move(entry, (at) => at - 1)}
            onDown={() => move(entry, (at) => at + 1)}
          />
        )}
        {folders.length > 0 && (
          <select aria-label={t('categoryManager.assignFolderHint')} title={t('categoryManager.assignFolderHint')} value={folderIds.has(entry.folderId) ? entry.folderId : ''} disabled={multiOn} onChange={(event) => update(entry.id, { folderId: event.target.value || null })}>
            <option value="">{t('categoryManager.rootLevel')}</option>
            {folders.map((folder) => <option key={folder.folder_id} value={folder.folder_id}>{folder.name}</option>)}
          </select>
        )}
        <button type="button" className="btn-secondary manager-channels" title={t('categoryManager.manageChannelsHint')} disabled={multiOn} onClick={() => setChannelsOf(entry)}>
          ▸ {t('categoryManager.channels')}
        </button>
        {entry.kind === 'link' && (
          <button type="button" className="manager-icon-btn" title={t('categoryManager.removeLinkHint')} aria-label={t('categoryManager.removeLinkHint')} disabled={multiOn} onClick={() => setConfirmLink(entry)}>✕</button>
        )}
      </SortableRow>
    );
  };

  const rootEntries = shown.filter((entry) => !folderIds.has(entry.folderId));
  const sortedFolders = [...folders].sort((a, b) => Number(a.display_order) - Number(b.display_order));
  const writeFolderOrder = (next) => access.reorderCategoryFolders(next.map((folder, order) => ({ folderId: folder.folder_id, displayOrder: order })));
  const moveFolder = (index, step) => {
    const next = [...sortedFolders];
    [next[index], next[index + step]] = [next[index + step], next[index]];
    writeFolderOrder(next);
  };
  const sensors = useRowSensors();
  // A category lands only on a category, a folder only on a folder.
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const folderDrag = String(active.id).startsWith(FOLDER_DRAG);
    if (folderDrag !== String(over.id).startsWith(FOLDER_DRAG)) return;
    if (folderDrag) {
      const ids = sortedFolders.map((folder) => `${FOLDER_DRAG}${folder.folder_id}`);
      const next = [...sortedFolders];
      const [moved] = next.splice(ids.indexOf(active.id), 1);
      next.splice(ids.indexOf(over.id), 0, moved);
      writeFolderOrder(next);
      return;
    }
    moveEntry(active.id, over.id);
  };

  return (
    <div className="modal-backdrop manager-backdrop" role="presentation">
      <div className="modal manager-modal" role="dialog" aria-modal="true" aria-label={t('categoryManager.manageTitle', { name: displayName })}>
        <header className="manager-head">
          <div>
            <h3>{t('categoryManager.manageTitle', { name: displayName })}</h3>
            <p className="theme-hint">
              {t('categoryManager.categoriesEnabled', { enabled: enabledCount, total: list.length })}{' '}
              {t('categoryManager.orderLabel', { order: alphabetical ? tc('alphabetical') : tc('default') })}
            </p>
          </div>
          <button type="button" className="settings-host-close" aria-label={tc('close')} onClick={onClose}>✕</button>
        </header>
        <div className="manager-toolbar">
          {sortOrder === 'alphabetical' && !customized && (
            <button type="button" className="btn-secondary" title={t('categoryManager.unlockOrderHint')} onClick={unlock}>{t('categoryManager.customizeOrder')}</button>
          )}
          {sortOrder === 'alphabetical' && customized && (
            <button type="button" className="btn-secondary" title={t('categoryManager.resetOrderHint')} onClick={() => setCustomized(false)}>{t('categoryManager.resetToAlphabetical')}</button>
          )}
          <button type="button" className="btn-secondary" title={t('categoryManager.sortAZHint')} disabled={multiOn} onClick={() => {
            setList((current) => sortByName(current, (entry) => entry.name));
            if (!customized) unlock();
          }}>{tc('sortAZ')}</button>
          <button type="button" className={`btn-secondary${hideUnselected ? ' active' : ''}`} onClick={() => setHideUnselected((on) => !on)}>{t('categoryManager.hideUnselected')}</button>
          <button type="button" className="btn-secondary" onClick={() => selectAll(true)}>{tc('selectAll')}</button>
          <button type="button" className="btn-secondary" onClick={() => selectAll(false)}>{tc('selectNone')}</button>
          <button type="button" className={`btn-secondary${multiOn ? ' active' : ''}`} onClick={cycleMulti}>
            {multi === 'off' ? t('categoryManager.multiSelect') : t('categoryManager.doneSelecting', { count: selected.size })}
          </button>
          {multi === 'ready' && (
            <button type="button" className="btn-primary" onClick={() => {
              setList((current) => moveSelectedToTop(current, selected));
              setMulti('off');
              setSelected(new Set());
            }}>{t('categoryManager.moveSelectedTop')}</button>
          )}
          {multiOn && <button type="button" className="btn-secondary" onClick={() => { setMulti('off'); setSelected(new Set()); }}>{tc('cancel')}</button>}
          <button type="button" className="btn-secondary" title={t('categoryManager.createFolderHint')} onClick={() => setFolderDialog({ kind: 'create' })}>{t('categoryManager.createFolder')}</button>
        </div>
        <input className="manager-search" type="search" placeholder={t('categoryManager.searchPlaceholder')} aria-label={t('categoryManager.searchPlaceholder')} value={search} onChange={(event) => setSearch(event.target.value)} />
        {saveError && <p className="source-error manager-error" role="alert">{saveError}</p>}
        <div className="manager-body">
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
            <SortableContext items={sortedFolders.map((folder) => `${FOLDER_DRAG}${folder.folder_id}`)} strategy={verticalListSortingStrategy}>
              {sortedFolders.map((folder, index) => {
                const inside = shown.filter((entry) => entry.folderId === folder.folder_id);
                const isCollapsed = collapsed.has(folder.folder_id);
                return (
                  <FolderCard key={folder.folder_id} id={`${FOLDER_DRAG}${folder.folder_id}`} disabled={multiOn}>
                    <header className="manager-folder-head">
                      <button type="button" className="manager-folder-toggle" aria-expanded={!isCollapsed} onClick={() => setCollapsed((current) => {
                        const next = new Set(current);
                        if (next.has(folder.folder_id)) next.delete(folder.folder_id);
                        else next.add(folder.folder_id);
                        return next;
                      })}>
                        {isCollapsed ? '▸' : '▾'} {folder.name} <span className="theme-hint">{t('categoryManager.folderCategoriesCount', { count: inside.length })}</span>
                      </button>
                      <button type="button" className="manager-icon-btn" title={t('categoryManager.moveFolderUp')} aria-label={t('categoryManager.moveFolderUp')} disabled={index === 0} onClick={() => moveFolder(index, -1)}>↑</button>
                      <button type="button" className="manager-icon-btn" title={t('categoryManager.moveFolderDown')} aria-label={t('categoryManager.moveFolderDown')} disabled={index === sortedFolders.length - 1} onClick={() => moveFolder(index, 1)}>↓</button>
                      <button type="button" className="btn-secondary source-small-btn" title={t('categoryManager.bulkAddRemoveHint')} disabled={multiOn} onClick={() => setBulkFolder(folder)}>{t('categoryManager.bulkAddRemove')}</button>
                      <button type="button" className="manager-icon-btn" title={t('categoryManager.renameFolderHint')} aria-label={t('categoryManager.renameFolderHint')} onClick={() => setFolderDialog({ kind: 'rename', folder })}>✎</button>
                      <button type="button" className="manager-icon-btn" title={t('categoryManager.deleteFolderHint')} aria-label={t('categoryManager.deleteFolderHint')} onClick={() => setFolderDialog({ kind: 'delete', folder })}>✕</button>
                    </header>
                    {!isCollapsed && (inside.length === 0
                      ? <p className="theme-hint manager-empty">{t('categoryManager.folderEmpty')}</p>
                      : <RowGroup entries={inside} row={row} />)}
                  </FolderCard>
                );
              })}
              {folders.length > 0 && <h4 className="manager-root-title">{t('categoryManager.rootCategories')}</h4>}
              <RowGroup entries={rootEntries} row={row} />
            </SortableContext>
          </DndContext>
        </div>
        <footer className="manager-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{tc('cancel')}</button>
          <button type="button" className="btn-primary manager-save" disabled={!dirty} onClick={save}>{tc('saveChanges')}</button>
        </footer>
      </div>
      {folderDialog && (
        <FolderDialogs
          dialog={folderDialog}
          ownerName={displayName}
          access={access}
          ownerId={ownerId}
          onCreated={(folderId, name) => setBulkFolder({ folder_id: folderId, name })}
          onClose={() => setFolderDialog(null)}
          onCancel={() => {
            setFolderDialog(null);
            if (singleFolder && folderDialog.kind === 'create' && !dirty) onClose();
          }}
        />
      )}
      {bulkFolder && (
        <BulkFolderEditor
          folder={bulkFolder}
          list={list}
          folderIds={new Set([...folderIds, bulkFolder.folder_id])}
          onAssign={(ids, folderId) => setList((current) => current.map((entry) => (ids.includes(entry.id) ? { ...entry, folderId } : entry)))}
          onReorder={reorderable ? moveEntry : undefined}
          onDone={() => {
            setBulkFolder(null);
            if (singleFolder) leaveFolderDialog();
          }}
        />
      )}
      {confirmLink && (
        <ConfirmDialog
          title={t('categoryManager.removeLinkHint')}
          message={t('categoryManager.confirmDeleteLink')}
          confirmLabel={tc('remove')}
          cancelLabel={tc('cancel')}
          onConfirm={removeLink}
          onCancel={() => setConfirmLink(null)}
        />
      )}
      {channelsOf && (
        <ChannelManager
          categoryId={channelsOf.id}
          categoryName={channelsOf.name}
          sourceId={givenOwner}
          db={db}
          access={access}
          onClose={() => setChannelsOf(null)}
          onChange={onChange}
        />
      )}
    </div>
  );
}
