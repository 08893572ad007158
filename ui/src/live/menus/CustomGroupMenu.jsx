import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

export default function CustomGroupMenu({ groupId, groupName, position, onClose, onManage, onDelete }) {
  const { t } = useTranslation('live');
  const entries = [
    { key: 'manage', label: t('menu.manageGroup'), onSelect: onManage && (() => onManage(groupId, groupName)) },
    { key: 'delete', label: t('menu.deleteGroup'), onSelect: onDelete && (() => onDelete(groupId, groupName)), danger: true },
  ];
  return <EntryMenu title={groupName} position={position} onClose={onClose} entries={entries} />;
}
