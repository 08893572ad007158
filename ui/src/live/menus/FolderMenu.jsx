import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

export default function FolderMenu({
  folderId, folderName, sourceId, sourceName, position, onClose, isPinned, onPin, onUnpin, onManageFolder,
  onManageCategories,
}) {
  const { t } = useTranslation('live');
  const entries = [
    isPinned
      ? { key: 'unpin', icon: '📌', label: t('menu.unpinFolder'), onSelect: onUnpin }
      : { key: 'pin', icon: '📌', label: t('menu.pinFolder'), onSelect: onPin },
    {
      key: 'folder', icon: '📂', label: t('menu.manageFolder'),
      onSelect: onManageFolder && (() => onManageFolder(folderId, folderName, sourceId, sourceName)),
    },
    { key: 'manage', icon: '⚙️', label: t('menu.manageCategories'), onSelect: onManageCategories && (() => onManageCategories(sourceId)) },
  ];
  return <EntryMenu title={`📁 ${folderName}`} position={position} onClose={onClose} entries={entries} />;
}
