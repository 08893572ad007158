// What the channel menu does, apart from drawing: its form rules and the
// outcome of each action, given as a message (or a question) for the menu to
// show. Text keys carry their namespace; the menu shows them with its own t().

import { isStreamUrl } from '../../sources/index.js';
import { recurrenceOf, wholeNumber } from './programActions.js';
import { recordingStreamUrl, scheduleChecked } from './recordingChecks.js';

export const QUICK_DURATIONS = [5, 15, 30, 60, 90, 120, 180, 240];
export const DEFAULT_QUICK_MINUTES = 30;
export const SCHEDULE_SPAN_MINUTES = 30;
const MAX_CUSTOM_MINUTES = 59;

/** The viewers a channel can be sent to in a multiview layout. */
export function viewerSlots(layout) {
  if (!layout || layout === 'main') return [];
  if (layout === 'pip' || layout === 'sbs') return [2];
  return [2, 3, 4];
}

/** A typed duration field keeps its digits only; the minutes field stays within 0..59. */
export const digitsOnly = (text) => String(text ?? '').replace(/\D/g, '');
export const customMinutesField = (text) => {
  const digits = digitsOnly(text);
  return digits === '' ? '' : String(Math.min(MAX_CUSTOM_MINUTES, Number(digits)));
};

/** The minutes of the custom hours and minutes fields. */
export const customDuration = (hours, minutes) => wholeNumber(hours) * 60 + Math.min(MAX_CUSTOM_MINUTES, wholeNumber(minutes));

/** The key and values that write a recording's length on the record button. */
export function durationText(minutes) {
  if (minutes < 60) return { key: 'epg:channelMenu.quick.minutes', params: { count: minutes } };
  if (minutes % 60 === 0) return { key: 'epg:channelMenu.quick.hours', params: { count: minutes / 60 } };
  return { key: 'epg:channelMenu.quick.hoursMinutes', params: { hours: Math.floor(minutes / 60), minutes: minutes % 60 } };
}

const pad = (n) => String(n).padStart(2, '0');

/** A moment as the local date ("YYYY-MM-DD") and time ("HH:MM") fields show it. */
export function localFields(ms) {
  const d = new Date(ms);
  return { date: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`, time: `${pad(d.getHours())}:${pad(d.getMinutes())}` };
}

/** The moment of local date and time fields in milliseconds, or null when they do not name one. */
export function readLocal(date, time) {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(date ?? ''));
  const t = /^(\d{2}):(\d{2})$/.exec(String(time ?? ''));
  if (!d || !t) return null;
  const [year, month, day, hours, minutes] = [d[1], d[2], d[3], t[1], t[2]].map(Number);
  if (hours > 23 || minutes > 59) return null;
  const at = new Date(year, month - 1, day, hours, minutes);
  if (at.getFullYear() !== year || at.getMonth() !== month - 1 || at.getDate() !== day) return null;
  return at.getTime();
}

/** The name a channel is shown by. */
export const shownName = (channel) => channel?.alias || channel?.name || '';

const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? '');

const message = (title, key, { params, text, tone = 'info' } = {}) => ({ kind: 'message', title, key, params, text, tone });
const failed = (error, key, title = 'epg:channelMenu.messages.failedTitle') => message(title, key, { text: errorText(error) || undefined, tone: 'error' });

/** The channel id the provider knows: the stored id without its source's prefix. */
const providerId = (channel) => String(channel.stream_id ?? '').replace(`${channel.source_id}_`, '');

/**
 * The menu's actions for one channel row over its services: `db`, `access`
 * (library access), `resolvePlayUrl`, `storage()` (the storage bridge or
 * none), `clipboard`, `failover` (createFailoverGroup,
 * addChannelToFailoverGroup), `addToRecentChannels`, `now()`.
 */
export function createChannelActions(services, channel) {
  const { db, access, resolvePlayUrl, storage, failover } = services;
  const name = shownName(channel);

  async function readSource() {
    const bridge = storage();
    if (!bridge?.getSource || !channel.source_id) return null;
    return (await bridge.getSource(channel.source_id))?.data ?? null;
  }

  /** The play URL, the stored one when resolving fails. */
  async function playUrl() {
    const stored = String(channel.direct_url ?? '');
    if (!channel.source_id) return stored;
    try {
      return (await resolvePlayUrl(channel.source_id, stored))?.url || stored;
    } catch {
      return stored;
    }
  }

  async function record({ title, start, end, startPadding = 0, endPadding = 0, recurrence }) {
    let streamUrl;
    try {
      streamUrl = await recordingStreamUrl(services, channel);
    } catch (error) {
      return failed(error, 'epg:channelMenu.messages.scheduleFailedText', 'epg:channelMenu.messages.scheduleFailedTitle');
    }
    const request = {
      source_id: channel.source_id,
      channel_id: channel.stream_id,
      channel_name: name,
      program_title: title,
      scheduled_start: start,
      scheduled_end: end,
      start_padding_sec: startPadding,
      end_padding_sec: endPadding,
    };
    if (recurrence) request.recurrence = recurrence;
    if (streamUrl) request.stream_url = streamUrl;
    return scheduleChecked(services, request, {
      scheduled: {
        title: 'epg:channelMenu.messages.scheduledTitle',
        key: 'epg:channelMenu.messages.scheduledText',
        params: { name, count: Math.round((end - start) / 60) },
      },
      failed: { title: 'epg:channelMenu.messages.scheduleFailedTitle', key: 'epg:channelMenu.messages.scheduleFailedText' },
      oneConnection: {
        title: 'epg:channelMenu.messages.oneConnectionTitle',
        key: 'epg:channelMenu.messages.oneConnectionText',
        confirmKey: 'epg:channelMenu.messages.ignoreAndRecord',
        cancelKey: 'epg:channelMenu.messages.ok',
      },
      conflict: { title: 'epg:channelMenu.messages.conflictTitle', key: 'epg:channelMenu.messages.conflictText' },
    }, { watchingOnly: true });
  }

  return {
    name,

    /** Sends the channel to a multiview viewer with `sendToSlot`. */
    async sendToViewer(slot, sendToSlot) {
      const url = await playUrl();
      const source = await readSource().catch(() => null);
      await sendToSlot(slot, name, url, source?.name ?? '');
      services.addToRecentChannels?.(channel);
    },

    /** Records from now for `minutes`, without paddings; a blank title takes `fallbackTitle`. */
    quickRecord(minutes, titleText, fallbackTitle) {
      const start = Math.floor(services.now() / 1000);
      return record({ title: titleText.trim() || fallbackTitle, start, end: start + minutes * 60 });
    },

    /** Records between two local date and time choices with the DVR's default paddings. */
    async scheduleRecord(form, fallbackTitle) {
      const start = readLocal(form.startDate, form.startTime);
      const end = readLocal(form.endDate, form.endTime);
      if (start === null || end === null) return message('epg:channelMenu.messages.invalidTitle', 'epg:channelMenu.messages.invalidDate', { tone: 'error' });
      if (end <= start) return message('epg:channelMenu.messages.invalidTitle', 'epg:channelMenu.messages.endBeforeStart', { tone: 'error' });
      let settings = {};
      try {
        settings = await access.getDvrSettings();
      } catch {
        // The request falls back to the DVR's own defaults.
      }
      return record({
        title: form.title.trim() || fallbackTitle,
        start: Math.floor(start / 1000),
        end: Math.floor(end / 1000),
        startPadding: settings.default_start_padding_sec,
        endPadding: settings.default_end_padding_sec,
        recurrence: recurrenceOf(form.recurrence, form.days),
      });
    },

    /**
     * Copies a URL the player could open: the resolved one, else an Xtream
     * account's /live/ form. Anything else, a portal command left unresolved
     * say, is not a stream URL and is not copied.
     */
    async copyStreamUrl() {
      try {
        let url = await playUrl();
        if (!url.startsWith('http')) {
          const source = await readSource();
          if (source?.type === 'xtream' && source.url && source.username && source.password) {
            const user = encodeURIComponent(source.username);
            const password = encodeURIComponent(source.password);
            url = `${String(source.url).replace(/\/+$/, '')}/live/${user}/${password}/${providerId(channel)}.ts`;
          }
        }
        if (!isStreamUrl(url)) return message('epg:channelMenu.messages.errorTitle', 'epg:channelMenu.messages.copyUnresolved', { tone: 'error' });
        if (!services.clipboard?.writeText) throw new Error('');
        await services.clipboard.writeText(url);
        return message('epg:channelMenu.messages.copiedTitle', 'epg:channelMenu.messages.copiedText', { tone: 'success' });
      } catch (error) {
        return failed(error, 'epg:channelMenu.messages.copyFailed', 'epg:channelMenu.messages.errorTitle');
      }
    },

    /** Answers null when the name is blank or unchanged: nothing to do. */
    async rename(text) {
      const alias = String(text ?? '').trim();
      if (!alias || alias === name) return null;
      try {
        await access.updateChannelAlias(channel.stream_id, alias);
        return message('epg:channelMenu.messages.renamedTitle', 'epg:channelMenu.messages.renamedText', { params: { name, alias }, tone: 'success' });
      } catch {
        return message('epg:channelMenu.messages.failedTitle', 'epg:channelMenu.messages.renameFailed', { tone: 'error' });
      }
    },

    async hide() {
      try {
        await db.channels.update(channel.stream_id, { enabled: false });
        return message('epg:channelMenu.messages.hiddenTitle', 'epg:channelMenu.messages.hiddenText', { params: { name }, tone: 'success' });
      } catch {
        return message('epg:channelMenu.messages.failedTitle', 'epg:channelMenu.messages.hideFailed', { tone: 'error' });
      }
    },

    async addToGroup(group) {
      try {
        await access.addChannelsToCustomGroup(group.group_id, [channel.stream_id]);
        return message('epg:channelMenu.messages.addedToGroupTitle', 'epg:channelMenu.messages.addedText', { params: { name, group: group.name }, tone: 'success' });
      } catch (error) {
        return failed(error, 'epg:channelMenu.messages.addToGroupFailed');
      }
    },

    async addToFailoverGroup(group) {
      try {
        await failover.addChannelToFailoverGroup(group.group_id, channel.stream_id);
        return message('epg:channelMenu.messages.addedToFailoverTitle', 'epg:channelMenu.messages.addedText', { params: { name, group: group.name }, tone: 'success' });
      } catch (error) {
        return failed(error, 'epg:channelMenu.messages.addToFailoverFailed');
      }
    },

    async createFailoverGroup(groupName) {
      try {
        const id = await failover.createFailoverGroup(groupName);
        await failover.addChannelToFailoverGroup(id, channel.stream_id);
        return message('epg:channelMenu.messages.createdTitle', 'epg:channelMenu.messages.createdText', { params: { name, group: groupName }, tone: 'success' });
      } catch (error) {
        return failed(error, 'epg:channelMenu.messages.createFailoverFailed');
      }
    },
  };
}

const byName = (a, b) => String(a.name ?? '').localeCompare(String(b.name ?? ''));

/** Groups of a table by name; an unreadable table lists none. */
export async function readGroups(db, table) {
  try {
    return (await db.query(`SELECT group_id, name FROM ${table}`)).sort(byName);
  } catch {
    return [];
  }
}

/** The groups whose name holds the trimmed filter, ignoring case. */
export function filterGroups(groups, filter) {
  const wanted = String(filter ?? '').trim().toLowerCase();
  return wanted ? groups.filter((group) => String(group.name ?? '').toLowerCase().includes(wanted)) : groups;
}
