import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { db as libraryDb } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import Icon from '../../kit/icons.jsx';
import { categoryLabel } from './categories.js';
import {
  MANAGER_TYPES, batchOf, listsChanged, moveEntriesToTop, moveEntry, moveEntryTo, moveEntryToTop, setEntries, toggleEntry,
  visibleEntries, workingLists,
} from './categoryManager.js';

const TAB_LABEL = { movie: 'browser.manager.movies', series: 'browser.manager.series' };
const TYPE_WORD = { movie: 'browser.manager.typeMovie', series: 'browser.manager.typeSeries' };

/**
 * The on-demand categories of one source, both types: switch them on or off
 * and order them. Closing stores the lists when something changed; a failed
 * save keeps the dialog open with its message.
 */
export default function VodCategoryManager({ sourceId, sourceName, onClose, db = libraryDb, access = libraryAccess }) {
  const { t } = useTranslation('vod');
  const [original, setOriginal] = useState(null);
  const [lists, setLists] = useState(null);
  const [tab, setTab] = useState('movie');
  const [search, setSearch] = useState('');
  const [hideUnselected, setHideUnselected] = useState(false);
  // Moving several to the top: false, then "pick" while choosing, then "ready" for the move.
  const [picking, setPicking] = useState(false);
  const [picked, setPicked] = useState([]);
  const [failed, setFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const sensors = useRowSensors();

  useEffect(() => {
    let active = true;
    db.query('SELECT * FROM vodCategories WHERE source_id = ?', [sourceId]).then((rows) => {
      if (!active) return;
      const working = workingLists(rows);
      setOriginal(working);
      setLists(working);
    }, () => {
      if (active) setLists(workingLists([]));
    });
    return () => {
      active = false;
    };
  }, [db, sourceId]);

  const close = async () => {
    if (saving) return;
    if (!lists || !original || !listsChanged(original, lists)) {
      onClose();
      return;
    }
    setSaving(true);
    try {
      await access.updateVodCategoriesBatch(batchOf(lists));
      onClose();
    } catch {
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };
  useEscapeKey(close, { first: true });

  const list = useMemo(() => lists?.[tab] ?? [], [lists, tab]);
  const shown = useMemo(() => visibleEntries(list, { search, hideUnselected, label: categoryLabel }), [list, search, hideUnselected]);
  const enabledCount = list.filter((entry) => entry.enabled).length;
  const change = (next) => {
    setFailed(false);
    setLists({ ...lists, [tab]: next });
  };
  const filtered = search.trim() !== '' || hideUnselected;

  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={close}>
      <div
        className="modal vod-category-manager"
        role="dialog"
        aria-modal="true"
        aria-labelledby="vod-category-manager-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="vod-category-manager__header">
          <h2 id="vod-category-manager-title">{t('browser.manager.title', { source: sourceName })}</h2>
          <button type="button" className="modal-close" aria-label={t('browser.manager.close')} title={t('browser.manager.close')} onClick={close}>
            <Icon name="close" size={16} />
          </button>
        </header>
        <div className="vod-category-manager__tabs" role="tablist">
          {MANAGER_TYPES.map((type) => (
            <button
              key={type}
              type="button"
              role="tab"
              aria-selected={tab === type}
              className={`vod-chip${tab === type ? ' is-active' : ''}`}
              onClick={() => {
                setTab(type);
                setPicking(false);
                setPicked([]);
              }}
            >
              {t(TAB_LABEL[type])}
            </button>
          ))}
        </div>
        <p className="vod-category-manager__count">
          {t('browser.manager.enabledCount', { enabled: enabledCount, total: list.length, type: t(TYPE_WORD[tab]) })}
        </p>
        <div className="vod-category-manager__tools">
          <input
            type="search"
            className="settings-text-input"
            placeholder={t('browser.manager.search')}
            aria-label={t('browser.manager.search')}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <button type="button" className="vod-chip" onClick={() => change(setEntries(list, shown.map((entry) => entry.id), true))}>
            {t('browser.manager.selectAll')}
          </button>
          <button type="button" className="vod-chip" onClick={() => change(setEntries(list, shown.map((entry) => entry.id), false))}>
            {t('browser.manager.selectNone')}
          </button>
          <button type="button" className="vod-chip" aria-pressed={hideUnselected} onClick={() => setHideUnselected(!hideUnselected)}>
            {t(hideUnselected ? 'browser.manager.showAll' : 'browser.manager.hideUnselected')}
          </button>
          {!picking && (
            <button type="button" className="vod-chip" onClick={() => { setPicking('pick'); setPicked([]); }}>
              {t('browser.manager.selectToMove')}
            </button>
          )}
          {picking === 'pick' && (
            <button type="button" className="vod-chip is-accent" onClick={() => setPicking(picked.length > 0 ? 'ready' : false)}>
              {t('browser.manager.doneSelecting', { count: picked.length })}
            </button>
          )}
          {picking === 'ready' && (
            <button
              type="button"
              className="vod-chip is-accent"
              onClick={() => {
                change(moveEntriesToTop(list, picked));
                setPicking(false);
                setPicked([]);
              }}
            >
              {t('browser.manager.moveSelectedToTop')}
            </button>
          )}
        </div>
        {failed && <p className="vod-category-manager__error" role="alert">{t('browser.manager.saveFailed')}</p>}
        {lists && list.length === 0 && <p className="vod-empty__line">{t('browser.manager.empty')}</p>}
        <DndContext
          sensors={sensors}
          collisionDetection={closestCenter}
          onDragEnd={({ active, over }) => {
            if (!over || active.id === over.id) return;
            change(moveEntryTo(list, active.id, list.findIndex((entry) => entry.id === over.id)));
          }}
        >
          <SortableContext items={shown.map((entry) => entry.id)} strategy={verticalListSortingStrategy}>
            <ul className="vod-category-manager__list">
              {shown.map((entry) => {
                const at = list.indexOf(entry);
                return (
                  <SortableRow key={entry.id} id={entry.id} disabled={filtered || Boolean(picking)} className="vod-category-manager__row">
                    {picking ? (
                      <input
                        type="checkbox"
                        aria-label={categoryLabel(entry.name)}
                        checked={picked.includes(entry.id)}
                        disabled={picking === 'ready'}
                        onChange={() => setPicked(picked.includes(entry.id) ? picked.filter((id) => id !== entry.id) : [...picked, entry.id])}
                      />
                    ) : (
                      <input type="checkbox" aria-label={categoryLabel(entry.name)} checked={entry.enabled} onChange={() => change(toggleEntry(list, entry.id))} />
                    )}
                    <span className="vod-category-manager__name">{categoryLabel(entry.name)}</span>
                    <span className="vod-category-manager__moves">
                      <button type="button" aria-label={t('browser.manager.moveToTop')} title={t('browser.manager.moveToTop')} disabled={at === 0} onClick={() => change(moveEntryToTop(list, entry.id))}>⤒</button>
                      <button type="button" aria-label={t('browser.manager.moveUp')} title={t('browser.manager.moveUp')} disabled={at === 0} onClick={() => change(moveEntry(list, entry.id, -1))}>↑</button>
                      <button type="button" aria-label={t('browser.manager.moveDown')} title={t('browser.manager.moveDown')} disabled={at === list.length - 1} onClick={() => change(moveEntry(list, entry.id, 1))}>↓</button>
                      <span className="vod-category-manager__handle" aria-label={t('browser.manager.drag')} title={t('browser.manager.drag')}>⋮⋮</span>
                    </span>
                  </SortableRow>
                );
              })}
            </ul>
          </SortableContext>
        </DndContext>
      </div>
    </div>
  );
}
