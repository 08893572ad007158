import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

/** A custom playlist's menu; "Edit contents" and "Export M3U" show once their handlers are given. */
export default function PlaylistMenu({
  playlistId, playlistName, position, onClose, onEditContents, onManageCategories, onCreateCategoryFolder, onExportM3u,
  onRename, onDelete,
}) {
  const { t } = useTranslation('live');
  const bind = (handler) => handler && (() => handler(playlistId));
  const entries = [
    { key: 'contents', label: t('menu.editContents'), onSelect: bind(onEditContents) },
    { key: 'manage', label: t('menu.manageCategories'), onSelect: bind(onManageCategories) },
    { key: 'folder', label: t('menu.createCategoryFolder'), onSelect: bind(onCreateCategoryFolder) },
    { key: 'export', label: t('menu.exportM3u'), onSelect: bind(onExportM3u) },
    { key: 'rename', label: t('menu.rename'), onSelect: bind(onRename) },
    { key: 'delete', label: t('menu.delete'), onSelect: bind(onDelete), danger: true },
  ];
  return <EntryMenu title={playlistName} position={position} onClose={onClose} entries={entries} />;
}
