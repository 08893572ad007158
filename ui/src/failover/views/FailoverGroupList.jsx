import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, arrayMove, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { Toggle } from '../../kit/controls.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { ChannelLogo } from '../../logos/index.js';
import { useSettingsStore } from '../../settings/store.js';
import {
  createFailoverGroup, deleteAllFailoverGroups, deleteFailoverGroup, getFailoverGroupMembers, listFailoverGroups,
  removeChannelFromFailoverGroup, renameFailoverGroup, reorderFailoverGroup, SmartGroupingWizard,
} from './operations.js';
import { chooseSort, groupMatches, readSortPreference, saveSortPreference, sortGroups } from './sortPreference.js';
import FailoverGroupManager from './FailoverGroupManager.jsx';
import { PlacePill } from './StreamRow.jsx';
import '../../kit/dialog.css';
import './failoverViews.css';

const SORT_CHIPS = [['name', 'failover.sortName'], ['created', 'failover.sortCreated'], ['channels', 'failover.sortChannels']];
const SWITCHES = [
  ['widgets', [
    ['showFailoverLiveTvWidget', 'setShowFailoverLiveTvWidget', 'failover.showLiveTvWidget', true],
    ['showFailoverMediaBarWidget', 'setShowFailoverMediaBarWidget', 'failover.showMediaBarWidget', true],
  ]],
  ['playback', [
    ['failoverAlwaysPlayPrimary', 'setFailoverAlwaysPlayPrimary', 'failover.alwaysPlayPrimary', false],
    ['failoverKeepView', 'setFailoverKeepView', 'failover.keepView', false],
  ]],
];
const idOf = (member) => String(member.stream_id);
const ignore = () => {};

function SettingSwitches() {
  const { t } = useTranslation('settings');
  const settings = useSettingsStore();
  return (
    <div className="fo-switches">
      {SWITCHES.map(([section, rows]) => (
        <div key={section} className="fo-switch-group">
          <span className="fo-switch-title">{t(`failover.${section}Title`)}</span>
          {rows.map(([key, setter, label, fallback]) => (
            <span key={key} title={t(`${label}Hint`)}>
              <Toggle id={`fo-${key}`} label={t(label)} checked={(settings[key] ?? fallback) !== false}
                onChange={(value) => settings[setter]?.(value)} />
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}

// Enter stores a non-empty trimmed name, Escape (taken by the list's own key handling) leaves it.
function NameInput({ value, placeholder, label, onChange, onSubmit }) {
  return (
    <input className="fo-input" type="text" value={value} placeholder={placeholder} aria-label={label} autoFocus
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && value.trim()) onSubmit(value.trim());
      }}
    />
  );
}

function GroupMembers({ group, members, onReorder, onRemove }) {
  const { t } = useTranslation('settings');
  const sensors = useRowSensors();
  if (!members) return <p className="fo-note">…</p>;
  if (members.length === 0) return <p className="fo-note">{t('failover.groupEmpty')}</p>;
  const drop = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    const ids = members.map(idOf);
    // The stored order gives every listed member its position as priority.
    onReorder(group, arrayMove(members, ids.indexOf(active.id), ids.indexOf(over.id)).map((member, index) => ({ ...member, priority: index })));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
      <SortableContext items={members.map(idOf)} strategy={verticalListSortingStrategy}>
        <ul className="fo-member-list">
          {members.map((member) => (
            <SortableRow key={idOf(member)} id={idOf(member)} className="fo-member" data-stream-id={idOf(member)}>
              <span className="fo-grip" aria-hidden="true">⋮⋮</span>
              <ChannelLogo src={member.stream_icon} name={member.name} className="fo-logo" />
              <span className="fo-name">{member.name}</span>
              <PlacePill num={member.priority} />
              <button type="button" className="fo-icon-button fo-danger" title={t('failover.removeMember')}
                aria-label={t('failover.removeMember')} onClick={() => onRemove(group, member)}>✕</button>
            </SortableRow>
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}

/**
 * Every failover group: search, sort, create, rename, delete, the members of
 * the expanded groups, the feature's switches, and the doors to a group's
 * channel manager and to smart grouping. `storage` keeps the sort.
 */
export default function FailoverGroupList({ onClose, storage = globalThis.localStorage }) {
  const { t } = useTranslation('settings');
  const [groups, setGroups] = useState(null);
  const [sort, setSort] = useState(() => readSortPreference(storage));
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState(() => new Set());
  const [membersOf, setMembersOf] = useState(() => new Map());
  const [renaming, setRenaming] = useState(null);
  const [creating, setCreating] = useState(null);
  const [deleteAllStep, setDeleteAllStep] = useState(null);
  const [deleting, setDeleting] = useState(null);
  const [managing, setManaging] = useState(null);
  const [wizardOpen, setWizardOpen] = useState(false);
  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;

  const loadMembers = useCallback((groupId) => Promise.resolve()
    .then(() => getFailoverGroupMembers(groupId))
    .then((members) => setMembersOf((current) => new Map(current).set(groupId, Array.isArray(members) ? members : [])))
    .catch(ignore), []);
  const reload = useCallback(() => Promise.resolve().then(listFailoverGroups).then((list) => {
    if (Array.isArray(list)) setGroups(list);
    for (const groupId of expandedRef.current) loadMembers(groupId);
  }).catch(() => setGroups((current) => current ?? [])), [loadMembers]);
  useEffect(() => { reload(); }, [reload]);

  // Escape closes the innermost open step before the dialog itself.
  const childOpen = Boolean(managing) || wizardOpen;
  useEscapeKey(() => {
    if (renaming) setRenaming(null);
    else if (creating !== null) setCreating(null);
    else if (deleteAllStep === 'ask') setDeleteAllStep(null);
    else if (deleting) setDeleting(null);
    else if (deleteAllStep !== 'running') onClose?.();
  }, { active: !childOpen });

  const streams = (groups ?? []).reduce((sum, group) => sum + (Number(group.memberCount) || 0), 0);
  const shown = useMemo(() => sortGroups((groups ?? []).filter((group) => groupMatches(group, search, membersOf.get(group.group_id))), sort),
    [groups, search, membersOf, sort]);

  const choose = (mode) => {
    const next = chooseSort(sort, mode);
    setSort(next);
    saveSortPreference(next, storage);
  };
  const toggle = (groupId) => {
    const next = new Set(expanded);
    if (next.has(groupId)) next.delete(groupId);
    else {
      next.add(groupId);
      loadMembers(groupId);
    }
    setExpanded(next);
  };
  const create = (name) => {
    setCreating(null);
    Promise.resolve().then(() => createFailoverGroup(name)).catch(ignore).then(reload);
  };
  const rename = (groupId, name) => {
    setRenaming(null);
    Promise.resolve().then(() => renameFailoverGroup(groupId, name)).catch(ignore).then(reload);
  };
  const remove = (groupId) => {
    setDeleting(null);
    Promise.resolve().then(() => deleteFailoverGroup(groupId)).catch(ignore).then(reload);
  };
  const removeAll = () => {
    setDeleteAllStep('running');
    Promise.resolve().then(deleteAllFailoverGroups).catch(ignore).then(() => {
      setDeleteAllStep(null);
      setExpanded(new Set());
      setMembersOf(new Map());
      return reload();
    });
  };
  const reorder = (group, next) => {
    setMembersOf((current) => new Map(current).set(group.group_id, next));
    Promise.resolve().then(() => reorderFailoverGroup(group.group_id, next.map(idOf))).catch(ignore);
  };
  const removeMember = (group, member) => {
    Promise.resolve().then(() => removeChannelFromFailoverGroup(member.stream_id)).catch(ignore).then(reload);
  };

  // Drawn on the page body: the bar that opens it may fade out and leave the focus order.
  return createPortal(
    <div className="modal-backdrop fo-backdrop" role="presentation" onMouseDown={() => !childOpen && onClose?.()}>
      <div className="modal fo-dialog fo-group-list" role="dialog" aria-modal="true" aria-label={t('failover.listTitle')}
        onMouseDown={(event) => event.stopPropagation()}>
        <header className="dialog-head">
          <div className="fo-dialog-titles">
            <h3>{t('failover.listTitle')}</h3>
            <span className="fo-head-sub">{t('failover.listSummary', { groups: groups?.length ?? 0, streams })}</span>
          </div>
          <button type="button" className="dialog-close" aria-label={t('close')} onClick={onClose}>✕</button>
        </header>
        <div className="fo-toolbar">
          <input className="fo-input fo-search" type="search" value={search} placeholder={t('failover.searchGroups')}
            aria-label={t('failover.searchGroups')} onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Escape' && search) {
                event.preventDefault();
                event.stopPropagation();
                setSearch('');
              }
            }} />
          <div className="fo-chips" role="group" aria-label={t('failover.sortBy')}>
            <span className="fo-chips-label">{t('failover.sortBy')}</span>
            {SORT_CHIPS.map(([mode, label]) => (
              <button key={mode} type="button" className={`fo-chip${sort.mode === mode ? ' fo-chip-active' : ''}`}
                aria-pressed={sort.mode === mode} onClick={() => choose(mode)}>
                {t(label)}
                {sort.mode === mode && <span className="fo-chip-dir" aria-hidden="true">{sort.dir === 'asc' ? '↑' : '↓'}</span>}
              </button>
            ))}
          </div>
        </div>
        <div className="fo-actions">
          {creating === null
            ? <button type="button" className="btn-primary" onClick={() => setCreating('')}>{t('failover.createGroup')}</button>
            : <NameInput value={creating} placeholder={t('failover.groupNamePlaceholder')} label={t('failover.createGroup')}
              onChange={setCreating} onSubmit={create} />}
          <button type="button" className="btn-secondary" onClick={() => setWizardOpen(true)}>{t('failover.smartAutoGroup')}</button>
          <button type="button" className="btn-danger" disabled={!groups?.length} onClick={() => setDeleteAllStep('ask')}>
            {t('failover.deleteAll')}
          </button>
        </div>
        {deleteAllStep && (
          <div className="fo-confirm" role="alertdialog" aria-label={t('failover.deleteAllTitle')}>
            <strong>{t('failover.deleteAllTitle')}</strong>
            <p>{t('failover.deleteAllMessage', { streams })}</p>
            <div className="fo-confirm-buttons">
              <button type="button" className="btn-secondary" disabled={deleteAllStep === 'running'}
                onClick={() => setDeleteAllStep(null)}>{t('failover.cancel')}</button>
              <button type="button" className="btn-danger" disabled={deleteAllStep === 'running'} onClick={removeAll}>
                {deleteAllStep === 'running' ? t('failover.deleting') : t('failover.confirmDelete')}
              </button>
            </div>
          </div>
        )}
        <SettingSwitches />
        <div className="fo-groups">
          {groups !== null && groups.length === 0 && <p className="fo-note">{t('failover.noGroups')}</p>}
          <ul className="fo-group-rows">
            {shown.map((group) => {
              const open = expanded.has(group.group_id);
              return (
                <li key={group.group_id} className={`fo-group${open ? ' fo-group-open' : ''}`} data-group-id={group.group_id}>
                  <div className="fo-group-head">
                    <button type="button" className="fo-expand" aria-expanded={open} aria-label={group.name}
                      onClick={() => toggle(group.group_id)}>{open ? '▾' : '▸'}</button>
                    {renaming?.groupId === group.group_id
                      ? <NameInput value={renaming.draft} label={t('failover.renameGroup')}
                        onChange={(draft) => setRenaming({ groupId: group.group_id, draft })}
                        onSubmit={(name) => rename(group.group_id, name)} />
                      : (
                        <button type="button" className="fo-group-name" onClick={() => toggle(group.group_id)}
                          onDoubleClick={() => setRenaming({ groupId: group.group_id, draft: group.name ?? '' })}>
                          {group.name}
                        </button>
                      )}
                    <span className="fo-count-badge">{t('failover.streamCount', { count: Number(group.memberCount) || 0 })}</span>
                    <button type="button" className="fo-icon-button" title={t('failover.renameGroup')} aria-label={t('failover.renameGroup')}
                      onClick={() => setRenaming({ groupId: group.group_id, draft: group.name ?? '' })}>✎</button>
                    <button type="button" className="btn-secondary fo-small"
                      onClick={() => setManaging({ groupId: group.group_id, name: group.name })}>{t('failover.manageChannels')}</button>
                    {deleting === group.group_id
                      ? (
                        <span className="fo-inline-confirm">
                          <button type="button" className="btn-danger fo-small" onClick={() => remove(group.group_id)}>{t('failover.confirmDelete')}</button>
                          <button type="button" className="btn-secondary fo-small" onClick={() => setDeleting(null)}>{t('failover.cancel')}</button>
                        </span>
                      )
                      : (
                        <button type="button" className="fo-icon-button fo-danger" title={t('failover.deleteGroup')}
                          aria-label={t('failover.deleteGroup')} onClick={() => setDeleting(group.group_id)}>🗑</button>
                      )}
                  </div>
                  {open && (
                    <GroupMembers group={group} members={membersOf.get(group.group_id)} onReorder={reorder} onRemove={removeMember} />
                  )}
                </li>
              );
            })}
          </ul>
        </div>
        <footer className="fo-foot">{t('failover.listFooter')}</footer>
      </div>
      {managing && (
        <FailoverGroupManager groupId={managing.groupId} groupName={managing.name}
          onClose={() => {
            setManaging(null);
            reload();
          }} />
      )}
      {wizardOpen && (
        <SmartGroupingWizard onClose={() => {
          setWizardOpen(false);
          reload();
        }} onSaved={reload} />
      )}
    </div>,
    document.body,
  );
}
