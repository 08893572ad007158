import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import SortableRow, { useRowSensors } from '../kit/SortableRow.jsx';
import { useMinuteTick } from '../kit/useMinuteTick.js';
import { readSources } from '../epg/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useSettingsStore } from '../settings/store.js';
import { redactText } from '../text/redact.js';
import { useToastStore } from '../uiState/toasts.js';
import { sortSources } from './display.js';
import { createEpgLinkActions, lastRunText, orderedLinks } from './epgLinks.js';
import EpgMatchesViewer from './EpgMatchesViewer.jsx';
import GlobalEpgDialog from './GlobalEpgDialog.jsx';
import './epgSources.css';

// Any failure text may echo a provider URL with its credentials.
const shownError = (error) => redactText(mapBackendError(error?.message ?? error) || String(error ?? ''));
const count = (value) => Number(value ?? 0) || 0;

function LinkCard({ link, index, last, sourceNames, now, busy, syncing, status, onMove, onSync, onView, onEdit, onDelete }) {
  const { t } = useTranslation('settings');
  const result = link.lastSyncResult;
  const ids = Array.isArray(link.sourceIds) ? link.sourceIds.map(String) : [];
  const named = ids.filter((id) => sourceNames.has(id));
  return (
    <SortableRow id={String(link.id)} className="source-item epg-link-item" data-link-id={link.id}>
      <span className="source-drag" aria-hidden="true">⋮⋮</span>
      <div className="source-main">
        <div className="source-title-row">
          <span className="source-name">{link.name}</span>
          <span className="source-chips">
            {named.map((id) => <span key={id} className="source-chip">{sourceNames.get(id)}</span>)}
          </span>
        </div>
        <div className="source-meta-row">
          <span className="source-last-sync">{t('sources.lastSync', { when: lastRunText(t, link.lastSynced ?? result?.timestamp, now) })}</span>
          {result && (
            <span className="source-chip accent">
              {typeof result.channelsMatched === 'number'
                ? t('sources.epgSources.totals', { channels: result.channelsMatched, programs: count(result.totalInserted) })
                : t('sources.epgSources.programs', { count: count(result.totalInserted) })}
            </span>
          )}
        </div>
        {result && named.length > 0 && (
          <ul className="epg-link-per-source">
            {named.map((id) => (
              <li key={id}>
                {t('sources.epgSources.perSource', {
                  name: sourceNames.get(id), channels: count(result.perSourceChannels?.[id]), programs: count(result.perSource?.[id]),
                })}
              </li>
            ))}
          </ul>
        )}
        {status && <p className="source-status" role="status">{status}</p>}
      </div>
      <div className="source-buttons">
        <button type="button" className="btn-secondary source-icon-btn" title={t('sources.epgSources.higher')} aria-label={t('sources.epgSources.higher')} disabled={index === 0} onClick={() => onMove(index, index - 1)}>↑</button>
        <button type="button" className="btn-secondary source-icon-btn" title={t('sources.epgSources.lower')} aria-label={t('sources.epgSources.lower')} disabled={last} onClick={() => onMove(index, index + 1)}>↓</button>
        <button type="button" className="btn-primary epg-link-sync" title={t('sources.epgSources.syncThis')} disabled={busy} onClick={onSync}>
          {t(syncing ? 'sources.epgSources.syncing' : 'sources.epgSources.sync')}
        </button>
        <button type="button" className="btn-secondary" onClick={onView}>{t('sources.epgSources.viewMatches')}</button>
        <button type="button" className="btn-secondary source-icon-btn" title={t('sources.edit')} aria-label={t('sources.edit')} onClick={onEdit}>✎</button>
        <button type="button" className="btn-secondary source-icon-btn" title={t('sources.delete')} aria-label={t('sources.delete')} onClick={onDelete}>✕</button>
      </div>
    </SortableRow>
  );
}

/**
 * The "EPG Sources" tab: the global guide links in their waterfall order,
 * their sync, their editor and the viewer of what each one matched.
 */
export default function EpgSourcesTab({ actions: givenActions, reader }) {
  const { t } = useTranslation('settings');
  const actions = useMemo(() => givenActions ?? createEpgLinkActions(), [givenActions]);
  const stored = useSettingsStore((s) => s.globalEpgLinks);
  const links = useMemo(() => orderedLinks(stored), [stored]);
  const [sources, setSources] = useState([]);
  const [syncingId, setSyncingId] = useState(null);
  const [statuses, setStatuses] = useState({});
  const [editing, setEditing] = useState(null); // {link} (null for a new one)
  const [deleting, setDeleting] = useState(null);
  const [viewingId, setViewingId] = useState(null);
  const addToast = useToastStore((s) => s.addToast);
  const sensors = useRowSensors();
  useMinuteTick();
  const now = Date.now();

  useEffect(() => {
    readSources().then((list) => setSources(sortSources(list ?? [])));
  }, []);
  const sourceNames = useMemo(() => new Map(sources.map((source) => [String(source.id), source.name])), [sources]);

  const released = useCallback((n) => {
    if (n > 0) addToast(t('sources.epgPinsReleasedToast', { count: n }));
  }, [addToast, t]);

  const runOne = async (link) => {
    setSyncingId(link.id);
    const report = (text) => setStatuses((current) => ({ ...current, [link.id]: redactText(text) }));
    try {
      await actions.sync(link, report);
    } catch (error) {
      addToast(t('sources.epgSources.syncFailed', { name: link.name, error: shownError(error) }), 'error');
    } finally {
      setStatuses((current) => ({ ...current, [link.id]: null }));
    }
  };

  const syncOne = async (link) => {
    if (syncingId !== null) return;
    await runOne(link);
    setSyncingId(null);
  };

  // One after another in the tab's order; a failed link does not stop the rest.
  const syncAll = async () => {
    if (syncingId !== null) return;
    for (const link of actions.ordered()) await runOne(link);
    setSyncingId(null);
  };

  const move = async (from, to) => {
    try {
      await actions.move(from, to);
    } catch (error) {
      addToast(shownError(error), 'error');
    }
  };

  const reorder = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const from = links.findIndex((link) => String(link.id) === active.id);
    const to = links.findIndex((link) => String(link.id) === over.id);
    move(from, to);
  };

  const save = async (form) => {
    try {
      const outcome = await actions.save(form, editing.link);
      setEditing(null);
      released(outcome.released);
      return null;
    } catch (error) {
      return shownError(error);
    }
  };

  const remove = async () => {
    const link = deleting;
    setDeleting(null);
    try {
      released((await actions.remove(link)).released);
    } catch (error) {
      addToast(shownError(error), 'error');
    }
  };

  const viewing = viewingId === null ? null : links.find((link) => String(link.id) === viewingId) ?? null;

  return (
    <div className="sources-tab epg-sources-tab">
      <header className="theme-section-head sources-head">
        <h3>{t('sources.epgSources.title')}</h3>
        <div className="sources-head-buttons">
          <button type="button" className="btn-secondary" disabled={syncingId !== null || links.length === 0} onClick={syncAll}>
            {t('sources.epgSources.syncAll')}
          </button>
          <button type="button" className="btn-primary" onClick={() => setEditing({ link: null })}>{t('sources.epgSources.add')}</button>
        </div>
      </header>
      <p className="theme-hint">{t('sources.epgSources.explanation')}</p>
      {links.length === 0 ? (
        <div className="sources-empty">
          <p>{t('sources.epgSources.empty')}</p>
          <p className="theme-hint">{t('sources.epgSources.emptyHint')}</p>
        </div>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={reorder}>
          <SortableContext items={links.map((link) => String(link.id))} strategy={verticalListSortingStrategy}>
            <ul className="source-items">
              {links.map((link, index) => (
                <LinkCard
                  key={link.id}
                  link={link}
                  index={index}
                  last={index === links.length - 1}
                  sourceNames={sourceNames}
                  now={now}
                  busy={syncingId !== null}
                  syncing={String(syncingId) === String(link.id)}
                  status={statuses[link.id]}
                  onMove={move}
                  onSync={() => syncOne(link)}
                  onView={() => setViewingId(String(link.id))}
                  onEdit={() => setEditing({ link })}
                  onDelete={() => setDeleting(link)}
                />
              ))}
            </ul>
          </SortableContext>
        </DndContext>
      )}
      {editing && <GlobalEpgDialog link={editing.link} sources={sources} onSave={save} onClose={() => setEditing(null)} />}
      {deleting && (
        <ConfirmDialog
          title={t('sources.epgSources.deleteTitle')}
          message={t('sources.epgSources.deleteMessage')}
          confirmLabel={t('sources.yesDelete')}
          cancelLabel={t('sources.cancel')}
          onConfirm={remove}
          onCancel={() => setDeleting(null)}
        />
      )}
      {viewing && <EpgMatchesViewer link={viewing} sourceNames={sourceNames} reader={reader} onClose={() => setViewingId(null)} />}
    </div>
  );
}
