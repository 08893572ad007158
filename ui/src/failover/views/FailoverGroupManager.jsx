import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, arrayMove, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { Toggle } from '../../kit/controls.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { ChannelLogo } from '../../logos/index.js';
import { ChannelPickerTree, firstCategoryId, sourceCategoryLine } from '../../live/index.js';
import {
  addChannelToFailoverGroup, getFailoverGroupMembers, moveChannelToFailoverGroup, removeChannelFromFailoverGroup,
  renameFailoverGroup, reorderFailoverGroup, suggestBackupChannels,
} from './operations.js';
import { readCategoryNames, readChannelRows, useSourceNames } from './viewData.js';
import { PlacePill } from './StreamRow.jsx';
import '../../kit/dialog.css';
import './failoverViews.css';

const idOf = (channel) => String(channel.stream_id);
const shownName = (channel) => channel?.alias || channel?.name || String(channel?.stream_id ?? '');
const ignore = () => {};

// The group's name in the header, edited in place: Enter stores a changed,
// non-empty name; Escape leaves it as it was.
function GroupName({ name, onRename }) {
  const { t } = useTranslation('settings');
  const [draft, setDraft] = useState(null);
  if (draft === null) {
    return (
      <button type="button" className="fo-title-button" title={t('failover.renameGroup')} onClick={() => setDraft(name)}>
        <h3>{name}</h3>
        <span className="fo-pencil" aria-hidden="true">✎</span>
      </button>
    );
  }
  const finish = (store) => {
    const trimmed = draft.trim();
    setDraft(null);
    if (store && trimmed && trimmed !== name) onRename(trimmed);
  };
  return (
    <input className="fo-input" type="text" value={draft} aria-label={t('failover.renameGroup')} autoFocus
      onChange={(event) => setDraft(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(true);
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }} />
  );
}

/** Backups for the primary, without the channels already in the group; null while they are being found. */
function useSuggestions(list) {
  const [suggestions, setSuggestions] = useState([]);
  const primary = list?.[0] ?? null;
  const memberKey = (list ?? []).map(idOf).join('\u0000');
  useEffect(() => {
    if (!primary) {
      setSuggestions([]);
      return undefined;
    }
    let live = true;
    const members = new Set(memberKey.split('\u0000'));
    setSuggestions(null);
    Promise.resolve().then(() => suggestBackupChannels(primary)).catch(() => []).then((found) => {
      if (!live) return;
      setSuggestions((Array.isArray(found) ? found : []).filter((entry) => entry?.channel && !members.has(idOf(entry.channel))));
    });
    return () => { live = false; };
  }, [memberKey]); // eslint-disable-line react-hooks/exhaustive-deps
  return suggestions;
}

/**
 * One failover group's channels: its members in order on the left (drag to
 * reorder, top is the primary; remove; rename the group), the channel tree and
 * the suggested backups to add from on the right. A channel that is in another
 * group shows a banner that offers to move it here.
 */
export default function FailoverGroupManager({ groupId, groupName, onClose, services }) {
  const { t } = useTranslation('settings');
  const [name, setName] = useState(groupName ?? '');
  const [list, setList] = useState(null);
  const [showSource, setShowSource] = useState(false);
  const [categoryNames, setCategoryNames] = useState(() => new Map());
  const [conflict, setConflict] = useState(null);
  const listRef = useRef(list);
  listRef.current = list;
  const sensors = useRowSensors();
  const sourceNames = useSourceNames(true);
  const suggestions = useSuggestions(list);
  useEscapeKey(() => (conflict ? setConflict(null) : onClose?.()));

  useEffect(() => {
    let live = true;
    (async () => {
      const members = await getFailoverGroupMembers(groupId);
      const rows = await readChannelRows((members ?? []).map(idOf)).catch(() => new Map());
      return (members ?? []).map((member) => ({ ...member, ...(rows.get(idOf(member)) ?? {}) }));
    })().catch(() => []).then((next) => {
      if (live) setList(next);
    });
    return () => { live = false; };
  }, [groupId]);

  useEffect(() => {
    if (!showSource || !list) return;
    const wanted = [...new Set(list.map(firstCategoryId).filter((id) => id && !categoryNames.has(id)))];
    if (wanted.length === 0) return;
    readCategoryNames(wanted).catch(() => new Map()).then((names) => {
      setCategoryNames((current) => new Map([...current, ...wanted.map((id) => [id, names.get(id) ?? ''])]));
    });
  }, [showSource, list]); // eslint-disable-line react-hooks/exhaustive-deps

  const append = (channel) => setList((current) => (current.some((row) => idOf(row) === idOf(channel)) ? current : [...current, channel]));
  const add = (channel) => {
    setConflict(null);
    Promise.resolve().then(() => addChannelToFailoverGroup(groupId, channel.stream_id)).then(
      () => append(channel),
      (error) => {
        if (error?.code !== 'ALREADY_IN_GROUP') return;
        setConflict({ channel, group: error.existingGroupName || error.existingGroupId || '', error: null });
      },
    );
  };
  const move = () => {
    const { channel } = conflict;
    Promise.resolve().then(() => moveChannelToFailoverGroup(groupId, channel.stream_id)).then(
      () => {
        setConflict(null);
        append(channel);
      },
      (error) => setConflict((current) => current && { ...current, error: error?.message || t('failover.moveFailed') }),
    );
  };
  const remove = (streamId) => {
    setList((current) => current.filter((row) => idOf(row) !== streamId));
    Promise.resolve().then(() => removeChannelFromFailoverGroup(streamId)).catch(ignore);
  };
  const rename = (next) => {
    setName(next);
    Promise.resolve().then(() => renameFailoverGroup(groupId, next)).catch(ignore);
  };
  const drop = ({ active, over }) => {
    const current = listRef.current;
    if (!over || active.id === over.id || !current) return;
    const ids = current.map(idOf);
    const next = arrayMove(current, ids.indexOf(active.id), ids.indexOf(over.id));
    setList(next);
    Promise.resolve().then(() => reorderFailoverGroup(groupId, next.map(idOf))).catch(ignore);
  };

  const members = useMemo(() => new Set((list ?? []).map(idOf)), [list]);
  const isMember = useCallback((streamId) => members.has(String(streamId)), [members]);
  const pick = (channel) => {
    if (list === null) return;
    if (members.has(idOf(channel))) remove(idOf(channel));
    else add(channel);
  };

  return (
    <div className="modal-backdrop fo-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal fo-dialog fo-manager" role="dialog" aria-modal="true" aria-label={name}
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <GroupName name={name} onRename={rename} />
          <button type="button" className="dialog-close" aria-label={t('close')} onClick={onClose}>✕</button>
        </header>
        {conflict && (
          <div className="fo-conflict" role="alert">
            <span>{t('failover.conflict', { channel: shownName(conflict.channel), group: conflict.group })}</span>
            {conflict.error && <span className="fo-conflict-error">{conflict.error}</span>}
            <span className="fo-conflict-buttons">
              <button type="button" className="btn-primary fo-small" onClick={move}>{t('failover.conflictMove', { group: conflict.group })}</button>
              <button type="button" className="btn-secondary fo-small" onClick={() => setConflict(null)}>{t('failover.dismiss')}</button>
            </span>
          </div>
        )}
        <div className="fo-manager-panes">
          <section className="fo-pane">
            <div className="fo-pane-head">
              <h4>{t('failover.members')}{list ? <span className="fo-count-badge">{list.length}</span> : null}</h4>
              <Toggle id={`fo-source-${groupId}`} label={t('failover.displaySource')} checked={showSource} onChange={setShowSource} />
            </div>
            <div className="fo-pane-body">
              {list !== null && list.length === 0 && <p className="fo-note">{t('failover.groupEmpty')}</p>}
              {list !== null && list.length > 0 && (
                <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
                  <SortableContext items={list.map(idOf)} strategy={verticalListSortingStrategy}>
                    <ul className="fo-member-list">
                      {list.map((channel, index) => (
                        <SortableRow key={idOf(channel)} id={idOf(channel)} className="fo-member" data-stream-id={idOf(channel)}>
                          <span className="fo-grip" aria-hidden="true">⋮⋮</span>
                          <ChannelLogo src={channel.stream_icon} name={shownName(channel)} className="fo-logo" />
                          <span className="fo-names">
                            <span className="fo-name">{shownName(channel)}</span>
                            {showSource && (
                              <span className="fo-source">{sourceCategoryLine(channel, sourceNames, categoryNames, t('failover.unknown'))}</span>
                            )}
                          </span>
                          <PlacePill num={index} />
                          <button type="button" className="fo-icon-button fo-danger" title={t('failover.removeMember')}
                            aria-label={t('failover.removeMember')} onClick={() => remove(idOf(channel))}>✕</button>
                        </SortableRow>
                      ))}
                    </ul>
                  </SortableContext>
                </DndContext>
              )}
            </div>
          </section>
          <section className="fo-pane fo-picker-pane">
            <ChannelPickerTree isMember={isMember} onPick={pick} ns="settings" keyPrefix="failover.picker"
              {...(services ? { services } : {})} />
            {list?.length > 0 && (suggestions === null || suggestions.length > 0) && (
              <div className="fo-suggestions">
                <h4>{t('failover.suggestedTitle')}</h4>
                {suggestions === null && <p className="fo-note">{t('failover.checking')}</p>}
                {suggestions?.map(({ channel, score, reason }) => (
                  <div key={idOf(channel)} className="fo-suggestion" data-stream-id={idOf(channel)}>
                    <ChannelLogo src={channel.stream_icon} name={shownName(channel)} className="fo-logo" />
                    <span className="fo-names">
                      <span className="fo-name">{shownName(channel)}</span>
                      <span className="fo-source">{`${sourceNames.get(String(channel.source_id)) || channel.source_id || ''} • ${reason ?? ''}`}</span>
                    </span>
                    <span className="fo-score">{`${Math.round((Number(score) || 0) * 100)}%`}</span>
                    <button type="button" className="btn-secondary fo-small" onClick={() => add(channel)}>{t('failover.addSuggestion')}</button>
                  </div>
                ))}
              </div>
            )}
          </section>
        </div>
        <footer className="fo-foot">{t('failover.managerFooter')}</footer>
      </div>
    </div>
  );
}
