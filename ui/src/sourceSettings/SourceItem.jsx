import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useTranslation } from 'react-i18next';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { expiresSoon, formatExpiry, isEnabledSource, lastSyncText } from './display.js';

const count = (value) => Number(value ?? 0) || 0;
const known = (value) => value !== null && value !== undefined && value !== '';

/** One source of the list: its state, its counts and its buttons; dragged to reorder. */
export default function SourceItem({ source, meta, now, syncing, status, canSyncVod, onToggle, onSync, onSyncVod, onCategories, onEdit, onDelete }) {
  const { t } = useTranslation('settings');
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: source.id });
  const enabled = isEnabledSource(source);
  const channels = count(meta?.channel_count);
  const movies = count(meta?.vod_movie_count);
  const series = count(meta?.vod_series_count);
  const showConnections = (source.type === 'xtream' || (source.type === 'm3u' && source.xtream_catchup?.url))
    && known(meta?.active_cons) && known(meta?.max_connections);
  const expiry = meta?.expiry_date;
  // A failed sync stores its time too; the card tells of the failure instead.
  const failure = typeof meta?.error === 'string' ? meta.error.trim() : '';

  return (
    <li
      ref={setNodeRef}
      className={`source-item${enabled ? '' : ' disabled'}${isDragging ? ' dragging' : ''}`}
      data-source-id={source.id}
      style={{ transform: CSS.Transform.toString(transform), transition }}
    >
      <span className="source-drag" title={t('sources.dragHint')} aria-label={t('sources.dragHint')} {...attributes} {...listeners}>⋮⋮</span>
      <div className="source-main">
        <div className="source-title-row">
          <span className="source-name">{source.name}</span>
          <span className="source-type">{String(source.type ?? '').toUpperCase()}</span>
          <label className="theme-toggle source-enabled">
            <input type="checkbox" checked={enabled} onChange={onToggle} />
            <span>{t(enabled ? 'sources.enabled' : 'sources.disabled')}</span>
          </label>
        </div>
        <div className="source-meta-row">
          {failure ? (
            <span className="source-last-sync failed">{t('sources.lastSyncFailed', { error: mapBackendError(failure) })}</span>
          ) : (
            <span className="source-last-sync">{t('sources.lastSync', { when: lastSyncText(t, meta?.last_synced, now) })}</span>
          )}
          <span className="source-chips">
            {channels > 0 && <span className="source-chip" data-chip="channels">{t('sources.channelsCount', { count: channels })}</span>}
            {movies > 0 && <span className="source-chip">{t('sources.moviesCount', { count: movies })}</span>}
            {series > 0 && <span className="source-chip">{t('sources.seriesCount', { count: series })}</span>}
            {showConnections && <span className="source-chip">{t('sources.connections', { active: meta.active_cons, max: meta.max_connections })}</span>}
            {known(expiry) && (
              <span className={`source-chip${expiresSoon(expiry, now) ? ' warning' : ''}`}>{t('sources.expires', { date: formatExpiry(expiry) })}</span>
            )}
          </span>
        </div>
        {status && <div className="source-status" role="status">{status}</div>}
      </div>
      <div className="source-buttons">
        <button type="button" className="btn-primary source-sync" disabled={syncing || !enabled} onClick={onSync}>{t('sources.syncChannels')}</button>
        {canSyncVod && <button type="button" className="btn-secondary" onClick={onSyncVod}>{t('sources.syncVod')}</button>}
        <button type="button" className="btn-secondary source-categories" onClick={onCategories}>{t('sources.categories')}</button>
        <button type="button" className="btn-secondary source-icon-btn source-edit" title={t('sources.edit')} aria-label={t('sources.edit')} onClick={onEdit}>✎</button>
        <button type="button" className="btn-secondary source-icon-btn source-delete" title={t('sources.delete')} aria-label={t('sources.delete')} onClick={onDelete}>✕</button>
      </div>
    </li>
  );
}
