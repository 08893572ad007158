import { useCallback, useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import {
  DndContext, DragOverlay, KeyboardSensor, PointerSensor, closestCenter, pointerWithin, useSensor, useSensors,
} from '@dnd-kit/core';
import { useTranslation } from 'react-i18next';
import { dropMark } from './sidebarDrag.js';

// Under the pointer first; the keyboard has no pointer, so the nearest row then.
const underPointer = (args) => {
  const hits = pointerWithin(args);
  return hits.length > 0 ? hits : closestCenter(args);
};

/**
 * The drag and drop around the strip's tree. `children` is called with the
 * drag state: `{ activeKey, markOf(row) }`. A drop is handed to `onDrop`
 * (active key, over key); the keyboard moves rows only in the plain list.
 */
export default function SidebarDnd({ rows, plain, onDrop, children }) {
  const { t } = useTranslation('live');
  const [activeKey, setActiveKey] = useState(null);
  const [overKey, setOverKey] = useState(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor),
  );
  const usedSensors = plain ? sensors : sensors.slice(0, 1);

  const indexByKey = useMemo(() => new Map(rows.map((row, index) => [row.key, index])), [rows]);
  const rowOf = useCallback((key) => rows[indexByKey.get(key)] ?? null, [rows, indexByKey]);
  const active = activeKey === null ? null : rowOf(activeKey);
  const over = overKey === null ? null : rowOf(overKey);
  const markOf = useCallback(
    (row) => dropMark(row, active, over, (key) => indexByKey.get(key) ?? -1),
    [active, over, indexByKey],
  );

  const reset = () => {
    setActiveKey(null);
    setOverKey(null);
  };
  const nameOf = (id) => rowOf(id)?.name ?? String(id);
  const accessibility = {
    screenReaderInstructions: { draggable: t('strip.drag.instructions') },
    announcements: {
      onDragStart: ({ active: picked }) => t('strip.drag.pickedUp', { name: nameOf(picked.id) }),
      onDragOver: ({ active: picked, over: target }) => (target
        ? t('strip.drag.over', { name: nameOf(picked.id), target: nameOf(target.id) }) : undefined),
      onDragEnd: ({ active: picked, over: target }) => (target
        ? t('strip.drag.dropped', { name: nameOf(picked.id), target: nameOf(target.id) }) : undefined),
      onDragCancel: ({ active: picked }) => t('strip.drag.cancelled', { name: nameOf(picked.id) }),
    },
  };

  return (
    <DndContext
      sensors={usedSensors}
      collisionDetection={underPointer}
      accessibility={accessibility}
      onDragStart={({ active: picked }) => setActiveKey(picked.id)}
      onDragOver={({ over: target }) => setOverKey(target?.id ?? null)}
      onDragEnd={({ active: picked, over: target }) => {
        reset();
        if (target && target.id !== picked.id) onDrop(picked.id, target.id);
      }}
      onDragCancel={reset}
    >
      {children({ activeKey, markOf })}
      {/* Above everything: the strip's own surface would otherwise be its frame. */}
      {createPortal(
        <DragOverlay dropAnimation={null}>
          {active ? <div className="sidebar-drag-ghost">{active.name}</div> : null}
        </DragOverlay>,
        document.body,
      )}
    </DndContext>
  );
}
