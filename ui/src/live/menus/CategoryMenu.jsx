import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem } from '../../kit/ContextMenu.jsx';
import { libraryAccess } from '../../library/access/index.js';
import { categoryBehind, loadPlaylistTargets } from './playlistTargets.js';

function AddToPlaylist({ categoryId, sourceId, position, onClose, access, loadTargets }) {
  const { t } = useTranslation('live');
  const [targets, setTargets] = useState(null);
  const [adding, setAdding] = useState(null);
  useEffect(() => {
    let live = true;
    loadTargets().then((list) => { if (live) setTargets(list); }).catch(() => { if (live) setTargets([]); });
    return () => { live = false; };
  }, [loadTargets]);
  const add = async (target) => {
    if (adding) return;
    setAdding(target.id);
    try {
      const behind = await categoryBehind(categoryId, sourceId);
      if (behind) await access.addCategoryToPlaylist(target.id, behind.sourceId, behind.categoryId);
    } catch {
      // the menu closes either way; the sidebar shows what was stored
    }
    onClose();
  };
  return (
    <ContextMenu title={t('menu.addCategoryToPlaylist')} position={position} onClose={onClose} className="sidebar-menu">
      {targets === null && <div className="context-menu__note">{t('menu.loading')}</div>}
      {targets?.length === 0 && <div className="context-menu__note">{t('menu.noPlaylists')}</div>}
      {targets?.map((target) => (
        <MenuItem key={`${target.isSource}:${target.id}`} onSelect={() => add(target)} disabled={Boolean(adding)}>
          {adding === target.id ? `⏳ ${target.name}` : target.name}
          {target.isSource && <span className="context-menu__badge">{t('menu.sourceBadge')}</span>}
        </MenuItem>
      ))}
    </ContextMenu>
  );
}

/**
 * A category's (or a playlist link's) menu. Probing shows only while the page
 * has a probe opener; "Hide category" only when a handler is given.
 */
export default function CategoryMenu({
  categoryId, categoryName, sourceId, sourceName, position, onClose, onManageCategories, onHideCategory,
  onRenameCategory, isPinned, onPin, onUnpin, onOpenLogoEditor, access = libraryAccess, loadTargets = loadPlaylistTargets,
}) {
  const { t } = useTranslation('live');
  const [adding, setAdding] = useState(false);
  if (adding) {
    return (
      <AddToPlaylist
        categoryId={categoryId} sourceId={sourceId} position={position} onClose={onClose} access={access}
        loadTargets={loadTargets}
      />
    );
  }
  const choose = (handler) => () => {
    onClose();
    handler();
  };
  const probe = typeof window.openChannelProbe === 'function';
  return (
    <ContextMenu title={categoryName} position={position} onClose={onClose} className="sidebar-menu">
      {isPinned
        ? <MenuItem icon="📌" onSelect={choose(() => onUnpin?.())}>{t('menu.unpinCategory')}</MenuItem>
        : <MenuItem icon="📌" onSelect={choose(() => onPin?.())}>{t('menu.pinCategory')}</MenuItem>}
      {onRenameCategory && <MenuItem onSelect={choose(() => onRenameCategory(categoryId, categoryName))}>{t('menu.renameCategory')}</MenuItem>}
      {onManageCategories && <MenuItem onSelect={choose(() => onManageCategories(sourceId, sourceName))}>{t('menu.manageCategories')}</MenuItem>}
      {onHideCategory && <MenuItem onSelect={choose(() => onHideCategory(categoryId))}>{t('menu.hideCategory')}</MenuItem>}
      {onOpenLogoEditor && (
        <MenuItem icon="🖼️" onSelect={choose(() => onOpenLogoEditor(categoryId, categoryName, sourceId))}>{t('menu.logoEditor')}</MenuItem>
      )}
      {probe && (
        <MenuItem onSelect={choose(() => window.openChannelProbe(sourceId, categoryId))}>{t('menu.probeCategory')}</MenuItem>
      )}
      <MenuItem onSelect={() => setAdding(true)}>{`${t('menu.addToPlaylist')} →`}</MenuItem>
    </ContextMenu>
  );
}
