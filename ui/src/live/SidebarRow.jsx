import { memo } from 'react';
import { useDraggable, useDroppable } from '@dnd-kit/core';
import { useTranslation } from 'react-i18next';
import OverflowText from './OverflowText.jsx';
import StripIcon from './stripIcons.jsx';
import { isDraggableRow } from './sidebarDrag.js';

const SPECIAL_ICONS = { allChannels: 'allChannels', favorites: 'favorites', individual: 'individual' };
const SPECIAL_TEXTS = { allChannels: 'strip.allChannels', favorites: 'favorites', individual: 'strip.individualChannels' };

const Count = ({ value }) => <span className="category-count">{value}</span>;

const Chevron = ({ open }) => (
  <span className={`category-chevron${open ? ' open' : ''}`} aria-hidden="true"><StripIcon name="chevron" size={12} /></span>
);

function classes(...names) {
  return names.filter(Boolean).join(' ');
}

/** The visible part of a row; `actions` never changes, so rows redraw only for their own row. */
function RowBody({ row, selected, actions }) {
  const { t } = useTranslation('live');
  const menu = (kind) => (event) => {
    event.preventDefault();
    actions.openRowMenu(kind, row, { x: event.clientX, y: event.clientY });
  };
  switch (row.type) {
    case 'source':
    case 'playlist':
      return (
        <button
          type="button"
          className={classes('category-source-header', row.type === 'playlist' && 'is-playlist', row.expanded && 'expanded')}
          aria-expanded={row.expanded}
          onClick={() => (row.type === 'source' ? actions.toggleSource(row.sourceId) : actions.togglePlaylist(row.playlistId))}
          onContextMenu={menu(row.type)}
        >
          <Chevron open={row.expanded} />
          {row.type === 'playlist' && <StripIcon name="playlist" size={14} className="strip-icon category-owner-icon" />}
          <OverflowText className="category-name">{row.name}</OverflowText>
          <Count value={row.count} />
        </button>
      );
    case 'folder':
      return (
        <button
          type="button"
          className={classes('category-folder-header', row.expanded && 'expanded', row.pinned && 'pinned')}
          aria-expanded={row.expanded}
          onClick={() => actions.toggleFolder(row)}
          onContextMenu={menu('folder')}
        >
          <Chevron open={row.expanded} />
          {row.pinned
            ? <span className="category-pin" aria-hidden="true">📌</span>
            : <StripIcon name="folder" size={14} className="strip-icon category-folder-icon" />}
          <OverflowText className="category-name">{row.name}</OverflowText>
          <Count value={row.count} />
        </button>
      );
    case 'category':
    case 'link':
      return (
        <button
          type="button"
          className={classes('category-item', row.type === 'link' && 'playlist-link-item', selected && 'selected', row.pinned && 'pinned')}
          aria-pressed={selected}
          onClick={() => actions.select(row.type === 'link' ? `__plcat_${row.linkId}` : row.categoryId)}
          onContextMenu={menu('category')}
        >
          {row.pinned && <span className="category-pin" aria-hidden="true">📌</span>}
          <OverflowText className="category-name">{row.name}</OverflowText>
          <Count value={row.count} />
        </button>
      );
    case 'special':
      if (row.kind === 'empty') {
        return <div className="category-empty-hint">{t('strip.emptyPlaylist')}</div>;
      }
      return (
        <button
          type="button"
          className={classes('category-item', 'category-special', selected && 'selected')}
          aria-pressed={selected}
          onClick={() => actions.select(row.key)}
        >
          <StripIcon name={SPECIAL_ICONS[row.kind]} size={14} className="strip-icon category-special-icon" />
          <OverflowText className="category-name">{t(SPECIAL_TEXTS[row.kind])}</OverflowText>
          <Count value={row.count} />
        </button>
      );
    default:
      return null;
  }
}

const rowClass = (row, extra) => classes(
  'sidebar-row',
  `sidebar-row--${row.type}`,
  row.type === 'special' && `sidebar-row--${row.kind}`,
  row.folderChild && 'folder-child',
  row.type === 'link' && row.folderChild && row.playlistId && 'playlist-folder-child',
  extra,
);

// A row that can be picked up and dropped on: a pointer drag starts after 5 px
// while dragging is allowed; in the plain list the row itself also takes keys.
function DraggableRow({ row, selected, actions, dragEnabled, mark, dragging, style, plain }) {
  const { setNodeRef: setDropRef } = useDroppable({ id: row.key, disabled: !dragEnabled });
  const { setNodeRef: setDragRef, listeners, attributes } = useDraggable({ id: row.key, disabled: !dragEnabled });
  const setRef = (node) => {
    setDropRef(node);
    setDragRef(node);
  };
  const keyboard = plain ? {
    tabIndex: dragEnabled ? 0 : -1,
    onKeyDown: (event) => {
      if (event.target === event.currentTarget) listeners?.onKeyDown?.(event);
    },
  } : {};
  return (
    <div
      ref={setRef}
      className={rowClass(row, classes('sortable-sidebar-item', dragging && 'dragging', mark && `drop-${mark}`))}
      style={style}
      data-row-key={row.key}
      aria-roledescription={attributes['aria-roledescription']}
      aria-describedby={attributes['aria-describedby']}
      onPointerDown={listeners?.onPointerDown}
      {...keyboard}
    >
      <RowBody row={row} selected={selected} actions={actions} />
    </div>
  );
}

function StaticRow({ row, selected, actions, style }) {
  return (
    <div className={rowClass(row)} style={style} data-row-key={row.key}>
      <RowBody row={row} selected={selected} actions={actions} />
    </div>
  );
}

/** One row of the strip's tree (header, folder, category, link or special entry). */
function SidebarRow(props) {
  return isDraggableRow(props.row) ? <DraggableRow {...props} /> : <StaticRow {...props} />;
}

export default memo(SidebarRow);
