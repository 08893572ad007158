import { useTranslation } from 'react-i18next';
import EntryMenu from './entries.jsx';

/** A source header's menu. "Manage VOD categories" shows once a handler for it is given. */
export default function SourceMenu({
  sourceId, sourceName, position, onClose, onManageCategories, onCreateCategoryFolder, onManageVodCategories,
  onEditSource, onEditEpg,
}) {
  const { t } = useTranslation('live');
  const entries = [
    { key: 'manage', label: t('menu.manageCategories'), onSelect: onManageCategories && (() => onManageCategories(sourceId)) },
    { key: 'folder', label: t('menu.createCategoryFolder'), onSelect: onCreateCategoryFolder && (() => onCreateCategoryFolder(sourceId)) },
    { key: 'vod', label: t('menu.manageVodCategories'), onSelect: onManageVodCategories && (() => onManageVodCategories(sourceId)) },
    { key: 'edit', label: t('menu.editSource'), onSelect: onEditSource && (() => onEditSource(sourceId)) },
    { key: 'epg', label: t('menu.editEpg'), onSelect: onEditEpg && (() => onEditEpg(sourceId)) },
  ];
  return <EntryMenu title={sourceName} position={position} onClose={onClose} entries={entries} />;
}
