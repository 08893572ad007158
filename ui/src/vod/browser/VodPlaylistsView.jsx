import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DndContext, closestCenter } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import SortableRow, { useRowSensors } from '../../kit/SortableRow.jsx';
import { LineIcon } from '../../kit/icons.jsx';
import { formatResumeTime } from '../../notices/index.js';
import { useVodPlaylistsStore, usePlaylistProgress } from '../stores/index.js';
import { isPlaylistItemHidden, lastWatchedPlaylistItem, sortPlaylistsByLastWatched } from '../stores/playlistItems.js';
import { PLAY } from './MediaCard.jsx';
import TextEntryDialog from './TextEntryDialog.jsx';

const RESUME_AFTER_SECONDS = 10;
const MOSAIC_TILES = 4;
const KEY_SCROLL = { ArrowDown: 200, ArrowUp: -200, PageDown: 500, PageUp: -500 };
const flagOf = (playlist, name) => playlist[name] !== false;

const resumable = (progress) => Boolean(progress) && !progress.completed && Number(progress.progressSeconds) > RESUME_AFTER_SECONDS;

/** The first four distinct posters of the items, as the card's mosaic shows them. */
export function mosaicPosters(items) {
  const seen = [];
  for (const item of items) {
    if (item.poster && !seen.includes(item.poster)) seen.push(item.poster);
    if (seen.length === MOSAIC_TILES) break;
  }
  return seen;
}

function Mosaic({ posters }) {
  if (posters.length === 1) {
    return <div className="playlist-card__mosaic is-single"><img src={posters[0]} alt="" loading="lazy" /></div>;
  }
  return (
    <div className="playlist-card__mosaic">
      {Array.from({ length: MOSAIC_TILES }, (_, index) => (
        posters[index]
          ? <img key={index} src={posters[index]} alt="" loading="lazy" />
          : <span key={index} className="playlist-card__tile" aria-hidden="true" />
      ))}
    </div>
  );
}

function PlaylistCard({ playlist, visible, progress, onOpen, onResume, onRename, onDelete }) {
  const { t } = useTranslation('vod');
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState(playlist.name);
  const watched = visible.filter((item) => progress[item.id]?.completed).length;
  const last = lastWatchedPlaylistItem(visible, progress);
  const lastProgress = last ? progress[last.id] : null;
  const save = () => {
    setRenaming(false);
    if (name.trim()) onRename(name.trim());
    else setName(playlist.name);
  };
  return (
    <div
      className="playlist-card"
      role="button"
      tabIndex={0}
      data-id={playlist.id}
      onClick={() => !renaming && onOpen()}
      onKeyDown={(event) => {
        if (renaming || event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        onOpen();
      }}
    >
      <div className="playlist-card__art">
        <Mosaic posters={mosaicPosters(visible)} />
        <span className="playlist-card__badge">{t('browser.playlists.watchedOf', { watched, total: visible.length })}</span>
      </div>
      <div className="playlist-card__body">
        {renaming ? (
          <input
            className="playlist-card__rename"
            value={name}
            autoFocus
            aria-label={t('browser.playlists.rename')}
            onClick={(event) => event.stopPropagation()}
            onChange={(event) => setName(event.target.value)}
            onBlur={save}
            onKeyDown={(event) => {
              event.stopPropagation();
              if (event.key === 'Enter') save();
              if (event.key === 'Escape') {
                setName(playlist.name);
                setRenaming(false);
              }
            }}
          />
        ) : <h3 className="playlist-card__name">{playlist.name}</h3>}
        <span className="playlist-card__count">{t('browser.playlists.itemCount', { count: visible.length })}</span>
        {last && <span className="playlist-card__last">{t('browser.playlists.lastWatchedItem', { title: last.title })}</span>}
        <div className="playlist-card__actions">
          {last && resumable(lastProgress) && (
            <button type="button" className="vod-chip is-accent" onClick={(event) => { event.stopPropagation(); onResume(last); }}>
              {t('browser.playlists.resume', { time: formatResumeTime(lastProgress.progressSeconds) })}
            </button>
          )}
          <button type="button" className="vod-chip" onClick={(event) => { event.stopPropagation(); setName(playlist.name); setRenaming(true); }}>
            {t('browser.playlists.rename')}
          </button>
          <button type="button" className="vod-chip is-danger" onClick={(event) => { event.stopPropagation(); onDelete(); }}>
            {t('browser.playlists.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}

function PlaylistItemRow({ item, index, count, progress, hidden, showSource, onPlay, onMove, onRemove, dragDisabled }) {
  const { t } = useTranslation('vod');
  const percent = Number(progress?.percent) || 0;
  const completed = Boolean(progress?.completed);
  let mark = null;
  if (hidden) mark = t(item.sourceId === 'local' ? 'browser.playlists.unavailable' : 'browser.playlists.sourceUnavailable');
  return (
    <SortableRow id={item.id} disabled={dragDisabled} className={`playlist-item${hidden ? ' is-hidden' : ''}`} data-id={item.id}>
      <span className="playlist-item__poster">
        {item.poster ? <img src={item.poster} alt="" loading="lazy" /> : <span aria-hidden="true">{String(item.title ?? '').charAt(0).toUpperCase()}</span>}
      </span>
      <span className="playlist-item__text">
        <span className="playlist-item__title">{item.title}</span>
        <span className="playlist-item__sub">
          {showSource && item.sourceName ? item.sourceName : ''}
          {mark && <span className="playlist-item__mark">{mark}</span>}
          {completed && <span className="playlist-item__watched">{t('browser.playlists.watched')}</span>}
        </span>
        {percent > 0 && !completed && <span className="playlist-item__progress"><span style={{ width: `${percent}%` }} /></span>}
      </span>
      <span className="playlist-item__actions">
        {!hidden && (
          <>
            {onMove && (
              <>
                <button type="button" aria-label={t('browser.playlists.moveUp')} title={t('browser.playlists.moveUp')} disabled={index === 0} onClick={() => onMove(index, index - 1)}>↑</button>
                <button type="button" aria-label={t('browser.playlists.moveDown')} title={t('browser.playlists.moveDown')} disabled={index === count - 1} onClick={() => onMove(index, index + 1)}>↓</button>
              </>
            )}
            {resumable(progress) && (
              <button type="button" className="vod-chip is-accent" onClick={() => onPlay(item)}>
                {t('browser.playlists.resume', { time: formatResumeTime(progress.progressSeconds) })}
              </button>
            )}
            <button type="button" aria-label={t('browser.playlists.play')} title={t('browser.playlists.play')} onClick={() => onPlay(item)}>
              <LineIcon d={PLAY} size={14} />
            </button>
          </>
        )}
        <button type="button" aria-label={t('browser.playlists.remove')} title={t('browser.playlists.remove')} onClick={() => onRemove(item)}>
          <LineIcon d="M6 6l12 12M18 6L6 18" size={14} />
        </button>
      </span>
    </SortableRow>
  );
}

function PlaylistPage({ playlist, enabledSources, progress, onBack, onStart }) {
  const { t } = useTranslation('vod');
  const store = useVodPlaylistsStore.getState();
  const undoDepth = useVodPlaylistsStore((state) => state.randomizeHistory?.[playlist.id]?.length ?? 0);
  const [showHidden, setShowHidden] = useState(false);
  const [confirmRemove, setConfirmRemove] = useState(false);
  const sensors = useRowSensors();
  const items = playlist.items ?? [];
  const hiddenIds = new Set(items.filter((item) => isPlaylistItemHidden(item, enabledSources, null)).map((item) => item.id));
  const visible = items.filter((item) => !hiddenIds.has(item.id));
  const hidden = items.filter((item) => hiddenIds.has(item.id));
  const showSource = flagOf(playlist, 'showSourceName');
  const moveVisible = (from, to) => {
    const source = items.indexOf(visible[from]);
    const target = items.indexOf(visible[to]);
    if (source >= 0 && target >= 0) store.reorderPlaylistItems(playlist.id, source, target);
  };
  const toggles = [
    ['removeAfterWatching', 'browser.playlists.removeAfterWatching', () => store.toggleRemoveAfterWatching(playlist.id), playlist.removeAfterWatching === true],
    ['autoplayNext', 'browser.playlists.autoplayNext', () => store.toggleAutoplayNext(playlist.id), flagOf(playlist, 'autoplayNext')],
    ['showSourceName', 'browser.playlists.showSourceName', () => store.toggleShowSourceName(playlist.id), showSource],
  ];
  const row = (item, index, list, isHidden) => (
    <PlaylistItemRow
      key={item.id}
      item={item}
      index={index}
      count={list.length}
      progress={progress[item.id]}
      hidden={isHidden}
      showSource={showSource}
      dragDisabled={isHidden}
      onPlay={(chosen) => onStart({ itemId: chosen.id })}
      onMove={isHidden ? null : moveVisible}
      onRemove={(chosen) => store.removeItemFromPlaylist(playlist.id, chosen.id)}
    />
  );
  return (
    <section
      className="playlist-page"
      tabIndex={-1}
      onKeyDown={(event) => {
        const step = KEY_SCROLL[event.key];
        if (!step || event.target.closest?.('input, select, textarea')) return;
        event.preventDefault();
        event.currentTarget.scrollBy({ top: step });
      }}
    >
      <header className="playlist-page__header">
        <button type="button" className="vod-chip" onClick={onBack}>{t('browser.playlists.back')}</button>
        <h2>{playlist.name}</h2>
        <span className="vod-browse__count">{t('browser.playlists.itemCount', { count: visible.length })}</span>
      </header>
      <div className="playlist-page__actions">
        <button type="button" className="vod-button is-primary" disabled={visible.length === 0} onClick={() => onStart({})}>{t('browser.playlists.playAll')}</button>
        <button type="button" className="vod-button" disabled={visible.length === 0} onClick={() => onStart({ shuffle: true })}>{t('browser.playlists.shuffle')}</button>
        <button type="button" className="vod-button" disabled={items.length < 2} onClick={() => store.randomizePlaylistItems(playlist.id)}>{t('browser.playlists.randomize')}</button>
        {undoDepth > 0 && (
          <button type="button" className="vod-button" onClick={() => store.undoRandomizePlaylistItems(playlist.id)}>{t('browser.playlists.undo', { count: undoDepth })}</button>
        )}
      </div>
      <div className="playlist-page__toggles">
        {toggles.map(([key, label, toggle, on]) => (
          <label key={key} className="vod-toggle">
            <input type="checkbox" checked={on} onChange={toggle} />
            <span>{t(label)}</span>
          </label>
        ))}
      </div>
      {items.length === 0 && <p className="vod-empty__line">{t('browser.playlists.emptyPlaylist')}</p>}
      {items.length > 0 && visible.length === 0 && <p className="vod-empty__line">{t('browser.playlists.allHidden')}</p>}
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        onDragEnd={({ active, over }) => {
          if (!over || active.id === over.id) return;
          moveVisible(visible.findIndex((item) => item.id === active.id), visible.findIndex((item) => item.id === over.id));
        }}
      >
        <SortableContext items={visible.map((item) => item.id)} strategy={verticalListSortingStrategy}>
          <ul className="playlist-page__items">{visible.map((item, index) => row(item, index, visible, false))}</ul>
        </SortableContext>
      </DndContext>
      {hidden.length > 0 && (
        <div className="playlist-page__hidden">
          <div className="playlist-page__hidden-bar">
            <span>{t('browser.playlists.hiddenCount', { count: hidden.length })}</span>
            <button type="button" className="vod-chip" onClick={() => setShowHidden(!showHidden)}>
              {t(showHidden ? 'browser.playlists.hideHidden' : 'browser.playlists.showHidden')}
            </button>
            <button type="button" className="vod-chip is-danger" onClick={() => setConfirmRemove(true)}>{t('browser.playlists.removeHidden')}</button>
          </div>
          {showHidden && <ul className="playlist-page__items">{hidden.map((item, index) => row(item, index, hidden, true))}</ul>}
        </div>
      )}
      {confirmRemove && (
        <ConfirmDialog
          title={t('browser.playlists.removeHidden')}
          message={t('browser.playlists.removeHiddenConfirm', { count: hidden.length })}
          confirmLabel={t('browser.playlists.confirm')}
          cancelLabel={t('browser.playlists.cancel')}
          onConfirm={() => {
            setConfirmRemove(false);
            store.removeItemsFromPlaylist(playlist.id, hidden.map((item) => item.id));
          }}
          onCancel={() => setConfirmRemove(false)}
        />
      )}
    </section>
  );
}

/**
 * The user's playlists: cards, last watched first, and one playlist's page.
 * `onStart(playlistId, { itemId, shuffle })` plays from a playlist.
 */
export default function VodPlaylistsView({ enabledSources, onStart }) {
  const { t } = useTranslation('vod');
  const playlists = useVodPlaylistsStore((state) => state.playlists);
  const allItems = useMemo(() => playlists.flatMap((playlist) => playlist.items ?? []), [playlists]);
  const progress = usePlaylistProgress(allItems);
  const [openId, setOpenId] = useState(null);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState(null);
  const store = useVodPlaylistsStore.getState();
  const open = playlists.find((playlist) => playlist.id === openId) ?? null;
  const ordered = useMemo(() => sortPlaylistsByLastWatched(playlists, progress), [playlists, progress]);
  const visibleOf = (playlist) => (playlist.items ?? []).filter((item) => !isPlaylistItemHidden(item, enabledSources, null));

  if (open) {
    return (
      <PlaylistPage
        playlist={open}
        enabledSources={enabledSources}
        progress={progress}
        onBack={() => setOpenId(null)}
        onStart={(options) => onStart(open.id, options)}
      />
    );
  }
  return (
    <section className="vod-list-view playlists-view">
      <header className="vod-browse__toolbar">
        <div className="vod-browse__heading">
          <h2>{t('browser.playlists.title')}</h2>
          <span className="vod-browse__count">{t('browser.playlists.playlistCount', { count: playlists.length })}</span>
        </div>
        <div className="vod-browse__controls">
          <button type="button" className="vod-button is-primary" onClick={() => setCreating(true)}>{t('browser.playlists.create')}</button>
        </div>
      </header>
      {ordered.length === 0 ? (
        <div className="vod-empty"><h3>{t('browser.playlists.empty')}</h3></div>
      ) : (
        <div className="playlists-view__cards">
          {ordered.map((playlist) => (
            <PlaylistCard
              key={playlist.id}
              playlist={playlist}
              visible={visibleOf(playlist)}
              progress={progress}
              onOpen={() => setOpenId(playlist.id)}
              onResume={(item) => onStart(playlist.id, { itemId: item.id })}
              onRename={(name) => store.renamePlaylist(playlist.id, name)}
              onDelete={() => setDeleting(playlist.id)}
            />
          ))}
        </div>
      )}
      {creating && (
        <TextEntryDialog
          title={t('browser.playlists.createTitle')}
          placeholder={t('browser.playlists.createPlaceholder')}
          initial={t('browser.playlists.defaultName', { number: playlists.length + 1 })}
          confirmLabel={t('browser.playlists.createConfirm')}
          cancelLabel={t('browser.playlists.cancel')}
          onConfirm={(name) => {
            setCreating(false);
            if (!name.trim()) return;
            const created = store.createPlaylist(name);
            if (created) setOpenId(created.id);
          }}
          onCancel={() => setCreating(false)}
        />
      )}
      {deleting && (
        <ConfirmDialog
          title={t('browser.playlists.deleteTitle')}
          message={t('browser.playlists.deleteConfirm')}
          confirmLabel={t('browser.playlists.delete')}
          cancelLabel={t('browser.playlists.cancel')}
          onConfirm={() => {
            store.deletePlaylist(deleting);
            setDeleting(null);
          }}
          onCancel={() => setDeleting(null)}
        />
      )}
    </section>
  );
}
