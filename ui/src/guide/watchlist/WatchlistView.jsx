import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { libraryAccess } from '../../library/access/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { useSourceNames } from '../../epg/index.js';
import { useChannelContextMenu } from '../menus/index.js';
import { useClock } from '../GuideGrid.jsx';
import { readChannelsByIds, readProgramsByIds } from '../search/libraryReads.js';
import VirtualList from '../../kit/VirtualList.jsx';
import WatchlistRow from './WatchlistRow.jsx';
import { splitWatchlist, watchlistEntries } from './watchlistItems.js';
import '../search/search.css';

const NONE = [];
const ROW_HEIGHT = 64;

/** The items with their channels and programmes, read again on every change of the tables and each refresh. */
export async function readWatchlist(access = libraryAccess) {
  const items = await access.getWatchlist();
  if (!items.length) return NONE;
  const [channels, programs] = await Promise.all([
    readChannelsByIds(items.map((item) => item.channel_id)).catch(() => new Map()),
    readProgramsByIds(items.map((item) => item.program_id)).catch(() => new Map()),
  ]);
  return watchlistEntries(items, channels, programs);
}

/**
 * The programmes on the watchlist, live ones first. `showSource` (the guide
 * header's toggle) adds each channel's source; `renderOptionsDialog`
 * ({ item, onSave, onClose }) draws the options editor; without it items
 * cannot be edited here.
 */
export default function WatchlistView({
  clockFormat, onChannelClick, renderOptionsDialog, showSource = false, access = libraryAccess, channelMenuOptions,
}) {
  const { t } = useTranslation('epg');
  const [refresh, setRefresh] = useState(0);
  const entries = useLiveQuery(() => readWatchlist(access), ['watchlistView', refresh], NONE, 0, ['watchlist', 'channels', 'programs']);
  const now = useClock(undefined, [entries]);
  const { live, upcoming, unavailable } = useMemo(() => splitWatchlist(entries, now), [entries, now]);
  const sourceNames = useSourceNames();
  const [editing, setEditing] = useState(null);
  const containerRef = useRef(null);
  const channels = useMemo(() => entries.map((entry) => entry.channel).filter(Boolean), [entries]);
  const channelMenu = useChannelContextMenu(containerRef, channels, channelMenuOptions);

  const onRemove = useCallback(async (item) => {
    await access.removeFromWatchlist(item.id);
    setRefresh((count) => count + 1);
  }, [access]);
  const onSave = useCallback(async (options) => {
    if (editing) await access.updateWatchlistOptions(editing.id, options);
    setEditing(null);
    setRefresh((count) => count + 1);
  }, [access, editing]);

  const renderRow = (entry) => (entry.heading ? <h3 className="watchlist-heading">{entry.heading}</h3> : (
    <WatchlistRow
      item={entry.item}
      channel={entry.channel}
      program={entry.program}
      now={now}
      clockFormat={clockFormat}
      showSource={showSource}
      sourceNames={sourceNames}
      onPlay={onChannelClick}
      onEdit={renderOptionsDialog ? setEditing : undefined}
      onRemove={onRemove}
    />
  ));
  const rows = useMemo(() => {
    const list = [];
    const add = (entry) => list.push({ ...entry, key: `item-${entry.item.id}` });
    if (live.length > 0) {
      list.push({ key: 'live', heading: <><span className="search-live-dot" aria-hidden="true" />{` ${t('searchViews.liveNow', { count: live.length })}`}</> });
    }
    live.forEach(add);
    if (live.length > 0 && upcoming.length > 0) {
      list.push({ key: 'upcoming', heading: t('searchViews.upcoming', { count: upcoming.length }) });
    }
    upcoming.forEach(add);
    unavailable.forEach(add);
    return list;
  }, [live, upcoming, unavailable, t]);
  const empty = rows.length === 0;
  return (
    <div className="guide-watchlist-view" ref={containerRef}>
      <div className="search-header">
        <span className="search-header-title">{`📋 ${t('searchViews.watchlist')}`}</span>
        <span className="search-header-count">{t('searchViews.programCount', { count: entries.length })}</span>
      </div>
      <div className="search-content watchlist-content">
        {empty ? (
          <div className="guide-empty-state">
            <div className="guide-empty-title">{t('searchViews.watchlistEmpty')}</div>
            <div className="guide-empty-hint">{t('searchViews.watchlistEmptyHint')}</div>
          </div>
        ) : (
          <VirtualList items={rows} renderItem={renderRow} getKey={(entry) => entry.key} estimateItemHeight={ROW_HEIGHT} overscan={4} />
        )}
      </div>
      {editing && renderOptionsDialog?.({ item: editing, onSave, onClose: () => setEditing(null) })}
      {channelMenu}
    </div>
  );
}
