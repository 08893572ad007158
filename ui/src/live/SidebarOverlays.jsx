import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import NameDialog from '../kit/NameDialog.jsx';
import { CategoryLogoEditor, EpgEditorModal } from '../epg/index.js';
import { CategoryManager } from '../sourceSettings/index.js';
import { PlaylistEditor, exportPlaylistFile } from '../playlists/index.js';
import { useToastStore } from '../uiState/toasts.js';
import CreateCustomOptionDialog from './CreateCustomOptionDialog.jsx';
import CustomGroupManager from './CustomGroupManager.jsx';
import FavoritesManager from './FavoritesManager.jsx';
import HideCategoryMenu from './HideCategoryMenu.jsx';
import CategoryMenu from './menus/CategoryMenu.jsx';
import CustomGroupMenu from './menus/CustomGroupMenu.jsx';
import FavoritesMenu from './menus/FavoritesMenu.jsx';
import FolderMenu from './menus/FolderMenu.jsx';
import PlaylistMenu from './menus/PlaylistMenu.jsx';
import RecentMenu from './menus/RecentMenu.jsx';
import SourceMenu from './menus/SourceMenu.jsx';

/**
 * The open menu of the strip. `menu`: { kind, position, ... } as the strip
 * opened it; `open(dialog)` shows a dialog; `ctx` carries the strip's
 * actions, pins, owner names and `onEditSource`.
 */
/** Exports a playlist to a file the user picks; the outcome shows as a toast (nothing for a cancelled dialog). */
async function exportWithToast(playlistId, name, t) {
  const result = await exportPlaylistFile(playlistId, name);
  const { addToast } = useToastStore.getState();
  if (result.outcome === 'saved') addToast(t('playlist:editor.exportDone'), 'success');
  if (result.outcome === 'failed') addToast(t('playlist:editor.exportFailed', { error: result.error }), 'error');
}

export function SidebarMenu({ menu, onClose, open, ctx }) {
  const { t } = useTranslation('live');
  if (!menu) return null;
  const { actions } = ctx;
  const base = { position: menu.position, onClose };
  const manage = (ownerId, extra = {}) => open({ kind: 'categoryManager', ownerId, displayName: ctx.ownerName(ownerId), ...extra });
  switch (menu.kind) {
    case 'allChannels':
      return <HideCategoryMenu {...base} title={t('strip.allChannels')} onHide={() => actions.hideEntry('allChannels')} />;
    case 'watchlist':
      return <HideCategoryMenu {...base} title={t('strip.watchlist')} onHide={() => actions.hideEntry('watchlist')} />;
    case 'favorites':
      return (
        <FavoritesMenu {...base} onManageFavorites={() => open({ kind: 'favoritesManager' })}
          onHide={() => actions.hideEntry('favorites')} />
      );
    case 'recent':
      return <RecentMenu {...base} onClearRecent={() => open({ kind: 'clearRecent' })} onHide={() => actions.hideEntry('recent')} />;
    case 'group':
      return (
        <CustomGroupMenu {...base} groupId={menu.groupId} groupName={menu.groupName}
          onManage={(groupId, groupName) => open({ kind: 'groupManager', groupId, groupName })}
          onDelete={(groupId) => open({ kind: 'deleteGroup', groupId })} />
      );
    case 'source': {
      const { sourceId } = menu.row;
      return (
        <SourceMenu {...base} sourceId={sourceId} sourceName={ctx.ownerName(sourceId)}
          onManageCategories={(id) => manage(id)}
          onCreateCategoryFolder={(id) => manage(id, { initialCreateFolder: true })}
          onEditSource={ctx.onEditSource ? (id) => ctx.onEditSource(id) : undefined}
          onEditEpg={(id) => open({ kind: 'epgEditor', sourceId: id, sourceName: ctx.ownerName(id) })} />
      );
    }
    case 'playlist': {
      const { playlistId, name } = menu.row;
      return (
        <PlaylistMenu {...base} playlistId={playlistId} playlistName={name}
          onEditContents={(id) => open({ kind: 'playlistEditor', playlistId: id, name })}
          onExportM3u={(id) => exportWithToast(id, name, t)}
          onManageCategories={(id) => manage(id)}
          onCreateCategoryFolder={(id) => manage(id, { initialCreateFolder: true })}
          onRename={(id) => open({ kind: 'renamePlaylist', playlistId: id, name })}
          onDelete={(id) => open({ kind: 'deletePlaylist', playlistId: id })} />
      );
    }
    case 'category': {
      const { row } = menu;
      const isLink = row.type === 'link';
      const ownerId = isLink ? row.playlistId : row.sourceId;
      return (
        <CategoryMenu {...base}
          categoryId={isLink ? `link:${row.linkId}` : row.categoryId}
          categoryName={row.name}
          sourceId={ownerId}
          sourceName={ctx.ownerName(ownerId)}
          onManageCategories={(id) => manage(id)}
          onHideCategory={isLink ? undefined : (id) => actions.hideCategory(id)}
          onRenameCategory={(categoryId, name) => open({ kind: 'renameCategory', categoryId, name })}
          isPinned={row.pinned}
          onPin={() => ctx.setCategoryPinned(row.key, true)}
          onUnpin={() => ctx.setCategoryPinned(row.key, false)}
          onOpenLogoEditor={(categoryId, categoryName, sourceId) => open({ kind: 'logoEditor', categoryId, categoryName, sourceId })} />
      );
    }
    case 'folder': {
      const { row } = menu;
      return (
        <FolderMenu {...base} folderId={row.folderId} folderName={row.name} sourceId={row.ownerId}
          sourceName={ctx.ownerName(row.ownerId)} isPinned={row.pinned}
          onPin={() => ctx.setFolderPinned(row.key, true)}
          onUnpin={() => ctx.setFolderPinned(row.key, false)}
          onManageFolder={(folderId, folderName, ownerId) => manage(ownerId, { initialBulkFolder: { folder_id: folderId, name: folderName } })}
          onManageCategories={(id) => manage(id)} />
      );
    }
    default:
      return null;
  }
}

function DialogBody({ dialog, onClose, ctx }) {
  const { t } = useTranslation('live');
  const { actions } = ctx;
  const confirm = (title, message, action) => (
    <ConfirmDialog title={title} message={message} confirmLabel={t('strip.confirm')} cancelLabel={t('strip.cancel')}
      onCancel={onClose} onConfirm={() => { onClose(); action(); }} />
  );
  switch (dialog.kind) {
    case 'renameCategory':
      return (
        <NameDialog title={t('strip.renameCategory.title')} message={t('strip.renameCategory.message')}
          placeholder={t('strip.renameCategory.placeholder')} initial={dialog.name} saveLabel={t('strip.renameCategory.save')}
          cancelLabel={t('strip.cancel')} onCancel={onClose}
          onSave={(name) => { onClose(); actions.renameCategory(dialog.categoryId, dialog.name, name); }} />
      );
    case 'renamePlaylist':
      return (
        <NameDialog title={t('strip.renamePlaylist.title')} message={t('strip.renamePlaylist.message')}
          placeholder={t('strip.renamePlaylist.placeholder')} initial={dialog.name} saveLabel={t('strip.renamePlaylist.save')}
          cancelLabel={t('strip.cancel')} onCancel={onClose}
          onSave={(name) => { onClose(); actions.renamePlaylist(dialog.playlistId, name); }} />
      );
    case 'deleteGroup':
      return confirm(t('strip.deleteGroup.title'), t('strip.deleteGroup.message'), () => actions.deleteGroup(dialog.groupId));
    case 'deletePlaylist':
      return confirm(t('strip.deletePlaylist.title'), t('strip.deletePlaylist.message'), () => actions.deletePlaylist(dialog.playlistId));
    case 'clearRecent':
      return confirm(t('strip.clearRecent.title'), t('strip.clearRecent.message'), () => actions.clearRecent());
    case 'create':
      return (
        <CreateCustomOptionDialog isOpen onClose={onClose}
          onCreateGroup={(name) => actions.createGroup(name)}
          onCreatePlaylist={(name) => actions.createPlaylist(name)} />
      );
    case 'groupManager':
      return <CustomGroupManager groupId={dialog.groupId} groupName={dialog.groupName} onClose={onClose} />;
    case 'favoritesManager':
      return <FavoritesManager onClose={onClose} />;
    case 'categoryManager':
      return (
        <CategoryManager ownerId={dialog.ownerId} displayName={dialog.displayName} onClose={onClose}
          initialCreateFolder={Boolean(dialog.initialCreateFolder)} initialBulkFolder={dialog.initialBulkFolder ?? null} />
      );
    case 'playlistEditor':
      return <PlaylistEditor playlistId={dialog.playlistId} name={dialog.name} onClose={onClose} />;
    case 'epgEditor':
      return <EpgEditorModal sourceId={dialog.sourceId} sourceName={dialog.sourceName} onClose={onClose} />;
    case 'logoEditor':
      return (
        <CategoryLogoEditor categoryId={dialog.categoryId} categoryName={dialog.categoryName} sourceId={dialog.sourceId}
          onClose={onClose} />
      );
    default:
      return null;
  }
}

/** The strip's open dialog, drawn over the whole page rather than inside the strip. */
export function SidebarDialog({ dialog, onClose, ctx }) {
  if (!dialog) return null;
  return createPortal(<DialogBody dialog={dialog} onClose={onClose} ctx={ctx} />, document.body);
}
