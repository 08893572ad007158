import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, PointerSensor, KeyboardSensor, closestCenter, useSensor, useSensors } from '@dnd-kit/core';
import { SortableContext, arrayMove, sortableKeyboardCoordinates, verticalListSortingStrategy } from '@dnd-kit/sortable';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { useSourcesMeta, useDataVersion } from '../epg/index.js';
import { useToastStore } from '../uiState/toasts.js';
import { useMinuteTick } from '../kit/useMinuteTick.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useSettingsStore } from '../settings/store.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import CategoryManager from './managers/CategoryManager.jsx';
import BulkStalkerDialog from './BulkStalkerDialog.jsx';
import SourceEditor from './SourceEditor.jsx';
import SourceItem from './SourceItem.jsx';
import { createSourceActions } from './actions.js';
import { isEnabledSource, sortSources } from './display.js';
import { useSourceSync, vodSync } from './useSourceSync.js';
import { redactText } from '../text/redact.js';
import './sourceSettings.css';

const REFRESH_AFTER_DELETE_MS = 100;

async function readSources() {
  const answer = await window.storage?.getSources?.();
  return Array.isArray(answer?.data) ? answer.data : [];
}

async function readEncryptionAvailable() {
  try {
    const answer = await window.storage?.isEncryptionAvailable?.();
    return answer?.data === true;
  } catch {
    return false;
  }
}

/**
 * The "Playlist Sources" tab: the source list, its editor and its dialogs.
 * `draft` ({current}) outlives the tab: the open editor keeps its state in
 * it, and a tab opened again continues that editor.
 */
export default function SourcesTab({ actions: givenActions, editSourceId = null, onChange, draft = null }) {
  const { t } = useTranslation('settings');
  const actions = useMemo(() => givenActions ?? createSourceActions(), [givenActions]);
  const [sources, setSources] = useState([]);
  const [encryption, setEncryption] = useState(true);
  const [plainSaved, setPlainSaved] = useState(false);
  const restored = useRef(draft?.current ?? null);
  const openedFor = useRef(editSourceId);
  const [editing, setEditing] = useState(() => (restored.current ? { source: restored.current.source } : null)); // {source} or {source: null} for a new one
  const [deleting, setDeleting] = useState(null);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [managing, setManaging] = useState(null);
  const metaRows = useSourcesMeta();
  const { incrementVersion } = useDataVersion();
  const addToast = useToastStore((s) => s.addToast);
  const hideDisabled = useSettingsStore((s) => s.hideDisabledSources);
  const setHideDisabled = useSettingsStore((s) => s.setHideDisabledSources);
  const allowLanSources = useSettingsStore((s) => s.allowLanSources);
  const channelSyncing = useUIStore((s) => s.channelSyncing);
  const vodSyncing = useUIStore((s) => s.vodSyncing);
  const syncStatus = useUIStore((s) => s.syncStatusMessage);
  useMinuteTick();
  const now = Date.now();

  const refresh = useCallback(async () => {
    const list = await readSources();
    setSources(list);
    return list;
  }, []);

  const changed = useCallback(() => {
    refresh();
    incrementVersion();
    onChange?.();
  }, [refresh, incrementVersion, onChange]);

  const sync = useSourceSync(changed);

  useEffect(() => {
    refresh().then((list) => {
      // An editor continued from the draft stays; only another source asked for replaces it.
      if (restored.current && editSourceId === openedFor.current) return;
      const wanted = editSourceId && list.find((source) => source.id === editSourceId);
      if (wanted) setEditing({ source: wanted });
    });
    readEncryptionAvailable().then(setEncryption);
  }, [refresh, editSourceId]);

  useEffect(() => {
    if (editing || !draft) return;
    draft.current = null;
    restored.current = null;
  }, [editing, draft]);
  const editingSource = editing?.source ?? null;
  const keepDraft = useCallback((state) => {
    if (draft) draft.current = { source: editingSource, editor: state };
  }, [draft, editingSource]);

  const metaById = useMemo(() => new Map((metaRows ?? []).map((row) => [row.source_id, row])), [metaRows]);
  const ordered = useMemo(() => sortSources(sources), [sources]);
  const shown = hideDisabled ? ordered.filter(isEnabledSource) : ordered;
  const { syncVodForSource, syncAllVod } = vodSync();
  const hasVodSources = sources.some((source) => source.type === 'xtream' || source.type === 'stalker');

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const reorder = async ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const from = ordered.findIndex((source) => source.id === active.id);
    const to = ordered.findIndex((source) => source.id === over.id);
    const next = arrayMove(ordered, from, to);
    setSources(next.map((source, index) => ({ ...source, display_order: index })));
    for (const [index, source] of next.entries()) {
      if (source.display_order !== index) await window.storage.saveSource({ ...source, display_order: index });
    }
    changed();
  };

  const toggle = async (source) => {
    const answer = await window.storage.saveSource({ ...source, enabled: !isEnabledSource(source) });
    if (answer?.success === false) addToast(mapBackendError(answer.error) || answer.error, 'error');
    changed();
  };

  const save = async (form, imported) => {
    const outcome = await actions.save(form, {
      editingId: editing?.source?.id ?? null,
      imported,
      allowLanSources,
      syncSource: sync.syncOne,
    });
    if (!outcome.ok) {
      const { error } = outcome;
      if (error.key === 'sources.errLanDisabled') {
        // The refused address may be a backup or guide URL, not the one in the URL field.
        const named = error.url && error.url !== form.url.trim() ? ` (${redactText(error.url)})` : '';
        return { text: `${t(error.key)}${named}`, field: 'url' };
      }
      if (error.key) return { text: t(error.key) };
      return { text: mapBackendError(error.text) || error.text || t('sources.errSaving') };
    }
    if (outcome.plainPasswords) {
      setPlainSaved(true);
      addToast(t('sources.plainPasswordWarning'), 'error');
    }
    setEditing(null);
    changed();
    return null;
  };

  const remove = async () => {
    const source = deleting;
    setDeleting(null);
    const outcome = await actions.remove(source);
    if (outcome.error) {
      addToast(t('sources.deleteFailed', { error: outcome.error }), 'error');
      return;
    }
    if (outcome.released > 0) addToast(t('sources.epgPinsReleasedToast', { count: outcome.released }));
    setTimeout(changed, REFRESH_AFTER_DELETE_MS);
  };

  const addPortals = async (entries) => {
    const outcome = await actions.addStalkerPortals(entries, { allowLanSources });
    if (outcome.added > 0) changed();
    if (!outcome.error) {
      addToast(t('sources.bulkAdded', { count: outcome.added }));
      setBulkOpen(false);
      setEditing(null);
      return null;
    }
    const text = outcome.error.key
      ? `${t(outcome.error.key)} (${outcome.error.url})`
      : mapBackendError(outcome.error.text) || outcome.error.text;
    return { text, savedKeys: entries.slice(0, outcome.added).map((entry) => entry.key) };
  };

  if (editing) {
    return (
      <div className="sources-tab">
        <SourceEditor
          key={editing.source?.id ?? 'new'}
          source={editing.source}
          draft={restored.current && restored.current.source?.id === editing.source?.id ? restored.current.editor : null}
          onDraft={keepDraft}
          meta={editing.source ? metaById.get(editing.source.id) : null}
          plainStorage={!encryption || plainSaved}
          onSave={save}
          onCancel={() => setEditing(null)}
          onBulk={() => setBulkOpen(true)}
          testBackupUrl={actions.testBackupUrl}
        />
        {bulkOpen && <BulkStalkerDialog onAdd={addPortals} onClose={() => setBulkOpen(false)} />}
      </div>
    );
  }

  return (
    <div className="sources-tab">
      <header className="theme-section-head sources-head">
        <h3>{t('sources.title')}</h3>
        <div className="sources-head-buttons">
          <button type="button" className="btn-secondary" onClick={() => setHideDisabled(!hideDisabled)}>
            {t(hideDisabled ? 'sources.showAll' : 'sources.hideDisabled')}
          </button>
          <button type="button" className="btn-secondary sources-sync-all" disabled={channelSyncing || sources.length === 0} onClick={sync.syncAll}>
            {t('sources.syncChannels')}
          </button>
          {syncAllVod && (
            <button type="button" className="btn-secondary" disabled={vodSyncing || !hasVodSources} onClick={sync.syncVodAll}>
              {t('sources.syncMoviesSeries')}
            </button>
          )}
          <button type="button" className="btn-primary sources-add" onClick={() => setEditing({ source: null })}>
            {t('sources.addPlaylist')}
          </button>
        </div>
      </header>
      {syncStatus && (channelSyncing || vodSyncing) && <p className="source-status" role="status">{syncStatus}</p>}
      {shown.length === 0 ? (
        <p className="sources-empty">{t('sources.empty')}</p>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={reorder}>
          <SortableContext items={shown.map((source) => source.id)} strategy={verticalListSortingStrategy}>
            <ul className="source-items">
              {shown.map((source) => (
                <SourceItem
                  key={source.id}
                  source={source}
                  meta={metaById.get(source.id)}
                  now={now}
                  syncing={sync.syncing.has(source.id)}
                  status={sync.statuses[source.id]}
                  canSyncVod={Boolean(syncVodForSource) && (source.type === 'xtream' || source.type === 'stalker') && !source.live_tv_only}
                  onToggle={() => toggle(source)}
                  onSync={() => sync.syncOne(source)}
                  onSyncVod={() => sync.syncVodOne(source)}
                  onCategories={() => setManaging(source)}
                  onEdit={() => setEditing({ source })}
                  onDelete={() => setDeleting(source)}
                />
              ))}
            </ul>
          </SortableContext>
        </DndContext>
      )}
      {deleting && (
        <ConfirmDialog
          title={t('sources.deleteTitle')}
          message={(
            <>
              {t('sources.deleteConfirmPre')}&ldquo;{deleting.name}&rdquo;{t('sources.deleteConfirmPost')}
              <br />
              <span className="theme-hint">{t('sources.deleteWarning')}</span>
            </>
          )}
          confirmLabel={t('sources.yesDelete')}
          cancelLabel={t('sources.cancel')}
          onConfirm={remove}
          onCancel={() => setDeleting(null)}
        />
      )}
      {managing && (
        <CategoryManager
          ownerId={managing.id}
          displayName={managing.name}
          onClose={() => setManaging(null)}
          onChange={changed}
        />
      )}
    </div>
  );
}
