import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useRowSensors } from '../kit/SortableRow.jsx';
import VirtualList from '../kit/VirtualList.jsx';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { isHidden } from './compose.js';
import { EDITOR_TABLES, loadBlockChannels } from './editorData.js';

/**
 * A list row dragged by its handle only: a block holds rows that drag on
 * their own, and a press inside it must move just one of them.
 */
export function HandleRow({ id, as: Element = 'li', className = '', children, ...rest }) {
  const { t } = useTranslation('playlist');
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id });
  return (
    <Element ref={setNodeRef} className={`${className}${isDragging ? ' dragging' : ''}`}
      style={{ transform: CSS.Transform.toString(transform), transition }} {...rest}>
      <button type="button" className="dialog-grip playlist-editor-handle" aria-label={t('editor.dragHandle')}
        {...attributes} {...listeners}>
        ⋮⋮
      </button>
      {children}
    </Element>
  );
}

/** A name edited in place: Enter or leaving the field stores it, Escape puts it back. */
export function InlineName({ value, title, className = '', allowEmpty = false, onSave }) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  const ended = useRef(false);
  useEffect(() => setDraft(value), [value]);
  if (!editing) {
    return (
      <button type="button" className={`playlist-editor-name ${className}`} title={title}
        onClick={() => { ended.current = false; setEditing(true); }}>
        {value}
      </button>
    );
  }
  const end = (save) => {
    if (ended.current) return;
    ended.current = true;
    setEditing(false);
    const trimmed = draft.trim();
    if (save && trimmed !== value && (allowEmpty || trimmed)) onSave(trimmed);
    else setDraft(value);
  };
  return (
    <input className={`dialog-field playlist-editor-name-field ${className}`} value={draft} aria-label={title} autoFocus
      onChange={(event) => setDraft(event.target.value)} onBlur={() => end(true)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') end(true);
        if (event.key === 'Escape') {
          event.stopPropagation();
          end(false);
        }
      }} />
  );
}

function BlockChannels({ ownerId, block, showHidden, actions, query }) {
  const { t } = useTranslation('playlist');
  const sensors = useRowSensors();
  const entries = useLiveQuery(
    () => loadBlockChannels(query, ownerId, block, { showHidden }),
    ['playlistEditorBlock', ownerId, block.key, block.sourceId, block.categoryId, showHidden], null, 0, EDITOR_TABLES,
  );
  // The order of the last drop, shown until the stored rows are read again.
  const [dropped, setDropped] = useState(null);
  useEffect(() => setDropped(null), [entries]);
  if (!entries) return null;
  const shown = dropped ?? entries;
  if (shown.length === 0) return <p className="playlist-editor-note">{t('editor.blockEmpty')}</p>;
  const ids = shown.map(({ channel }) => String(channel.stream_id));
  const drop = ({ active, over }) => {
    if (!over) return;
    const from = ids.indexOf(active.id);
    const to = ids.indexOf(over.id);
    if (from === to || from < 0 || to < 0) return;
    const next = [...shown];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    setDropped(next);
    actions.reorderBlock(block, next.map(({ channel }) => String(channel.stream_id)));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        {/* A block can hold thousands of channels: only the rows in view are drawn. */}
        <div className="playlist-editor-block-channels" role="list">
          <VirtualList items={shown} getKey={({ channel }) => String(channel.stream_id)} estimateItemHeight={ROW_HEIGHT}
            overscan={8} renderItem={(entry) => <BlockChannelRow entry={entry} block={block} actions={actions} />} />
        </div>
      </SortableContext>
    </DndContext>
  );
}

const ROW_HEIGHT = 34;

function BlockChannelRow({ entry: { channel, handAdded }, block, actions }) {
  const { t } = useTranslation('playlist');
  const hidden = isHidden(channel);
  return (
    <HandleRow as="div" role="listitem" id={String(channel.stream_id)} className={`playlist-editor-channel${hidden ? ' is-hidden' : ''}`}
      data-stream-id={channel.stream_id}>
      {channel.stream_icon ? <img className="playlist-editor-logo" src={channel.stream_icon} alt="" /> : <span className="playlist-editor-logo" />}
      <span className="playlist-editor-channel-name">{channel.alias || channel.name}</span>
      {!handAdded && <span className="playlist-editor-badge" title={t('editor.dynamicTip')}>🔒 {t('editor.dynamic')}</span>}
      <button type="button" className="playlist-editor-icon" title={hidden ? t('editor.showChannel') : t('editor.hideChannel')}
        aria-label={hidden ? t('editor.showChannel') : t('editor.hideChannel')} onClick={() => actions.toggleChannel(channel)}>
        {hidden ? '◌' : '◉'}
      </button>
      {handAdded && (
        <button type="button" className="playlist-editor-icon is-danger" title={t('editor.removeCustomChannel')}
          aria-label={t('editor.removeCustomChannel')} onClick={() => actions.removeFromBlock(block, channel)}>
          ✕
        </button>
      )}
    </HandleRow>
  );
}

/** One block of the playlist's contents, draggable among the blocks. */
export default function BlockCard({ ownerId, block, folders, sourceName, isTarget, showHidden, actions, query }) {
  const { t } = useTranslation('playlist');
  const [open, setOpen] = useState(false);
  let origin = sourceName;
  if (block.custom) origin = t('editor.customCategory');
  return (
    <HandleRow id={block.key} className={`dialog-card playlist-editor-block${isTarget ? ' is-target' : ''}${block.hidden ? ' is-hidden' : ''}`}
      data-block-key={block.key}>
      <div className="playlist-editor-row">
        <button type="button" className="playlist-editor-expand" aria-expanded={open}
          aria-label={open ? t('editor.collapse') : t('editor.expand')} onClick={() => setOpen(!open)}>
          {open ? '▾' : '▸'}
        </button>
        <span className="playlist-editor-block-names">
          <span>
            <InlineName value={block.name} title={t('editor.renameCategory')} allowEmpty onSave={(name) => actions.renameBlock(block, name)} />
            {block.original && <span className="playlist-editor-orig"> {t('editor.orig', { name: block.original })}</span>}
          </span>
          <span className="playlist-editor-sub">
            {block.kind === 'link' && <>{origin} · </>}
            {t('editor.channelCount', { count: block.count })}
          </span>
        </span>
        {block.kind === 'native' && (
          <button type="button" className="playlist-editor-icon" title={block.hidden ? t('editor.showCategory') : t('editor.hideCategory')}
            aria-label={block.hidden ? t('editor.showCategory') : t('editor.hideCategory')} onClick={() => actions.toggleCategory(block)}>
            {block.hidden ? '◌' : '◉'}
          </button>
        )}
        {folders.length > 0 && (
          <select className="dialog-field playlist-editor-folder-select" title={t('editor.assignFolder')} aria-label={t('editor.assignFolder')}
            value={block.folderId && folders.some((f) => f.folder_id === block.folderId) ? block.folderId : ''}
            onChange={(event) => actions.assignFolder(block, event.target.value || null)}>
            <option value="">{t('editor.rootLevel')}</option>
            {folders.map((folder) => <option key={folder.folder_id} value={folder.folder_id}>📁 {folder.name}</option>)}
          </select>
        )}
        <button type="button" className={`playlist-editor-target${isTarget ? ' is-active' : ''}`} aria-pressed={isTarget}
          onClick={() => actions.toggleTarget(block.key)}>
          {isTarget ? t('editor.targetActive') : t('editor.target')}
        </button>
        {block.kind === 'link' && (
          <button type="button" className="playlist-editor-icon is-danger" title={t('editor.removeLink')} aria-label={t('editor.removeLink')}
            onClick={() => actions.removeLink(block)}>
            ✕
          </button>
        )}
      </div>
      {open && <BlockChannels ownerId={ownerId} block={block} showHidden={showHidden} actions={actions} query={query} />}
    </HandleRow>
  );
}
