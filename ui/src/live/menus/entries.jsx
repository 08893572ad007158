import ContextMenu, { MenuItem } from '../../kit/ContextMenu.jsx';

/**
 * A sidebar menu from a list of entries `{ key, icon, label, onSelect }`;
 * an entry without a handler is left out, and choosing one closes the menu
 * before its handler runs.
 */
export default function EntryMenu({ title, position, onClose, entries, className = '' }) {
  return (
    <ContextMenu title={title} position={position} onClose={onClose} className={`sidebar-menu ${className}`.trim()}>
      {entries.filter((entry) => typeof entry.onSelect === 'function').map((entry) => (
        <MenuItem
          key={entry.key}
          icon={entry.icon}
          danger={entry.danger}
          onSelect={() => {
            onClose();
            entry.onSelect();
          }}
        >
          {entry.label}
        </MenuItem>
      ))}
    </ContextMenu>
  );
}
