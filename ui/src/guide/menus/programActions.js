// What the programme menu does, apart from drawing: the form rules of its
// dialogs, the requests it builds and the outcome of each action, given as a
// message (or a question) for the menu to show.

import { toEpochMs } from '../../epg/index.js';
import { buildCatchupRequest } from '../../sources/index.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { recordingStreamUrl, scheduleChecked } from './recordingChecks.js';

const MINUTE_MS = 60_000;
const MAX_REPEAT_DAYS = 365;
export const DEFAULT_REPEAT_DAYS = 3;
export const REMINDER_MAX_MINUTES = 120;
export const AUTOSWITCH_MAX_SECONDS = 300;

/** The DVR's paddings until its settings have been read. */
export const FALLBACK_PADDINGS = Object.freeze({ start: 60, end: 300 });

export const START_PRESETS = [0, 30, 60, 120, 300];
export const END_PRESETS = [0, 120, 300, 900, 1800, 2400];

/** A typed field as a non-negative whole number; anything unreadable is 0. */
export function wholeNumber(text) {
  const value = Number.parseInt(String(text ?? '').trim(), 10);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** A typed number kept within 0..max. */
export const clampedNumber = (text, max) => Math.min(max, wholeNumber(text));

/** Days between repeats: 1 to 365, 1 for anything below or unreadable. */
export function repeatDays(text) {
  return Math.min(MAX_REPEAT_DAYS, Math.max(1, wholeNumber(text)));
}

/** A seconds total as the minute and second fields show it. */
export const splitSeconds = (total) => ({ minutes: Math.floor(total / 60), seconds: total % 60 });

/** The seconds of a minute and a second field; an empty field counts as 0. */
export const paddingSeconds = ({ minutes, seconds }) => wholeNumber(minutes) * 60 + wholeNumber(seconds);

/** The recurrence the DVR expects; none for a single recording. */
export function recurrenceOf(kind, days) {
  if (kind === 'daily' || kind === 'weekly') return kind;
  if (kind === 'every') return `every:${repeatDays(days)}`;
  return undefined;
}

/** Catch-up recording is offered for a programme of a catch-up channel that has started. */
export const offersCatchupDownload = (program, hasCatchup, now) => Boolean(hasCatchup) && toEpochMs(program.start) < now;

const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? '');

/** A result message: `title` and `key` are text keys; `text`, when given, is shown in place of `key`. */
// Keys carry their namespace: the menu shows them with its own t().
const message = (title, key, { params, text, tone = 'info' } = {}) => ({ kind: 'message', title, key, params, text, tone });

const failure = (title, error, fallbackKey, { mapped = true } = {}) => {
  const raw = errorText(error);
  return message(title, fallbackKey, { text: (mapped ? mapBackendError(raw) : raw) || undefined, tone: 'error' });
};

/** The request of a recording of `program` on the menu's channel, from the schedule dialog's choice. */
export function recordingRequest(program, target, choice, streamUrl) {
  const request = {
    source_id: target.sourceId,
    channel_id: target.channelId,
    channel_name: target.channelName,
    program_title: choice.title,
    scheduled_start: Math.floor(toEpochMs(program.start) / 1000),
    scheduled_end: Math.floor(toEpochMs(program.end) / 1000),
    start_padding_sec: choice.startPadding,
    end_padding_sec: choice.endPadding,
  };
  if (choice.recurrence) request.recurrence = choice.recurrence;
  if (streamUrl) request.stream_url = streamUrl;
  return request;
}

/**
 * The menu's actions over its services: `db` (channels, sourcesMeta),
 * `access` (DVR and watchlist), `resolvePlayUrl`, `storage()` (the storage
 * bridge, or none) and `emit(eventName)` for window events.
 */
export function createProgramActions({ db, access, resolvePlayUrl, storage, emit }) {
  const readChannel = async (id) => (await db.channels.get(id)) ?? null;

  const texts = (name) => ({
    scheduled: { title: 'epg:programMenu.messages.scheduledTitle', key: 'epg:programMenu.messages.scheduledText', params: { name } },
    failed: { title: 'epg:programMenu.messages.scheduleFailedTitle', key: 'epg:programMenu.messages.scheduleFailedText' },
    oneConnection: {
      title: 'epg:programMenu.messages.oneConnectionTitle',
      key: 'epg:programMenu.messages.oneConnectionText',
      confirmKey: 'epg:programMenu.messages.record',
      cancelKey: 'epg:programMenu.cancel',
    },
    conflict: { title: 'epg:programMenu.messages.conflictTitle', key: 'epg:programMenu.messages.conflictText' },
  });

  return {
    readChannel,

    /**
     * Before the schedule dialog: a Stalker channel's portal command is turned
     * into its live link now, as the recording runs without the page. Answers
     * { streamUrl } or a failure message.
     */
    async prepareRecording(channelId) {
      try {
        return { streamUrl: await recordingStreamUrl({ storage, resolvePlayUrl }, await readChannel(channelId)) };
      } catch (error) {
        return { outcome: failure('epg:programMenu.messages.scheduleFailedTitle', error, 'epg:programMenu.messages.resolveFailedText') };
      }
    },

    /** After the schedule dialog: the conflict check, then the recording, a question or a refusal. */
    scheduleChecked: (request, name) => scheduleChecked({ db, access }, request, texts(name)),

    /** Records a started programme from the channel's archive, paddings in minutes. */
    async downloadCatchup(program, target, { startPadding, endPadding }) {
      const title = 'epg:programMenu.messages.downloadFailedTitle';
      try {
        const channel = await readChannel(target.channelId);
        if (!channel) return message(title, 'epg:programMenu.messages.channelNotFound', { tone: 'error' });
        const from = toEpochMs(program.raw_start ?? program.start);
        const minutes = Math.round((toEpochMs(program.end) - toEpochMs(program.start)) / MINUTE_MS);
        const catchup = buildCatchupRequest(channel, from, minutes, { startPadding, endPadding });
        const { url } = await resolvePlayUrl(target.sourceId, channel.direct_url, catchup);
        await access.scheduleRecording({
          source_id: target.sourceId,
          channel_id: target.channelId,
          channel_name: target.channelName,
          program_title: program.title,
          scheduled_start: Math.floor(from / 1000),
          scheduled_end: Math.floor((from + minutes * MINUTE_MS) / 1000),
          start_padding_sec: startPadding * 60,
          end_padding_sec: endPadding * 60,
          stream_url: url,
        });
        return message('epg:programMenu.messages.downloadStartedTitle', 'epg:programMenu.messages.downloadStartedText', {
          params: { name: program.title }, tone: 'success',
        });
      } catch (error) {
        return failure(title, error, 'epg:programMenu.messages.downloadFailedText', { mapped: false });
      }
    },

    /** Puts the programme on the watchlist with the dialog's options. */
    async addToWatchlist(program, channel, options) {
      try {
        const added = await access.addToWatchlist(program, channel, options);
        if (!added) {
          return message('epg:programMenu.messages.alreadyTitle', 'epg:programMenu.messages.alreadyText', { params: { title: program.title } });
        }
        emit('watchlist-updated');
        let key = 'epg:programMenu.messages.addedText';
        if (options.reminder_enabled) {
          key = options.reminder_minutes > 0 ? 'epg:programMenu.messages.addedReminder' : 'epg:programMenu.messages.addedReminderAtStart';
        }
        return message('epg:programMenu.messages.addedTitle', key, {
          params: { title: program.title, minutes: options.reminder_minutes }, tone: 'success',
        });
      } catch (error) {
        return failure('epg:programMenu.messages.addFailedTitle', error, 'epg:programMenu.messages.addFailedText', { mapped: false });
      }
    },
  };
}
