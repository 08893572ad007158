import { useEffect, useMemo, useRef } from 'react';
import SidebarRow from './SidebarRow.jsx';
import { estimateRowHeight, plainStickyTops } from './rows.js';
import { rowShowsSelection } from './selection.js';
import { useRevealSelection } from './useRevealSelection.js';

const HEADER_STICKY = { position: 'sticky', top: 0, zIndex: 100 };
const isHeader = (row) => row.type === 'source' || row.type === 'playlist';

/**
 * The rows as blocks: one per owner, and inside it one per folder with its
 * open entries, so that stuck rows stay inside the block they belong to.
 */
export function blocksOf(rows) {
  const owners = [];
  let owner = null;
  let folder = null;
  for (const row of rows) {
    if (isHeader(row)) {
      owner = { header: row, parts: [] };
      folder = null;
      owners.push(owner);
    } else if (!owner) {
      continue;
    } else if (row.type === 'folder') {
      folder = { folder: row, children: [] };
      owner.parts.push(folder);
    } else if (row.folderChild && folder && row.folderId === folder.folder.folderId) {
      folder.children.push(row);
    } else {
      folder = null;
      owner.parts.push({ row });
    }
  }
  return owners;
}

/** How much of the area's top the stuck rows cover above the row at `index`. */
export function stuckHeightAbove(rows, index, stickyTops) {
  let start = index;
  while (start > 0 && !isHeader(rows[start])) start -= 1;
  if (!isHeader(rows[start]) || start === index) return 0;
  let height = estimateRowHeight(rows[start]);
  const target = rows[index];
  for (let k = start + 1; k < index; k += 1) {
    const row = rows[k];
    if (!stickyTops.has(row.key)) continue;
    const grows = row.pinned;
    const holdsTarget = row.type === 'folder' && target.folderChild && target.folderId === row.folderId;
    if (grows || holdsTarget) height += estimateRowHeight(row);
  }
  return height;
}

function rowElement(area, key) {
  return [...area.querySelectorAll('[data-row-key]')].find((element) => element.dataset.rowKey === key) ?? null;
}

/** Scrolls the least needed so the row shows below the stuck rows; `alignTop` puts it right below them. */
function scrollBelowStuck(area, element, stuck, alignTop = false) {
  const box = area.getBoundingClientRect();
  const rect = element.getBoundingClientRect();
  const limit = box.top + stuck;
  if (alignTop || rect.top < limit) area.scrollTop -= limit - rect.top;
  else if (rect.bottom > box.bottom) area.scrollTop += rect.bottom - box.bottom;
}

/**
 * The strip's tree drawn whole, without the virtual list: the fallback after
 * the virtual list failed. Headers, pinned entries and open folder headers
 * stick at the top of their blocks.
 */
export default function PlainCategoryList({
  rows, selection, visible, scrollRef, actions, dragEnabled, drag, openedFolder,
}) {
  const stickyTops = useMemo(() => plainStickyTops(rows), [rows]);
  const styles = useMemo(() => {
    const map = new Map();
    for (const [key, { top, zIndex }] of stickyTops) map.set(key, { position: 'sticky', top: `${top}px`, zIndex });
    return map;
  }, [stickyTops]);
  const blocks = useMemo(() => blocksOf(rows), [rows]);

  useRevealSelection(rows, selection, visible, (index) => {
    const area = scrollRef.current;
    const element = area ? rowElement(area, rows[index].key) : null;
    if (!element) return false;
    scrollBelowStuck(area, element, stuckHeightAbove(rows, index, stickyTops));
    return true;
  });

  useEffect(() => {
    const area = scrollRef.current;
    if (!openedFolder || !area) return;
    const index = rows.findIndex((row) => row.key === openedFolder.key);
    const element = index < 0 ? null : rowElement(area, openedFolder.key);
    if (element) scrollBelowStuck(area, element, stuckHeightAbove(rows, index, stickyTops), true);
  }, [openedFolder]); // eslint-disable-line react-hooks/exhaustive-deps

  const drawRow = (row, style) => (
    <SidebarRow
      key={row.key}
      row={row}
      selected={rowShowsSelection(row, selection)}
      actions={actions}
      dragEnabled={dragEnabled}
      dragging={drag.activeKey === row.key}
      mark={drag.markOf(row)}
      style={style}
      plain
    />
  );

  return (
    <div className="plain-sidebar">
      {blocks.map(({ header, parts }) => (
        <div key={header.key} className="sidebar-owner-block">
          {drawRow(header, HEADER_STICKY)}
          {parts.map((part) => (part.folder ? (
            <div key={part.folder.key} className="sidebar-folder-block">
              {drawRow(part.folder, styles.get(part.folder.key))}
              {part.children.map((row) => drawRow(row, styles.get(row.key)))}
            </div>
          ) : drawRow(part.row, styles.get(part.row.key))))}
        </div>
      ))}
    </div>
  );
}
