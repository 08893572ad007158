import { useCallback, useEffect, useRef, useState } from 'react';
import { lazyLibraryAccess } from '../library/access/lazy.js';

const lazyAccess = lazyLibraryAccess(['getWatchlist', 'clearExpiredWatchlist', 'markReminderShown', 'markAutoswitchTriggered']);

export const WATCHLIST_CHECK_MS = 10_000;
export const REMINDER_LATE_MS = 30_000;
export const AUTOSWITCH_LATE_MS = 60_000;
const MINUTE_MS = 60_000;

const on = (value) => value === true || value === 1 || value === '1' || value === 'true';

/**
 * The notifications one check raises, with the marks it must write. Ids name
 * the kind, the row and the check, so two rows never share a toast's id.
 */
export function dueWatchlistEvents(items, now) {
  const events = [];
  for (const item of items) {
    const start = Number(item.start_time);
    if (!Number.isFinite(start)) continue;
    const base = {
      watchlistId: item.id, programTitle: item.program_title, channelName: item.channel_name,
      channelId: item.channel_id, sourceId: item.source_id, startTime: start,
    };
    const reminderAt = start - (Number(item.reminder_minutes) || 0) * MINUTE_MS;
    if (on(item.reminder_enabled) && !on(item.reminder_shown) && now >= reminderAt && now < start + REMINDER_LATE_MS) {
      events.push({ ...base, id: `reminder:${item.id}:${now}`, type: 'reminder' });
    }
    const switchAt = start - (Number(item.autoswitch_seconds_before) || 0) * 1000;
    if (on(item.autoswitch_enabled) && !on(item.autoswitch_triggered) && now >= switchAt && now < start + AUTOSWITCH_LATE_MS) {
      events.push({ ...base, id: `autoswitch:${item.id}:${now}`, type: 'autoswitch' });
    }
  }
  return events;
}

/**
 * Programme reminders and automatic switches from the watchlist of the
 * enabled sources (all entries while that set is still unknown).
 */
export function useWatchlistNotifications({
  onAutoswitch, enabledSourceIds = null, access = lazyAccess, lookupChannel, now = () => Date.now(),
} = {}) {
  const [watchlistItems, setWatchlistItems] = useState([]);
  const [watchlistRefreshTrigger, setWatchlistRefreshTrigger] = useState(0);
  const [watchlistNotifications, setWatchlistNotifications] = useState([]);
  const latest = useRef({});
  latest.current = { onAutoswitch, enabledSourceIds, access, lookupChannel, now };

  const readItems = useCallback(async () => {
    const { access: lib, enabledSourceIds: ids } = latest.current;
    const rows = await lib.getWatchlist().catch(() => []);
    const allowed = Array.isArray(ids) ? new Set(ids.map(String)) : null;
    return allowed ? rows.filter((row) => allowed.has(String(row.source_id))) : rows;
  }, []);

  const sourcesKey = Array.isArray(enabledSourceIds) ? enabledSourceIds.join('\n') : null;
  const refreshWatchlist = useCallback(() => setWatchlistRefreshTrigger((value) => value + 1), []);

  useEffect(() => {
    let live = true;
    readItems().then((rows) => { if (live) setWatchlistItems(rows); });
    return () => { live = false; };
  }, [readItems, watchlistRefreshTrigger, sourcesKey]);

  useEffect(() => {
    window.addEventListener('watchlist-updated', refreshWatchlist);
    return () => window.removeEventListener('watchlist-updated', refreshWatchlist);
  }, [refreshWatchlist]);

  useEffect(() => {
    let live = true;
    const check = async () => {
      const { access: lib, now: clock } = latest.current;
      await lib.clearExpiredWatchlist().catch(() => {});
      const rows = await readItems();
      if (!live) return;
      const events = dueWatchlistEvents(rows, clock());
      for (const event of events) {
        if (event.type === 'reminder') {
          await lib.markReminderShown(event.watchlistId).catch(() => {});
        } else {
          await lib.markAutoswitchTriggered(event.watchlistId).catch(() => {});
          const item = rows.find((row) => row.id === event.watchlistId);
          try {
            const channel = await latest.current.lookupChannel?.(event.channelId);
            if (channel) await latest.current.onAutoswitch?.(channel, item);
          } catch {
            // the notification still tells the user
          }
        }
      }
      if (live && events.length > 0) setWatchlistNotifications((shown) => [...shown, ...events]);
      if (live) setWatchlistItems(rows);
    };
    check();
    const timer = setInterval(check, WATCHLIST_CHECK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [readItems]);

  const handleWatchlistDismiss = useCallback((id) => {
    setWatchlistNotifications((shown) => shown.filter((notification) => notification.id !== id));
  }, []);

  const handleWatchlistSwitch = useCallback(async (notification, play) => {
    handleWatchlistDismiss(notification.id);
    const channel = await Promise.resolve(latest.current.lookupChannel?.(notification.channelId)).catch(() => null);
    if (channel) await play(channel);
  }, [handleWatchlistDismiss]);

  return {
    watchlistItems, setWatchlistItems, watchlistRefreshTrigger, setWatchlistRefreshTrigger,
    watchlistNotifications, setWatchlistNotifications, refreshWatchlist, handleWatchlistSwitch, handleWatchlistDismiss,
  };
}
