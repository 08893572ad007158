import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { Toggle } from '../kit/controls.jsx';
import { libraryAccess } from '../library/access/index.js';
import { logToShell } from '../platform/debug.js';
import SortableRow, { useRowSensors } from '../kit/SortableRow.jsx';
import { ChannelLogo } from '../logos/index.js';
import ChannelPickerTree from './ChannelPickerTree.jsx';
import {
  defaultServices, firstCategoryId, loadCategoryNames, loadGroupChannels, readAllSources, sourceCategoryLine,
} from './channelData.js';
import { shownName, sortChannelsAZ } from './sortAZ.js';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import '../kit/dialog.css';
import './dialogs.css';

const idOf = (channel) => String(channel.stream_id);
const quietly = (what) => (error) => logToShell(`[CustomGroupManager] ${what} failed:`, String(error?.message ?? error));

/** The list with the row at `from` moved to `to`. */
function moved(list, from, to) {
  const next = [...list];
  const [row] = next.splice(from, 1);
  next.splice(to, 0, row);
  return next;
}

// The group's name in the header, edited in place. Enter or leaving the field
// stores a changed name once; Escape leaves it as it was.
function GroupName({ name, onRename }) {
  const { t } = useTranslation('customGroup');
  const [draft, setDraft] = useState(null);
  const editing = useRef(false);
  const start = () => {
    editing.current = true;
    setDraft(name);
  };
  const finish = (store) => {
    if (!editing.current) return;
    editing.current = false;
    const trimmed = (draft ?? '').trim();
    setDraft(null);
    if (store && trimmed && trimmed !== name) onRename(trimmed);
  };
  if (draft === null) {
    return (
      <button type="button" className="group-name" title={t('renameGroup')} aria-label={t('renameGroup')} onClick={start}>
        <span className="group-name-text">{name}</span>
        <span className="group-name-pencil" aria-hidden="true">✎</span>
      </button>
    );
  }
  return (
    <input
      className="group-name-input"
      type="text"
      value={draft}
      aria-label={t('renameGroup')}
      autoFocus
      onChange={(event) => setDraft(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(true);
        if (event.key === 'Escape') {
          event.preventDefault();
          finish(false);
        }
      }}
    />
  );
}

/**
 * One custom group's channels: reorder, sort, remove and rename on the left,
 * the channel tree to add from on the right. Every change is shown at once and
 * stored at once; a failed add takes its row away again.
 */
export default function CustomGroupManager({
  groupId, groupName, onClose, access = libraryAccess, services = defaultServices,
}) {
  const { t } = useTranslation('customGroup');
  const [name, setName] = useState(groupName ?? '');
  const [list, setList] = useState(null);
  const [showSource, setShowSource] = useState(false);
  const [sourceNames, setSourceNames] = useState(() => new Map());
  const [categoryNames, setCategoryNames] = useState(() => new Map());
  const listRef = useRef(list);
  listRef.current = list;
  const scrollRef = useRef(null);
  const keptScroll = useRef(null);
  const asked = useRef(new Set());
  const servicesRef = useRef(services);
  servicesRef.current = services;
  const sensors = useRowSensors();
  useEscapeKey(onClose);

  useEffect(() => {
    let live = true;
    loadGroupChannels(servicesRef.current, groupId).catch(() => []).then((channels) => {
      if (live) setList(channels);
    });
    return () => { live = false; };
  }, [groupId]);

  // The source and category names load only once the line is asked for,
  // and the category names again for channels added since.
  useEffect(() => {
    if (!showSource) return;
    if (!asked.current.has('\u0000sources')) {
      asked.current.add('\u0000sources');
      readAllSources(servicesRef.current).then((sources) => {
        setSourceNames(new Map(sources.map((source) => [String(source.id), source.name || ''])));
      });
    }
    const wanted = [...new Set((list ?? []).map(firstCategoryId).filter((id) => id && !asked.current.has(id)))];
    if (wanted.length === 0) return;
    wanted.forEach((id) => asked.current.add(id));
    loadCategoryNames(servicesRef.current, wanted).catch(() => new Map()).then((names) => {
      setCategoryNames((current) => new Map([...current, ...names]));
    });
  }, [showSource, list]);

  // Removals and moves leave the list where the user had scrolled it.
  const keepScroll = () => {
    keptScroll.current = scrollRef.current?.scrollTop ?? null;
  };
  useLayoutEffect(() => {
    if (keptScroll.current === null || !scrollRef.current) return;
    scrollRef.current.scrollTop = keptScroll.current;
    keptScroll.current = null;
  }, [list]);

  const reorder = (next) => {
    keepScroll();
    setList(next);
    access.reorderCustomGroup(groupId, next.map(idOf)).catch(quietly('Reorder'));
  };
  const moveTo = (index, to) => {
    const current = listRef.current;
    if (index === to || index < 0 || to < 0 || to >= current.length) return;
    reorder(moved(current, index, to));
  };
  const remove = (streamId) => {
    keepScroll();
    setList((current) => current.filter((channel) => idOf(channel) !== streamId));
    access.removeChannelsFromCustomGroup(groupId, [streamId]).catch(quietly('Remove'));
  };
  const add = (channel) => {
    const streamId = idOf(channel);
    setList((current) => [...current, channel]);
    access.addChannelsToCustomGroup(groupId, [streamId]).catch((error) => {
      quietly('Add')(error);
      setList((current) => {
        let at = current.length - 1;
        while (at >= 0 && idOf(current[at]) !== streamId) at -= 1;
        return at < 0 ? current : [...current.slice(0, at), ...current.slice(at + 1)];
      });
    });
  };
  const rename = (next) => {
    setName(next);
    access.renameCustomGroup(groupId, next).catch(quietly('Rename'));
  };

  const members = useMemo(() => new Set((list ?? []).map(idOf)), [list]);
  const isMember = useCallback((streamId) => members.has(String(streamId)), [members]);
  const pick = (channel) => {
    if (list === null) return;
    if (members.has(idOf(channel))) remove(idOf(channel));
    else add(channel);
  };
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const current = listRef.current;
    moveTo(current.findIndex((row) => idOf(row) === active.id), current.findIndex((row) => idOf(row) === over.id));
  };

  return (
    <div className="modal-backdrop live-dialog-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal live-dialog group-manager" role="dialog" aria-modal="true" aria-label={name}
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <GroupName name={name} onRename={rename} />
          <button type="button" className="dialog-close" aria-label={t('close')} onClick={onClose}>✕</button>
        </header>
        <div className="group-manager-panes">
          <section className="group-pane group-members">
            <div className="group-pane-head">
              <h4>{t('inGroup')}{list ? <span className="group-count">{list.length}</span> : null}</h4>
              <span className="group-pane-tools">
                <span title={t('displaySourceHint')}>
                  <Toggle id={`group-source-${groupId}`} label={t('displaySource')} checked={showSource} onChange={setShowSource} />
                </span>
                <button type="button" className="btn-secondary live-dialog-small" title={t('sortHint')}
                  disabled={!list || list.length < 2} onClick={() => reorder(sortChannelsAZ(listRef.current))}>
                  <span aria-hidden="true">🔤</span> {t('sortAZ')}
                </button>
              </span>
            </div>
            <div className="group-pane-body" ref={scrollRef}>
              {list !== null && list.length === 0 && <p className="live-dialog-empty">{t('empty')}</p>}
              {list !== null && list.length > 0 && (
                <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
                  <SortableContext items={list.map(idOf)} strategy={verticalListSortingStrategy}>
                    <ul className="live-dialog-rows">
                      {list.map((channel, index) => (
                        <SortableRow key={idOf(channel)} id={idOf(channel)} className="live-dialog-row" data-stream-id={idOf(channel)}>
                          <span className="dialog-grip" aria-hidden="true">⋮⋮</span>
                          <ChannelLogo src={channel.stream_icon} name={channel.alias || channel.name} className="live-dialog-logo" />
                          <span className="live-dialog-names">
                            <span className="live-dialog-name">{shownName(channel)}</span>
                            {showSource && (
                              <span className="live-dialog-sub">{sourceCategoryLine(channel, sourceNames, categoryNames, t('unknown'))}</span>
                            )}
                          </span>
                          <span className="live-dialog-actions">
                            <button type="button" className="live-dialog-icon" title={t('moveToTop')} aria-label={t('moveToTop')}
                              disabled={index === 0} onClick={() => moveTo(index, 0)}>⤒</button>
                            <button type="button" className="live-dialog-icon" title={t('moveToBottom')} aria-label={t('moveToBottom')}
                              disabled={index === list.length - 1} onClick={() => moveTo(index, list.length - 1)}>⤓</button>
                            <button type="button" className="live-dialog-icon is-danger" title={t('remove')} aria-label={t('remove')}
                              onClick={() => remove(idOf(channel))}>✕</button>
                          </span>
                        </SortableRow>
                      ))}
                    </ul>
                  </SortableContext>
                </DndContext>
              )}
            </div>
          </section>
          <section className="group-pane group-picker">
            <ChannelPickerTree isMember={isMember} onPick={pick} ns="customGroup" services={services} />
          </section>
        </div>
        <footer className="live-dialog-foot">
          <span className="dialog-hint">{t('footer')}</span>
        </footer>
      </div>
    </div>
  );
}
