import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, verticalListSortingStrategy } from '@dnd-kit/sortable';
import PlaylistQueueItem from './PlaylistQueueItem.jsx';
import { applyQueueDrop, dropEdgeFor, removeQueueItem } from './queueEdits.js';
import Icon from '../kit/icons.jsx';
import './queuePanel.css';

const DRAG_AFTER_PX = 5;

function QueuePanel({ queue, playlists, progress, onClose, onPlayItem }) {
  const { t } = useTranslation(['player', 'vod', 'common']);
  const [activeId, setActiveId] = useState(null);
  const [overId, setOverId] = useState(null);
  const bodyRef = useRef(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_AFTER_PX } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const clear = () => {
    setActiveId(null);
    setOverId(null);
  };
  const { items, currentIndex } = queue;
  const playing = currentIndex >= 0 && currentIndex < items.length;
  const edge = (id) => (id === overId ? dropEdgeFor(items, activeId, overId) : null);

  return (
    <div className="playlist-queue-modal" role="dialog" aria-modal="true" aria-labelledby="playlist-queue-title" onClick={(event) => event.stopPropagation()}>
      <header className="playlist-queue-modal__header">
        <svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true">
          <path d="M4 6h12M4 12h12M4 18h8M19 15v6M16 18h6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
        </svg>
        <div className="playlist-queue-modal__heading">
          <h2 id="playlist-queue-title">{queue.activePlaylistName || t('player:playlistQueue')}</h2>
          <p>
            <span>{items.length}</span>
            {queue.isShuffle && <span>{` · ${t('player:shuffle')}`}</span>}
            {playing && (
              <span className="playlist-queue-modal__playing" title={t('player:currentlyPlaying')}>
                {t('player:playingXofY', { current: currentIndex + 1, total: items.length })}
              </span>
            )}
          </p>
        </div>
        <button type="button" className="playlist-queue-modal__close modal-close" aria-label={t('common:close')} title={t('common:close')} onClick={onClose}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <div className="playlist-queue-modal__body" ref={bodyRef}>
        {items.length === 0 ? (
          <p className="playlist-queue-modal__empty">{t('vod:noContent')}</p>
        ) : (
          <DndContext
            sensors={sensors}
            collisionDetection={closestCenter}
            autoScroll={{
              canScroll: (element) => element === bodyRef.current,
              threshold: { x: 0.2, y: 0.3 },
              acceleration: 12,
              interval: 5,
            }}
            onDragStart={({ active }) => setActiveId(active.id)}
            onDragOver={({ over }) => setOverId(over?.id ?? null)}
            onDragCancel={clear}
            onDragEnd={({ active, over }) => {
              clear();
              applyQueueDrop({ queue, playlists }, active?.id, over?.id);
            }}
          >
            <SortableContext items={items.map((item) => item.id)} strategy={verticalListSortingStrategy}>
              <ol className="playlist-queue-modal__list">
                {items.map((item, index) => (
                  <PlaylistQueueItem
                    key={item.id}
                    item={item}
                    index={index}
                    currentIndex={currentIndex}
                    progress={progress[item.id] ?? null}
                    dropEdge={edge(item.id)}
                    onPlayItem={onPlayItem}
                    onRemove={(at) => removeQueueItem({ queue, playlists }, at)}
                  />
                ))}
              </ol>
            </SortableContext>
          </DndContext>
        )}
      </div>
      <footer className="playlist-queue-modal__footer">{t('player:clickToJump')}</footer>
    </div>
  );
}

/**
 * The playback queue over the whole window: reorder, remove, jump. `queue` is
 * the queue's state and operations, `playlists` the stored playlists it plays,
 * `progress` the watch progress of its items by id.
 */
export default function PlaylistQueueModal({ isOpen, queue, playlists, progress, onClose, onPlayItem }) {
  useEffect(() => {
    if (!isOpen) return undefined;
    const onKey = (event) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);
  if (!isOpen || !queue) return null;
  return (
    <div className="playlist-queue-overlay" role="presentation" onClick={onClose}>
      <QueuePanel queue={queue} playlists={playlists} progress={progress ?? {}} onClose={onClose} onPlayItem={onPlayItem} />
    </div>
  );
}
