import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

export default function FavoritesMenu({ position, onClose, onManageFavorites, onHide }) {
  const { t } = useTranslation('live');
  const entries = [
    { key: 'manage', icon: '⭐', label: t('menu.manageFavorites'), onSelect: onManageFavorites },
    { key: 'hide', icon: '🚫', label: t('menu.hideCategory'), onSelect: onHide },
  ];
  return <EntryMenu title={t('favorites')} position={position} onClose={onClose} entries={entries} />;
}
