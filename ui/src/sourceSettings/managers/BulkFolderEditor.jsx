import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { containsIgnoringCase } from './sorting.js';

/**
 * Moves categories in and out of one folder: the folder's entries on the
 * left (dragged into their order while `onReorder` is given), the root-level
 * ones on the right. Changes go to the working copy.
 */
export default function BulkFolderEditor({ folder, list, folderIds, onAssign, onReorder, onDone }) {
  const { t } = useTranslation('settings');
  const sensors = useRowSensors();
  const [inFilter, setInFilter] = useState('');
  const [outFilter, setOutFilter] = useState('');
  const inside = list.filter((entry) => entry.folderId === folder.folder_id);
  const root = list.filter((entry) => !folderIds.has(entry.folderId));
  const shownInside = inside.filter((entry) => containsIgnoringCase(entry.name, inFilter));
  const shownRoot = root.filter((entry) => containsIgnoringCase(entry.name, outFilter));

  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation">
      <div className="modal manager-modal manager-bulk" role="dialog" aria-modal="true" aria-label={`${t('categoryManager.bulkEditPre')}${folder.name}`}>
        <h3>{t('categoryManager.bulkEditPre')}{folder.name}</h3>
        <div className="manager-bulk-columns">
          <section>
            <header className="manager-folder-head">
              <strong>{t('categoryManager.inFolder', { count: inside.length })}</strong>
              <button type="button" className="btn-secondary source-small-btn" disabled={inside.length === 0} onClick={() => onAssign(inside.map((e) => e.id), null)}>{t('categoryManager.removeAll')}</button>
            </header>
            <input className="manager-search" type="search" placeholder={t('categoryManager.filterInFolder')} aria-label={t('categoryManager.filterInFolder')} value={inFilter} onChange={(event) => setInFilter(event.target.value)} />
            {shownInside.length === 0 ? <p className="theme-hint">{t('categoryManager.noCategoriesInFolder')}</p> : (
              <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={({ active, over }) => {
                if (over && active.id !== over.id) onReorder?.(active.id, over.id);
              }}>
                <SortableContext items={shownInside.map((entry) => entry.id)} strategy={verticalListSortingStrategy}>
                  <ul className="manager-rows">
                    {shownInside.map((entry) => (
                      <SortableRow key={entry.id} id={entry.id} disabled={!onReorder} className="manager-row">
                        <span className="manager-name-text">{entry.name}</span>
                        <button type="button" className="manager-icon-btn" title={t('categoryManager.removeFromFolder')} aria-label={t('categoryManager.removeFromFolder')} onClick={() => onAssign([entry.id], null)}>✕</button>
                      </SortableRow>
                    ))}
                  </ul>
                </SortableContext>
              </DndContext>
            )}
          </section>
          <section>
            <header className="manager-folder-head">
              <strong>{t('categoryManager.availableRoot', { count: root.length })}</strong>
              {outFilter.trim() !== '' && shownRoot.length > 0 && (
                <button type="button" className="btn-secondary source-small-btn" onClick={() => onAssign(shownRoot.map((e) => e.id), folder.folder_id)}>
                  {t('categoryManager.addAllFiltered', { count: shownRoot.length })}
                </button>
              )}
            </header>
            <input className="manager-search" type="search" placeholder={t('categoryManager.filterAvailableRoot')} aria-label={t('categoryManager.filterAvailableRoot')} value={outFilter} onChange={(event) => setOutFilter(event.target.value)} />
            {shownRoot.length === 0 ? <p className="theme-hint">{t('categoryManager.noAvailableRoot')}</p> : (
              <ul className="manager-rows">
                {shownRoot.map((entry) => (
                  <li key={entry.id} className="manager-row manager-row-add">
                    <button type="button" className="manager-add-entry" onClick={() => onAssign([entry.id], folder.folder_id)}>＋ {entry.name}</button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
        <footer className="manager-foot">
          <button type="button" className="btn-primary" onClick={onDone}>{t('common:done')}</button>
        </footer>
      </div>
    </div>
  );
}
