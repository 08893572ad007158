import { useCallback, useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { db } from '../library/index.js';
import { libraryAccess } from '../library/access/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { logToShell } from '../platform/debug.js';
import { errorMessage } from '../text/redact.js';
import { useRowSensors } from '../kit/SortableRow.jsx';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import MessageDialog from '../kit/MessageDialog.jsx';
import NameDialog from '../kit/NameDialog.jsx';
import { LineIcon } from '../kit/icons.jsx';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import { readSources, useDataVersion } from '../epg/index.js';
import BlockCard, { HandleRow, InlineName } from './BlockCard.jsx';
import BrowsePanel from './BrowsePanel.jsx';
import { isHidden } from './compose.js';
import {
  EDITOR_TABLES, addBrowseCategory, blockOrderChanges, combineIntoTarget, groupBlocksByFolder, loadBlocks, loadFolders,
  loadIndividualChannels, loadPlaylistEntries,
} from './editorData.js';
import { defaultExportServices, exportPlaylistFile } from './saveExport.js';
import '../kit/dialog.css';
import './playlistEditor.css';

const PLAYLIST_ICON = 'M4 6h11M4 12h11M4 18h7M17 14v6M17 14l4-1.5';

export const defaultEditorServices = {
  query: (sql, values) => db.query(sql, values),
  readSources,
  ...defaultExportServices,
};

const warn = (what) => (error) => logToShell(`[PlaylistEditor] ${what} failed:`, errorMessage(error));
const quietly = (promise) => Promise.resolve(promise).catch(() => {});

function IndividualChannels({ channels, sourceNames, actions }) {
  const { t } = useTranslation('playlist');
  const sensors = useRowSensors();
  const [dropped, setDropped] = useState(null);
  const shown = dropped?.from === channels ? dropped.list : channels;
  const ids = shown.map((channel) => String(channel.stream_id));
  const drop = ({ active, over }) => {
    if (!over) return;
    const from = ids.indexOf(active.id);
    const to = ids.indexOf(over.id);
    if (from === to || from < 0 || to < 0) return;
    const next = [...shown];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    setDropped({ from: channels, list: next });
    actions.reorderIndividual(next.map((channel) => String(channel.stream_id)));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={drop}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <ul className="playlist-editor-list">
          {shown.map((channel) => {
            const hidden = isHidden(channel);
            return (
              <HandleRow key={channel.stream_id} id={String(channel.stream_id)} className={`playlist-editor-channel${hidden ? ' is-hidden' : ''}`}>
                {channel.stream_icon ? <img className="playlist-editor-logo" src={channel.stream_icon} alt="" /> : <span className="playlist-editor-logo" />}
                <span className="playlist-editor-channel-name">{channel.alias || channel.name}</span>
                <span className="playlist-editor-sub">{sourceNames.get(String(channel.source_id)) ?? t('editor.sourceMissing')}</span>
                <button type="button" className="playlist-editor-icon" title={hidden ? t('editor.showChannel') : t('editor.hideChannel')}
                  aria-label={hidden ? t('editor.showChannel') : t('editor.hideChannel')} onClick={() => actions.toggleChannel(channel)}>
                  {hidden ? '◌' : '◉'}
                </button>
                <button type="button" className="playlist-editor-icon is-danger" title={t('editor.removeChannel')}
                  aria-label={t('editor.removeChannel')} onClick={() => actions.removeIndividual(channel)}>
                  ✕
                </button>
              </HandleRow>
            );
          })}
        </ul>
      </SortableContext>
    </DndContext>
  );
}

function FolderSection({ folder, count, actions, children }) {
  const { t } = useTranslation('playlist');
  const [open, setOpen] = useState(true);
  return (
    <section className="playlist-editor-folder">
      <div className="playlist-editor-row is-folder">
        <button type="button" className="playlist-editor-expand" aria-expanded={open}
          aria-label={open ? t('editor.collapse') : t('editor.expand')} onClick={() => setOpen(!open)}>
          {open ? '▾' : '▸'}
        </button>
        <span className="playlist-editor-row-name">📁 {folder.name}</span>
        <span className="playlist-editor-sub">{t('editor.folderCount', { count })}</span>
        <button type="button" className="playlist-editor-icon" title={t('editor.renameFolderTitle')} aria-label={t('editor.renameFolderTitle')}
          onClick={() => actions.askRenameFolder(folder)}>
          ✎
        </button>
        <button type="button" className="playlist-editor-icon is-danger" title={t('editor.deleteFolderTitle')}
          aria-label={t('editor.deleteFolderTitle')} onClick={() => actions.askDeleteFolder(folder)}>
          🗑
        </button>
      </div>
      {open && children}
    </section>
  );
}

/**
 * The editor of one custom playlist, or of a source edited in place
 * (`playlistId` is then the source id): browse and search on the left,
 * the blocks, folders and single channels on the right.
 */
export default function PlaylistEditor({
  playlistId, name, onClose, access = libraryAccess, services = defaultEditorServices,
}) {
  const { t } = useTranslation('playlist');
  const ownerId = String(playlistId);
  const { query } = services;
  const { version } = useDataVersion();
  const [showHidden, setShowHidden] = useState(false);
  const [target, setTarget] = useState(null);
  const [dialog, setDialog] = useState(null);
  const sensors = useRowSensors();
  useEscapeKey(onClose, { active: dialog === null });

  const sources = useLiveQuery(async () => {
    const list = await services.readSources();
    return (list ?? []).filter((source) => source?.enabled !== false);
  }, ['playlistEditorSources', version], [], 0, 'sourcesMeta');
  const playlist = useLiveQuery(async () => {
    const [row] = await query('SELECT name FROM custom_playlists WHERE playlist_id = ?', [ownerId]);
    return row ? { custom: true, name: String(row.name ?? '') } : { custom: false };
  }, ['playlistEditorOwner', ownerId], null, 0, 'custom_playlists');
  const isSource = playlist ? !playlist.custom : false;
  const blocks = useLiveQuery(
    () => (playlist ? loadBlocks(query, ownerId, { isSource, showHidden }) : Promise.resolve(null)),
    ['playlistEditorBlocks', ownerId, Boolean(playlist), isSource, showHidden], null, 0, EDITOR_TABLES,
  );
  const folders = useLiveQuery(() => loadFolders(query, ownerId), ['playlistEditorFolders', ownerId], [], 0, 'category_folders');
  const individuals = useLiveQuery(() => loadIndividualChannels(query, ownerId), ['playlistEditorIndividuals', ownerId], [], 0,
    ['playlist_individual_channels', 'channels']);
  const playlists = useLiveQuery(() => loadPlaylistEntries(query, ownerId), ['playlistEditorPlaylists', ownerId], [], 0,
    'custom_playlists');
  // The block order of the last drop, shown until the stored order is read again.
  const [droppedBlocks, setDroppedBlocks] = useState(null);
  const shownBlocks = droppedBlocks?.from === blocks ? droppedBlocks.list : (blocks ?? []);

  const visibleIndividuals = useMemo(() => individuals.filter((channel) => !isHidden(channel)), [individuals]);
  const sourceNames = useMemo(() => new Map(sources.map((source) => [String(source.id), String(source.name ?? source.id)])), [sources]);
  const ownSource = sources.find((source) => String(source.id) === ownerId);
  const currentName = playlist?.custom ? playlist.name : name;
  const message = (title, text, tone = 'info') => setDialog({ kind: 'message', title, text, tone });

  const actions = {
    toggleChannel: (channel) => access.bulkUpdateChannels([{ streamId: String(channel.stream_id), enabled: isHidden(channel) }])
      .catch(warn('Changing a channel’s visibility')),
    toggleCategory: (block) => access.updateCategoryEnabled(block.id, block.hidden),
    toggleTarget: (key) => setTarget((current) => (current === key ? null : key)),
    addCategory: (category) => addBrowseCategory(access, query, ownerId, category).catch(warn('Adding a category')),
    addChannel: (channel) => {
      if (!target) {
        message(t('editor.targetRequiredTitle'), t('editor.targetRequired'), 'error');
        return;
      }
      access.addChannelToCategory(ownerId, target, String(channel.stream_id)).catch(warn('Adding a channel'));
    },
    combine: async (category) => {
      const result = await combineIntoTarget(access, query, ownerId, target, category, { showHidden });
      if (result.outcome === 'noTarget') message(t('editor.targetRequiredTitle'), t('editor.targetRequired'), 'error');
      else if (result.outcome === 'empty') message(t('editor.noChannelsTitle'), t('editor.noChannels'));
      else if (result.outcome === 'failed') message(t('editor.combineErrorTitle'), t('editor.combineError'), 'error');
      else message(t('editor.combinedTitle'), t('editor.combined', { count: result.count }), 'success');
    },
    renameBlock: (block, text) => (block.kind === 'link'
      ? access.renameCategoryLink(Number(block.id), text)
      : access.updateCategoryAlias(block.id, text)),
    assignFolder: (block, folderId) => access.assignCategoryToFolder(block.kind === 'link', block.id, folderId),
    removeLink: (block) => {
      if (target === block.key) setTarget(null);
      return access.removeCategoryFromPlaylist(Number(block.id));
    },
    removeFromBlock: (block, channel) => access.removeChannelFromCategory(ownerId, block.key, String(channel.stream_id)),
    reorderBlock: (block, streamIds) => quietly(access.rewriteBlockChannels(ownerId, block.key, streamIds)),
    removeIndividual: (channel) => access.removeIndividualChannelFromPlaylist(ownerId, String(channel.stream_id)),
    reorderIndividual: (streamIds) => quietly(access.reorderPlaylistIndividualChannels(ownerId, streamIds)),
    askRenameFolder: (folder) => setDialog({ kind: 'renameFolder', folder }),
    askDeleteFolder: (folder) => setDialog({ kind: 'deleteFolder', folder }),
  };

  const dropBlock = ({ active, over }) => {
    if (!over) return;
    const changes = blockOrderChanges(shownBlocks, active.id, over.id);
    if (!changes) return;
    const from = shownBlocks.findIndex((block) => block.key === active.id);
    const to = shownBlocks.findIndex((block) => block.key === over.id);
    const next = [...shownBlocks];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    setDroppedBlocks({ from: blocks, list: next });
    quietly(access.reorderPlaylistBlocks(changes));
  };

  const runExport = useCallback(async () => {
    const result = await exportPlaylistFile(ownerId, currentName, services);
    if (result.outcome === 'saved') setDialog({ kind: 'message', title: t('editor.exportTitle'), text: t('editor.exportDone'), tone: 'success' });
    if (result.outcome === 'failed') {
      setDialog({ kind: 'message', title: t('editor.exportTitle'), text: t('editor.exportFailed', { error: result.error }), tone: 'error' });
    }
  }, [ownerId, currentName, services, t]);

  const renderBlocks = (list) => list.map((block) => (
    <BlockCard key={block.key} ownerId={ownerId} block={block} folders={folders} query={query}
      sourceName={sourceNames.get(block.sourceId) ?? t('editor.sourceMissing')} isTarget={target === block.key}
      showHidden={showHidden} actions={actions} />
  ));

  const visibleCount = visibleIndividuals.length;
  const listedIndividuals = showHidden ? individuals : visibleIndividuals;
  let contents;
  if (blocks === null) contents = null;
  else if (shownBlocks.length === 0 && individuals.length === 0) {
    contents = (
      <div className="playlist-editor-empty">
        <strong>{t('editor.emptyTitle')}</strong>
        <p>{t('editor.emptyHint')}</p>
      </div>
    );
  } else {
    const grouped = groupBlocksByFolder(shownBlocks, folders);
    contents = (
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={dropBlock}>
        <SortableContext items={shownBlocks.map((block) => block.key)} strategy={verticalListSortingStrategy}>
          {folders.length > 0 ? (
            <>
              {grouped.folders.map(({ folder, blocks: inside }) => (
                <FolderSection key={folder.folder_id} folder={folder} count={inside.length} actions={actions}>
                  {inside.length === 0
                    ? <p className="playlist-editor-note">{t('editor.folderEmpty')}</p>
                    : <ul className="playlist-editor-list">{renderBlocks(inside)}</ul>}
                </FolderSection>
              ))}
              <h5 className="playlist-editor-root">{t('editor.rootCategories')}</h5>
              <ul className="playlist-editor-list">{renderBlocks(grouped.root)}</ul>
            </>
          ) : <ul className="playlist-editor-list">{renderBlocks(shownBlocks)}</ul>}
        </SortableContext>
        {visibleCount > 0 && (
          <section className="playlist-editor-individuals">
            <h5>{t('editor.individualChannels')} ({visibleCount})</h5>
            <IndividualChannels channels={listedIndividuals} sourceNames={sourceNames} actions={actions} />
          </section>
        )}
      </DndContext>
    );
  }

  const closeDialog = () => setDialog(null);
  let overlay = null;
  if (dialog?.kind === 'message') {
    overlay = <MessageDialog title={dialog.title} message={dialog.text} tone={dialog.tone} buttonLabel={t('editor.ok')} onClose={closeDialog} />;
  } else if (dialog?.kind === 'createFolder' || dialog?.kind === 'createCategory' || dialog?.kind === 'renameFolder') {
    const texts = {
      createFolder: ['createFolderTitle', 'createFolderMessage', 'folderPlaceholder', 'create'],
      createCategory: ['createCategoryTitle', 'createCategoryMessage', 'categoryPlaceholder', 'create'],
      renameFolder: ['renameFolderTitle', 'renameFolderMessage', 'folderPlaceholder', 'save'],
    }[dialog.kind].map((key) => t(`editor.${key}`));
    const save = (text) => {
      closeDialog();
      if (dialog.kind === 'createFolder') access.createCategoryFolder(ownerId, text).catch(warn('Creating a folder'));
      else if (dialog.kind === 'createCategory') access.addCustomCategoryToPlaylist(ownerId, text).catch(warn('Creating a category'));
      else Promise.resolve(access.renameCategoryFolder(dialog.folder.folder_id, text)).catch(warn('Renaming a folder'));
    };
    overlay = (
      <NameDialog title={texts[0]} message={texts[1]} placeholder={texts[2]} saveLabel={texts[3]} cancelLabel={t('editor.cancel')}
        initial={dialog.kind === 'renameFolder' ? dialog.folder.name : ''} onSave={save} onCancel={closeDialog} />
    );
  } else if (dialog?.kind === 'deleteFolder') {
    overlay = (
      <ConfirmDialog title={t('editor.deleteFolderTitle')} message={t('editor.deleteFolderMessage', { name: dialog.folder.name })}
        confirmLabel={t('editor.delete')} cancelLabel={t('editor.cancel')} onCancel={closeDialog}
        onConfirm={() => {
          closeDialog();
          access.deleteCategoryFolder(dialog.folder.folder_id).catch(warn('Deleting a folder'));
        }} />
    );
  }

  return createPortal(
    <>
      <div className="modal-backdrop playlist-editor-backdrop" role="presentation" onMouseDown={onClose}>
        <div className="modal playlist-editor" role="dialog" aria-modal="true" aria-labelledby="playlist-editor-title"
          onMouseDown={(event) => event.stopPropagation()}>
          <header className="dialog-head playlist-editor-head">
            <h3 id="playlist-editor-title">
              <LineIcon d={PLAYLIST_ICON} size={18} />
              {playlist?.custom
                ? <InlineName value={currentName} title={t('editor.clickToRename')}
                  onSave={(text) => Promise.resolve(access.renamePlaylist(ownerId, text)).catch(warn('Renaming the playlist'))} />
                : <span>{currentName}</span>}
            </h3>
            <span className="playlist-editor-head-actions">
              <label className="playlist-editor-check">
                <input type="checkbox" checked={showHidden} onChange={(event) => setShowHidden(event.target.checked)} />
                {t('editor.showHidden')}
              </label>
              {ownSource?.type !== 'stalker' && (
                <button type="button" className="btn-secondary" onClick={runExport}>{t('editor.export')}</button>
              )}
              <button type="button" className="btn-primary" onClick={onClose}>{t('editor.close')}</button>
            </span>
          </header>
          <div className="playlist-editor-body">
            <BrowsePanel sources={sources} playlists={playlists} showHidden={showHidden} target={target} actions={actions} query={query} />
            <section className="playlist-editor-panel" aria-label={t('editor.contentsTitle')}>
              <div className="playlist-editor-panel-head">
                <h4>{t('editor.contentsTitle')}</h4>
                <button type="button" className="btn-secondary" onClick={() => setDialog({ kind: 'createFolder' })}>+ {t('editor.folder')}</button>
                <button type="button" className="btn-secondary" onClick={() => setDialog({ kind: 'createCategory' })}>+ {t('editor.customCategory')}</button>
              </div>
              <div className="playlist-editor-scroll">{contents}</div>
            </section>
          </div>
          <footer className="dialog-hint playlist-editor-foot">{t('editor.hint')}</footer>
        </div>
      </div>
      {overlay}
    </>,
    document.body,
  );
}
