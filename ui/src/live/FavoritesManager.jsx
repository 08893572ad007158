import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import MessageDialog from '../kit/MessageDialog.jsx';
import { libraryAccess } from '../library/access/index.js';
import { logToShell } from '../platform/debug.js';
import SortableRow, { useRowSensors } from '../kit/SortableRow.jsx';
import { ChannelLogo } from '../logos/index.js';
import { defaultServices, loadFavoriteChannels } from './channelData.js';
import { orderFavorites } from './favoritesOrder.js';
import { shownName, sortChannelsAZ } from './sortAZ.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import '../kit/dialog.css';
import './dialogs.css';

const idOf = (channel) => String(channel.stream_id);
const hasSource = (sourceId) => sourceId !== undefined && sourceId !== null;

/**
 * The favourite channels (of one source when `sourceId` is given) in their
 * order. Removing a favourite is stored at once; the order only by "Save
 * Order": as the source's order list, or without a source as every channel's
 * `fav_order`. `onChange` hears of a saved order before the dialog closes.
 */
export default function FavoritesManager({
  sourceId, onClose, onChange, access = libraryAccess, services = defaultServices,
}) {
  const { t } = useTranslation('customGroup');
  const [list, setList] = useState(null);
  const [changed, setChanged] = useState(false);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const servicesRef = useRef(services);
  servicesRef.current = services;
  const accessRef = useRef(access);
  accessRef.current = access;
  const sensors = useRowSensors();
  useEscapeKey(onClose, { active: !failed });

  useEffect(() => {
    let live = true;
    (async () => {
      const channels = await loadFavoriteChannels(servicesRef.current, sourceId);
      const stored = hasSource(sourceId) ? await accessRef.current.getFavoriteSourceOrder(sourceId) : [];
      return orderFavorites(channels, stored);
    })().catch(() => []).then((ordered) => {
      if (live) setList(ordered);
    });
    return () => { live = false; };
  }, [sourceId]);

  const edit = (next) => {
    setList(next);
    setChanged(true);
  };
  const remove = (channel) => {
    edit(list.filter((row) => idOf(row) !== idOf(channel)));
    const streamId = idOf(channel);
    (async () => {
      await access.setChannelFavorite(streamId, false);
      await access.bulkUpdateChannels([{ streamId, favOrder: null }]);
    })().catch((error) => logToShell('[FavoritesManager] Remove failed:', String(error?.message ?? error)));
  };
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const from = list.findIndex((row) => idOf(row) === active.id);
    const to = list.findIndex((row) => idOf(row) === over.id);
    const next = [...list];
    const [row] = next.splice(from, 1);
    next.splice(to, 0, row);
    edit(next);
  };

  const save = async () => {
    setSaving(true);
    try {
      if (hasSource(sourceId)) await access.setFavoriteSourceOrder(sourceId, list.map(idOf));
      else await access.bulkUpdateChannels(list.map((channel, index) => ({ streamId: idOf(channel), favOrder: index })));
    } catch (error) {
      logToShell('[FavoritesManager] Save failed:', String(error?.message ?? error));
      setSaving(false);
      setFailed(true);
      return;
    }
    try {
      await onChange?.();
    } catch (error) {
      logToShell('[FavoritesManager] Refresh after saving failed:', String(error?.message ?? error));
    }
    onClose();
  };

  let body;
  if (list === null) body = <p className="live-dialog-empty">{t('favorites.loading')}</p>;
  else if (list.length === 0) body = <p className="live-dialog-empty">{t('favorites.empty')}</p>;
  else {
    body = (
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
        <SortableContext items={list.map(idOf)} strategy={verticalListSortingStrategy}>
          <ul className="live-dialog-rows">
            {list.map((channel) => (
              <SortableRow key={idOf(channel)} id={idOf(channel)} className="live-dialog-row" data-stream-id={idOf(channel)}>
                <span className="dialog-grip" aria-hidden="true">⋮⋮</span>
                <ChannelLogo src={channel.stream_icon} name={channel.alias || channel.name} className="live-dialog-logo" />
                <span className="live-dialog-names">
                  <span className="live-dialog-name">{shownName(channel)}</span>
                </span>
                <button type="button" className="live-dialog-icon is-danger" title={t('favorites.remove')}
                  aria-label={t('favorites.remove')} onClick={() => remove(channel)}>✕</button>
              </SortableRow>
            ))}
          </ul>
        </SortableContext>
      </DndContext>
    );
  }

  return (
    <div className="modal-backdrop live-dialog-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal live-dialog favorites-manager" role="dialog" aria-modal="true" aria-labelledby="favorites-manager-title"
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <h3 id="favorites-manager-title"><span aria-hidden="true">⭐</span> {t('favorites.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('close')} onClick={onClose}>✕</button>
        </header>
        <div className="live-dialog-toolbar">
          <span className="dialog-hint">
            {list !== null && <>{t('favorites.count', { count: list.length })} · </>}
            {t('favorites.dragHint')}
          </span>
          <button type="button" className="btn-secondary live-dialog-small" title={t('favorites.sortHint')}
            disabled={!list || list.length < 2} onClick={() => edit(sortChannelsAZ(list))}>
            <span aria-hidden="true">🔤</span> {t('sortAZ')}
          </button>
        </div>
        <div className="live-dialog-body">{body}</div>
        <footer className="live-dialog-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('cancel')}</button>
          <button type="button" className="btn-primary" disabled={!changed || saving} onClick={save}>
            {saving ? t('favorites.saving') : t('favorites.save')}
          </button>
        </footer>
        {failed && (
          <MessageDialog message={t('favorites.saveFailed')} buttonLabel={t('ok')} tone="error" onClose={() => setFailed(false)} />
        )}
      </div>
    </div>
  );
}
