import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, arrayMove, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { useTranslation } from 'react-i18next';
import SortableRow, { useRowSensors } from '../../../kit/SortableRow.jsx';
import { MetadataBadge } from '../../../player/index.js';

export const roleLabel = (t, index) => (index === 0 ? t('teamChannels.primary') : t('teamChannels.backup', { num: index }));

/** A team's links in priority order; a finished drag hands the new order of stream ids to `onReorder`. */
export default function TeamLinkList({ links, sourceNames, onReorder, onSetPrimary, onRemove }) {
  const { t } = useTranslation('sports');
  const sensors = useRowSensors();
  const ids = links.map((link) => link.stream_id);
  const onDragEnd = ({ active, over }) => {
    if (!over || active.id === over.id) return;
    onReorder(arrayMove(ids, ids.indexOf(active.id), ids.indexOf(over.id)));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <ul className="tc-links">
          {links.map((link, index) => (
            <SortableRow key={link.stream_id} id={link.stream_id} className="tc-link" data-stream-id={link.stream_id}>
              <span className="tc-grip" aria-hidden="true">⋮⋮</span>
              <span className={`tc-role${index === 0 ? ' primary' : ''}`}>{roleLabel(t, index)}</span>
              <span className="tc-link-name">{link.channel_name || link.stream_id}</span>
              {link.source_id && <span className="tc-link-source">{sourceNames.get(String(link.source_id)) ?? ''}</span>}
              <MetadataBadge streamId={link.stream_id} place="sports" />
              {index > 0 && (
                <button type="button" className="tc-small-btn" onClick={() => onSetPrimary(link)}>{t('teamChannels.setPrimary')}</button>
              )}
              <button
                type="button"
                className="tc-icon-btn danger"
                title={t('teamChannels.removeChannel')}
                aria-label={t('teamChannels.removeChannel')}
                onClick={() => onRemove(link)}
              >✕</button>
            </SortableRow>
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}
