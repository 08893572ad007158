import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem } from '../kit/ContextMenu.jsx';

/** The one-entry menu of a fixed entry that can only be hidden (All Channels, Watchlist). */
export default function HideCategoryMenu({ title, position, onClose, onHide }) {
  const { t } = useTranslation('live');
  return (
    <ContextMenu title={title} position={position} onClose={onClose} className="sidebar-menu hide-category-menu">
      <MenuItem
        icon="🚫"
        onSelect={() => {
          onClose();
          onHide();
        }}
      >
        {t('strip.hideCategory')}
      </MenuItem>
    </ContextMenu>
  );
}
