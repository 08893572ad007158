import { useEffect, useRef, useState } from 'react';
import BarIcon from './BarIcon.jsx';

// A menu button whose list closes on a choice or a mouse press outside it.
export function Menu({ label, title, items, current, onChoose, className = '' }) {
  const [open, setOpen] = useState(false);
  const ref = useRef(null);
  useEffect(() => {
    if (!open) return undefined;
    const outside = (event) => { if (!ref.current?.contains(event.target)) setOpen(false); };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  return (
    <div className={`cb-menu ${className}`} ref={ref}>
      <button type="button" className="cb-button" title={title} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <div className="cb-menu-list" role="menu">
          {items.map((item) => (
            <button
              key={item.value}
              type="button"
              role="menuitemradio"
              aria-checked={item.value === current}
              className="cb-menu-item"
              onClick={() => { setOpen(false); onChoose(item.value); }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const aspectLabel = (mode) => (mode.includes(':') ? mode : mode[0].toUpperCase() + mode.slice(1));

/** The aspect-ratio menu: the modes shown capitalised, ratios as written. */
export function AspectMenu({ title, modes, current, onChoose }) {
  return (
    <Menu
      label={<BarIcon name="aspect" />}
      title={title}
      items={modes.map((value) => ({ value, label: aspectLabel(value) }))}
      current={current}
      onChoose={onChoose}
    />
  );
}
