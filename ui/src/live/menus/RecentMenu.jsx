import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

export default function RecentMenu({ position, onClose, onClearRecent, onHide }) {
  const { t } = useTranslation('live');
  const entries = [
    { key: 'clear', icon: '🗑️', label: t('menu.clearRecent'), onSelect: onClearRecent },
    { key: 'hide', icon: '🚫', label: t('menu.hideCategory'), onSelect: onHide },
  ];
  return <EntryMenu title={t('recentlyViewed')} position={position} onClose={onClose} entries={entries} />;
}
