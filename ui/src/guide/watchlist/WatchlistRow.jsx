import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../../epg/index.js';
import { formatClock } from '../layout.js';
import { ResultChannelCell } from '../search/SearchResultRow.jsx';

const on = (value) => value === true || value === 1 || value === '1';

/** One watchlist item: its channel, programme, reminder marks and the edit and remove buttons. */
export default function WatchlistRow({
  item, channel, program, now, clockFormat, showSource = false, sourceNames, onPlay, onEdit, onRemove,
}) {
  const { t, i18n } = useTranslation('epg');
  const [removing, setRemoving] = useState(false);
  const remove = async () => {
    setRemoving(true);
    try {
      await onRemove?.(item);
    } finally {
      setRemoving(false);
    }
  };
  const removeButton = (
    <button
      type="button"
      className="watchlist-remove"
      title={t('searchViews.removeFromWatchlist')}
      aria-label={t('searchViews.removeFromWatchlist')}
      disabled={removing}
      onClick={remove}
    >
      ✕
    </button>
  );
  if (!channel) {
    return (
      <div className="watchlist-row unavailable">
        <div className="watchlist-channel-missing">{t('searchViews.unavailable', { name: item.channel_name ?? '' })}</div>
        <div className="watchlist-program"><div className="watchlist-title">{program.title}</div></div>
        <div className="watchlist-actions">{removeButton}</div>
      </div>
    );
  }
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const running = start <= now && now < end;
  const date = new Date(start).toLocaleDateString(i18n.language, { weekday: 'short', month: 'short', day: 'numeric' });
  const sourceLine = showSource ? (sourceNames?.get(String(channel.source_id)) ?? channel.source_id) : null;
  const seconds = Number(item.autoswitch_seconds_before) || 0;
  return (
    <div className={`watchlist-row${running ? ' live' : ''}`}>
      <ResultChannelCell channel={channel} sourceLine={sourceLine} liveMark={running} onPlay={onPlay} />
      <div className="watchlist-program">
        <div className="watchlist-title">{program.title}</div>
        <div className="watchlist-meta">
          <span>{`${date} ${formatClock(start, clockFormat)} - ${formatClock(end, clockFormat)}`}</span>
          {on(item.reminder_enabled) && (
            <span className="watchlist-mark" title={t('searchViews.reminderBefore', { minutes: Number(item.reminder_minutes) || 0 })}>🔔</span>
          )}
          {on(item.autoswitch_enabled) && (
            <span className="watchlist-mark" title={seconds ? t('searchViews.autoswitchBefore', { seconds }) : t('searchViews.autoswitch')}>🔄</span>
          )}
        </div>
      </div>
      <div className="watchlist-actions">
        {onEdit && (
          <button
            type="button"
            className="watchlist-edit"
            title={t('searchViews.editWatchlist')}
            aria-label={t('searchViews.editWatchlist')}
            onClick={() => onEdit(item)}
          >
            ✎
          </button>
        )}
        {removeButton}
      </div>
    </div>
  );
}
