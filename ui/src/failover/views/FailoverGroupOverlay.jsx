import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, arrayMove, verticalListSortingStrategy } from '@dnd-kit/sortable';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { useSettingsStore } from '../../settings/store.js';
import { getFailoverGroupMembers, minimalChannel, reorderFailoverGroup } from './operations.js';
import { findGroupOf, isChannelStream, readChannelRow, useSourceNames } from './viewData.js';
import { DROPDOWN_WIDTH, useDropdown } from './dropdown.js';
import StreamRow from './StreamRow.jsx';
import { GearIcon, LinkIcon } from './icons.jsx';
import './failoverViews.css';

// The play handler's arguments after the channel: no internal switch, no
// category, and the mark of a choice made in the overlay, which keeps the
// player from turning to the group's primary.
export const OVERLAY_PLAY_ARGS = Object.freeze([false, null, true]);

const idOf = (member) => String(member.stream_id);

/** The current channel's group and its members; null while there is nothing to show. */
function useCurrentGroup(streamId) {
  const [group, setGroup] = useState(null);
  useEffect(() => {
    let live = true;
    setGroup(null);
    if (!isChannelStream(streamId)) return undefined;
    (async () => {
      const found = await findGroupOf(streamId);
      if (!found) return null;
      const members = await getFailoverGroupMembers(found.groupId);
      return { ...found, members: Array.isArray(members) ? members : [] };
    })().catch(() => null).then((next) => {
      if (live) setGroup(next);
    });
    return () => { live = false; };
  }, [streamId]);
  return [group, setGroup];
}

/**
 * The current channel's failover group as a bar button with its member count;
 * its drop-down switches to another member and reorders them by dragging.
 * Hidden for channels in no group or in a group of fewer than two members.
 * `onPlay(channel, ...OVERLAY_PLAY_ARGS)` plays a pick; `Badge` draws a
 * stream's quality badge; `onOpenGroups` (optional) opens the group list.
 */
export default function FailoverGroupOverlay({
  channel, onPlay, cleanDesign = true, showSource, showLabel = false, placement = 'bar', onOpenGroups, Badge = null,
}) {
  const { t } = useTranslation('settings');
  const showSourceSetting = useSettingsStore((s) => s.failoverGroupShowSource);
  const withSource = showSource ?? Boolean(showSourceSetting);
  const streamId = channel?.stream_id ?? null;
  const [group, setGroup] = useCurrentGroup(streamId);
  const dropdown = useDropdown();
  const sensors = useRowSensors();
  const sourceNames = useSourceNames(withSource && dropdown.open);
  const groupRef = useRef(group);
  groupRef.current = group;

  if (!group || group.members.length < 2) return null;
  const count = group.members.length;
  const name = group.name ?? t('failover.groupFallbackName');

  const pick = async (member) => {
    if (idOf(member) === String(streamId)) return;
    dropdown.close();
    const row = await readChannelRow(member.stream_id).catch(() => null);
    onPlay?.(row ?? minimalChannel(member), ...OVERLAY_PLAY_ARGS);
  };
  const drop = ({ active, over }) => {
    const current = groupRef.current;
    if (!over || active.id === over.id || !current) return;
    const ids = current.members.map(idOf);
    // The stored order gives every listed member its position as priority.
    const next = arrayMove(current.members, ids.indexOf(active.id), ids.indexOf(over.id))
      .map((member, index) => ({ ...member, priority: index }));
    setGroup({ ...current, members: next });
    Promise.resolve().then(() => reorderFailoverGroup(current.groupId, next.map(idOf))).catch(() => {});
  };

  const panel = dropdown.open && dropdown.position && createPortal(
    <div
      ref={dropdown.panelRef}
      className={`fo-dropdown${cleanDesign ? ' fo-clean' : ''}`}
      style={{ ...dropdown.position, width: DROPDOWN_WIDTH }}
      role="dialog"
      aria-label={name}
    >
      <header className="fo-head">
        <span className="fo-head-icon"><LinkIcon /></span>
        <span className="fo-head-titles">
          <strong className="fo-head-name">{name}</strong>
          <span className="fo-head-sub">{t('failover.streamCount', { count })}</span>
        </span>
        {onOpenGroups && (
          <button type="button" className="fo-icon-button" title={t('failover.manageGroups')} aria-label={t('failover.manageGroups')}
            onClick={() => {
              dropdown.close();
              onOpenGroups();
            }}>
            <GearIcon />
          </button>
        )}
      </header>
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
        <SortableContext items={group.members.map(idOf)} strategy={verticalListSortingStrategy}>
          <ul className="fo-list">
            {group.members.map((member) => (
              <SortableRow key={idOf(member)} id={idOf(member)} className="fo-item">
                <StreamRow
                  streamId={member.stream_id}
                  name={member.name}
                  logo={member.stream_icon}
                  sourceName={withSource ? (sourceNames.get(String(member.source_id)) || null) : null}
                  num={member.priority}
                  playing={idOf(member) === String(streamId)}
                  onPick={() => pick(member)}
                  Badge={Badge}
                  badgePlace="failover"
                  grip
                />
              </SortableRow>
            ))}
          </ul>
        </SortableContext>
      </DndContext>
    </div>,
    document.body,
  );

  return (
    <div className={`fo-widget fo-place-${placement}${cleanDesign ? ' fo-clean' : ''}`}>
      {showLabel && <span className="fo-widget-label">{t('failover.backupLabel')}</span>}
      <button
        ref={dropdown.buttonRef}
        type="button"
        className={`fo-button${dropdown.open ? ' fo-button-open' : ''}`}
        title={t('failover.overlayTooltip', { name, count })}
        aria-label={t('failover.overlayTooltip', { name, count })}
        aria-expanded={dropdown.open}
        onClick={() => dropdown.setOpen((open) => !open)}
      >
        <LinkIcon />
        <span className="fo-count">{count}</span>
      </button>
      {placement !== 'bar' && onOpenGroups && (
        <button type="button" className="fo-button" title={t('failover.manageGroups')} aria-label={t('failover.manageGroups')}
          onClick={onOpenGroups}>
          <GearIcon />
        </button>
      )}
      {panel}
    </div>
  );
}
