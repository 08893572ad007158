import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { KeyboardSensor, PointerSensor, useSensor, useSensors } from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';

/** A pointer drag starts after 5 pixels; a keyboard drag from keys on the row itself. */
export function useRowSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
}

/** A list row that can be dragged; keys typed into a field inside it never start a drag. */
export default function SortableRow({ id, disabled = false, className = '', children, ...rest }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging, isOver } = useSortable({ id, disabled });
  // The row stays a list item for assistive technology.
  const { role: _role, ...dragAttributes } = attributes;
  const onKeyDown = (event) => {
    if (event.target === event.currentTarget) listeners?.onKeyDown?.(event);
  };
  return (
    <li
      ref={setNodeRef}
      className={`${className}${isDragging ? ' dragging' : ''}${isOver ? ' drop-target' : ''}`}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      {...dragAttributes}
      {...listeners}
      onKeyDown={onKeyDown}
      {...rest}
    >
      {children}
    </li>
  );
}
