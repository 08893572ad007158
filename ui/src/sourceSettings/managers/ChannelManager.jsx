import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { libraryAccess } from '../../library/access/index.js';
import { db as libraryDb } from '../../library/libraryDb.js';
import { dbEvents } from '../../library/events.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { logToShell } from '../../platform/debug.js';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import EditableName from './EditableName.jsx';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import MoveButtons from './MoveButtons.jsx';
import { addFilterWord, buildChannelEntries, channelLabel, shownChannels } from './channelList.js';
import { committedName, moveTo, renumber, sortByName, swapWithShownNeighbour } from './sorting.js';
import { loadChannelRows, saveChannelPlan } from './store.js';
import './managers.css';

const SETTLE_MS = 300;
const TABLES = ['channels', 'playlist_individual_channels', 'categories'];
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const idOf = (entry) => entry.streamId;

/** The modal that shapes the channels of one category. */
export default function ChannelManager({
  categoryId, categoryName, sourceId, onClose, onChange, sortOrder = 'number', db = libraryDb, access = libraryAccess, now = () => Date.now(),
}) {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const rows = useLiveQuery(() => loadChannelRows(db, { categoryId, sourceId }), [categoryId, sourceId], null, 0, TABLES);
  const [list, setList] = useState([]);
  const [pending, setPending] = useState({});
  const [words, setWords] = useState([]);
  const [changed, setChanged] = useState(false);
  const [orderChanged, setOrderChanged] = useState(false);
  const [search, setSearch] = useState('');
  const [hideDisabled, setHideDisabled] = useState(false);
  const [wordsOpen, setWordsOpen] = useState(false);
  const [wordDraft, setWordDraft] = useState('');
  const [saveError, setSaveError] = useState(null);
  const saving = useRef(false);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;

  useEffect(() => {
    if (!rows || saving.current) return;
    setList(buildChannelEntries({ channels: rows.channels, customOrder: rows.customOrder, sortOrder, pending: pendingRef.current }));
    setWords(rows.filterWords);
    setChanged(Object.keys(pendingRef.current).length > 0);
    setOrderChanged(false);
  }, [rows, sortOrder]);

  const shown = useMemo(() => shownChannels(list, { search, hideDisabled }), [list, search, hideDisabled]);
  const shownIds = shown.map(idOf);
  const enabledCount = list.filter((entry) => entry.enabled).length;
  const isLink = rows?.isLink ?? String(categoryId).startsWith('link:');
  const sensors = useRowSensors();
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const indexOf = (id) => list.findIndex((entry) => entry.streamId === id);
    edit(moveTo(list, indexOf(active.id), indexOf(over.id)), { order: true });
  };

  const edit = (next, { order = false } = {}) => {
    setList(next);
    setChanged(true);
    if (order) setOrderChanged(true);
  };
  const update = (streamId, fields) => edit(list.map((entry) => (entry.streamId === streamId ? { ...entry, ...fields } : entry)));
  const commitName = (entry, text) => {
    const value = committedName(text, entry.name);
    setPending((current) => ({ ...current, [entry.streamId]: value }));
    update(entry.streamId, { alias: value });
  };
  const addWord = () => {
    const next = addFilterWord(words, wordDraft);
    if (next !== words) {
      setWords(next);
      setChanged(true);
    }
    setWordDraft('');
  };

  const save = async () => {
    saving.current = true;
    setSaveError(null);
    try {
      await saveChannelPlan(
        { db, access, notify: (table, type) => dbEvents.notify(table, type), now },
        { list: renumber(list), pending, orderChanged, filterWords: words, ownerId: rows.ownerId, categoryId, isLink },
      );
    } catch (error) {
      saving.current = false;
      logToShell('[ChannelManager] Failed to save:', String(error?.message ?? error));
      setSaveError(`${t('channelManager.errSave')}\n\n${error?.name ?? 'Error'}: ${error?.message ?? error}`);
      return;
    }
    setPending({});
    setChanged(false);
    await wait(SETTLE_MS);
    try {
      await onChange?.();
    } catch (error) {
      logToShell('[ChannelManager] Post-save refresh failed (changes were saved):', String(error?.message ?? error));
    }
    saving.current = false;
    onClose();
  };

  return (
    <div className="modal-backdrop manager-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal manager-modal" role="dialog" aria-modal="true" aria-label={t('channelManager.manageTitle', { name: categoryName })} onMouseDown={(event) => event.stopPropagation()}>
        <header className="manager-head">
          <div>
            <h3>{t('channelManager.manageTitle', { name: categoryName })}</h3>
            <p className="theme-hint">{t('channelManager.channelsVisible', { enabled: enabledCount, total: list.length })}</p>
          </div>
          <button type="button" className="settings-host-close" aria-label={tc('close')} onClick={onClose}>✕</button>
        </header>
        <div className="manager-toolbar">
          <button type="button" className="btn-secondary" onClick={() => edit(list.map((entry) => ({ ...entry, enabled: true })))}>{t('channelManager.enableAll')}</button>
          <button type="button" className="btn-secondary" onClick={() => edit(list.map((entry) => ({ ...entry, enabled: false })))}>{t('channelManager.disableAll')}</button>
          <button type="button" className="btn-secondary" title={t('channelManager.sortAZHint')} onClick={() => edit(sortByName(list, (entry) => entry.alias || entry.name), { order: true })}>{tc('sortAZ')}</button>
          <button type="button" className={`btn-secondary${hideDisabled ? ' active' : ''}`} onClick={() => setHideDisabled((on) => !on)}>
            {hideDisabled ? tc('showAll') : t('channelManager.hideDisabled')}
          </button>
          {!isLink && (
            <button type="button" className={`btn-secondary${wordsOpen ? ' active' : ''}`} onClick={() => setWordsOpen((open) => !open)}>
              {t('channelManager.filterWords')}{words.length > 0 ? ` (${words.length})` : ''}
            </button>
          )}
        </div>
        {wordsOpen && !isLink && (
          <section className="manager-words">
            <h4>{t('channelManager.filterWordsTitle')}</h4>
            <p className="theme-hint">{t('channelManager.filterWordsHint')}</p>
            <div className="source-field-row">
              <input type="text" value={wordDraft} placeholder={t('channelManager.filterWordPlaceholder')} aria-label={t('channelManager.filterWordPlaceholder')}
                onChange={(event) => setWordDraft(event.target.value)} onKeyDown={(event) => { if (event.key === 'Enter') addWord(); }} />
              <button type="button" className="btn-secondary source-small-btn" onClick={addWord}>{tc('add')}</button>
            </div>
            {words.length === 0 ? <p className="theme-hint">{t('channelManager.noFilterWords')}</p> : (
              <div className="source-chips">
                {words.map((word) => (
                  <span key={word} className="source-chip manager-word">
                    <code>{word}</code>
                    <button type="button" className="manager-icon-btn" aria-label={tc('remove')} onClick={() => { setWords(words.filter((w) => w !== word)); setChanged(true); }}>✕</button>
                  </span>
                ))}
              </div>
            )}
          </section>
        )}
        <input className="manager-search" type="search" placeholder={t('channelManager.searchPlaceholder')} aria-label={t('channelManager.searchPlaceholder')} value={search} onChange={(event) => setSearch(event.target.value)} />
        {saveError && <p className="source-error manager-error" role="alert">{saveError}</p>}
        <div className="manager-body">
          {shown.length === 0 ? (
            <p className="theme-hint manager-empty">{t(list.length === 0 ? 'channelManager.noChannels' : 'channelManager.noSearchResults')}</p>
          ) : (
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
              <SortableContext items={shownIds} strategy={verticalListSortingStrategy}>
                <ul className="manager-rows">
                  {shown.map((entry, at) => {
                    const label = channelLabel(entry, words);
                    return (
                      <SortableRow key={entry.streamId} id={entry.streamId} className={`manager-row${entry.enabled ? '' : ' off'}`} data-stream-id={entry.streamId}>
                        <input type="checkbox" aria-label={entry.name} checked={entry.enabled} onChange={() => update(entry.streamId, { enabled: !entry.enabled })} />
                        <EditableName
                          name={label.text}
                          initial={entry.alias || entry.name}
                          original={label.original}
                          sourceName={entry.name}
                          editHint={t('channelManager.editNameHint')}
                          nameHint={t('channelManager.nameHint')}
                          resetHint={t('channelManager.resetNameHint', { name: entry.name })}
                          hasOwnName={Boolean(entry.alias)}
                          onCommit={(text) => commitName(entry, text)}
                          onReset={() => commitName(entry, '')}
                        />
                        <MoveButtons
                          canUp={at > 0}
                          canDown={at < shown.length - 1}
                          onTop={() => edit(moveTo(list, list.findIndex((e) => e.streamId === entry.streamId), 0), { order: true })}
                          onUp={() => edit(swapWithShownNeighbour(list, shownIds, entry.streamId, -1, idOf), { order: true })}
                          onDown={() => edit(swapWithShownNeighbour(list, shownIds, entry.streamId, 1, idOf), { order: true })}
                        />
                      </SortableRow>
                    );
                  })}
                </ul>
              </SortableContext>
            </DndContext>
          )}
        </div>
        <footer className="manager-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{tc('cancel')}</button>
          <button type="button" className="btn-primary manager-save" disabled={!changed} onClick={save}>{tc('saveChanges')}</button>
        </footer>
      </div>
    </div>
  );
}
