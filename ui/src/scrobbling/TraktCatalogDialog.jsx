import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, arrayMove, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../kit/SortableRow.jsx';
import { Toggle } from '../kit/controls.jsx';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import {
  PAGE_FIELDS, arrangeRows, choiceFields, readChoices, reorder, toggleRow,
} from './catalogChoices.js';
import { getTraktCatalogs } from './services.js';
import '../kit/dialog.css';

function rowTexts(t, row) {
  if (row.kind === 'list') return [row.list.name, t('traktCatalogs.customList')];
  return [t(`traktCatalogs.types.${row.key}.label`), t(`traktCatalogs.types.${row.key}.description`)];
}

/** Picks, orders and places the Trakt rows of one home page ("stremio" or "nuvio"). */
export default function TraktCatalogDialog({ page, onClose, catalogs = getTraktCatalogs() }) {
  const { t } = useTranslation('settings');
  const stored = useSettingsStore(useShallow((state) => Object.fromEntries(
    Object.values(PAGE_FIELDS[page]).map((key) => [key, state[key]]),
  )));
  const choices = readChoices(stored, page);
  const [loaded, setLoaded] = useState([]);
  const [loading, setLoading] = useState(false);
  const sensors = useRowSensors();
  useEscapeKey(onClose, { first: true });
  const { enabled, disabled } = arrangeRows(choices, loaded);

  const save = (next) => {
    useSettingsStore.getState().setTraktSettings(choiceFields(next, page));
    useUIStore.getState().setTraktCatalogRefreshToken?.(Date.now());
  };
  const loadLists = async () => {
    setLoading(true);
    try {
      const lists = await catalogs.fetchTraktLists();
      setLoaded(lists.map((list) => ({ id: list.id.slug, name: list.name })));
    } finally {
      setLoading(false);
    }
  };
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const ids = enabled.map((row) => row.key);
    save(reorder(choices, arrayMove(ids, ids.indexOf(active.id), ids.indexOf(over.id))));
  };
  const line = (row, on) => {
    const [label, description] = rowTexts(t, row);
    return (
      <>
        {on && <span className="trakt-catalog-grip" aria-hidden="true">⋮⋮</span>}
        <Toggle id={`trakt-catalog-${page}-${row.key}`} label={label} hint={description} checked={on}
          onChange={(value) => save(toggleRow(choices, row, value))} />
      </>
    );
  };

  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal trakt-catalog-dialog" role="dialog" aria-modal="true" aria-labelledby="trakt-catalog-title">
        <h2 id="trakt-catalog-title">{t(`traktCatalogs.title.${page}`)}</h2>
        <p className="theme-hint">{t(`traktCatalogs.description.${page}`)}</p>
        <Toggle id={`trakt-catalog-${page}-before`} label={t('traktCatalogs.beforeAddon')} hint={t('traktCatalogs.beforeAddonHint')}
          checked={choices.beforeAddon} onChange={(value) => save({ ...choices, beforeAddon: value })} />
        <h3>{t('traktCatalogs.enabled')} <small className="theme-hint">{t('traktCatalogs.dragHint')}</small></h3>
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
          <SortableContext items={enabled.map((row) => row.key)} strategy={verticalListSortingStrategy}>
            <ul className="trakt-catalog-list">
              {enabled.map((row) => (
                <SortableRow key={row.key} id={row.key} className="trakt-catalog-row">{line(row, true)}</SortableRow>
              ))}
            </ul>
          </SortableContext>
        </DndContext>
        <h3>{t('traktCatalogs.disabled')}</h3>
        <ul className="trakt-catalog-list">
          {disabled.map((row) => <li key={row.key} className="trakt-catalog-row">{line(row, false)}</li>)}
        </ul>
        <div className="trakt-catalog-lists">
          <button type="button" className="btn-secondary" disabled={loading} onClick={loadLists}>{t('traktCatalogs.loadLists')}</button>
          <small className="theme-hint">{t('traktCatalogs.loadListsHint')}</small>
        </div>
        <div className="confirm-buttons">
          <button type="button" className="btn-primary" onClick={onClose}>{t('traktCatalogs.done')}</button>
        </div>
      </div>
    </div>
  );
}
