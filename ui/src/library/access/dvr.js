// Recordings and schedules: the native DVR commands, with the page's rows kept
// in step and local fall-backs where the DVR is not running.

import { asBytes, fromBase64 } from '../../shell/bytes.js';

export const DVR_SETTING_DEFAULTS = Object.freeze({
  storage_path: '',
  max_disk_usage_percent: 80,
  auto_cleanup_enabled: false,
  keep_recordings_days: 30,
  default_start_padding_sec: 60,
  default_end_padding_sec: 300,
  separate_download_folders: true,
});

const ACTIVE_SCHEDULE = "status IN ('scheduled', 'recording')";

function settingValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** The defaults with each stored text laid over, JSON-decoded where it is JSON. */
export function decodeDvrSettings(texts) {
  const decoded = Object.entries(texts).map(([key, text]) => [key, settingValue(text)]);
  return { ...DVR_SETTING_DEFAULTS, ...Object.fromEntries(decoded) };
}

// The connection limit as the DVR reads it: a whole number, or none.
function connectionLimit(text) {
  const trimmed = String(text ?? '1').trim();
  return /^-?\d+$/.test(trimmed) ? Number(trimmed) : null;
}

export function createDvr(ctx) {
  const { db } = ctx;
  const ignore = () => {};

  // The rows as stored; the native DVR reads these texts, not the decoded values.
  async function getDvrSettingTexts() {
    const rows = await db.query('SELECT key, value FROM dvr_settings');
    return Object.fromEntries(rows.map(({ key, value }) => [key, value]));
  }

  async function getDvrSettings() {
    return decodeDvrSettings(await getDvrSettingTexts());
  }

  async function channelName(schedule) {
    try {
      const channel = await db.channels.get(schedule.channel_id);
      if (channel?.alias) return channel.alias;
    } catch {
      // The schedule's own name will do.
    }
    return schedule.channel_name;
  }

  async function localConflicts({ source_id: sourceId, scheduled_start: start, scheduled_end: end }) {
    const [meta] = await db.query('SELECT max_connections FROM sourcesMeta WHERE source_id = ?', [sourceId]);
    const limit = connectionLimit(meta?.max_connections);
    const overlapping = await db.query(
      `SELECT * FROM dvr_schedules WHERE source_id = ? AND ${ACTIVE_SCHEDULE} ` +
        'AND NOT (scheduled_end <= ? OR scheduled_start >= ?) ORDER BY scheduled_start',
      [sourceId, start, end],
    );
    if (limit === null || overlapping.length < limit) return { hasConflict: false, conflicts: [], message: null };
    return {
      hasConflict: true,
      conflicts: overlapping,
      message: `Source allows ${limit} connection(s), but ${overlapping.length} recording(s) already scheduled.`,
    };
  }

  return {
    getDvrSettings,
    getDvrSettingTexts,

    async saveDvrSetting(key, value) {
      await db.dvrSettings.put({ key, value: typeof value === 'string' ? value : JSON.stringify(value ?? null) });
    },

    async scheduleRecording(schedule) {
      const settings = await getDvrSettings();
      const request = {
        source_id: schedule.source_id,
        channel_id: schedule.channel_id,
        channel_name: await channelName(schedule),
        program_title: schedule.program_title,
        scheduled_start: schedule.scheduled_start,
        scheduled_end: schedule.scheduled_end,
        start_padding_sec: schedule.start_padding_sec ?? settings.default_start_padding_sec,
        end_padding_sec: schedule.end_padding_sec ?? settings.default_end_padding_sec,
        series_match_title: schedule.series_match_title ?? null,
        recurrence: schedule.recurrence ?? null,
        stream_url: schedule.stream_url ?? null,
      };
      const id = await ctx.invoke('schedule_recording', { request });
      ctx.notify('dvr_schedules', 'add');
      return id;
    },

    /**
     * Without the DVR a waiting schedule is canceled on the page alone. A
     * running one is left as it is when the DVR refuses: the recorder would go
     * on while the list called it canceled.
     */
    async cancelRecording(id) {
      try {
        await ctx.invoke('cancel_recording', { id });
      } catch (error) {
        const [row] = await db.query('SELECT status FROM dvr_schedules WHERE id = ?', [id]);
        if (row?.status === 'recording') throw error;
      }
      await db.dvrSchedules.update(id, { status: 'canceled' });
    },

    /**
     * Without the DVR the page's row goes; but when the file was to go too,
     * the row is the only pointer left to it and stays.
     */
    async deleteRecording(id, deleteFile = false) {
      try {
        await ctx.invoke('delete_recording', { id, deleteFile });
      } catch (error) {
        if (deleteFile) throw error;
        await db.dvrRecordings.delete(id);
        return;
      }
      ctx.notify('dvr_recordings', 'delete');
    },

    async updateRecordingTitle(id, title) {
      await ctx.invoke('update_recording_title', { id, programTitle: title }).catch(ignore);
      await db.dvrRecordings.update(id, { program_title: title });
    },

    async updateDvrRecordingProgress(id, progressSeconds, durationSeconds) {
      const now = ctx.now();
      if (durationSeconds > 0) {
        await db.execute(
          'UPDATE dvr_recordings SET progress_seconds = ?, duration_sec = ?, last_watched_at = ? WHERE id = ?',
          [progressSeconds, durationSeconds, now, id],
        );
      } else {
        await db.execute('UPDATE dvr_recordings SET progress_seconds = ?, last_watched_at = ? WHERE id = ?', [
          progressSeconds,
          now,
          id,
        ]);
      }
      ctx.notify('dvr_recordings', 'update');
    },

    async convertRecording(recordingId, targetFormat) {
      await ctx.invoke('convert_recording', { recordingId, targetFormat });
      ctx.notify('dvr_recordings', 'update');
    },

    getScheduledRecordings() {
      return db.query(`SELECT * FROM dvr_schedules WHERE ${ACTIVE_SCHEDULE} ORDER BY scheduled_start ASC`);
    },

    getCompletedRecordings() {
      return db.query(
        "SELECT * FROM dvr_recordings WHERE status IN ('completed', 'partial', 'recording') " +
          'ORDER BY COALESCE(created_at, 0) DESC',
      );
    },

    async getActiveRecordings() {
      try {
        const list = await ctx.invoke('get_active_recordings');
        return Array.isArray(list) ? list : [];
      } catch {
        return [];
      }
    },

    async getRecordingThumbnail(recordingId) {
      try {
        const bytes = await ctx.invoke('get_recording_thumbnail', { recordingId });
        if (bytes === null || bytes === undefined || bytes === '') return null;
        return typeof bytes === 'string' ? fromBase64(bytes) : asBytes(bytes);
      } catch {
        return null;
      }
    },

    async updateScheduleSettings(id, startPaddingSec, endPaddingSec, recurrence) {
      await ctx.invoke('update_schedule_settings', {
        id,
        startPaddingSec,
        endPaddingSec,
        recurrence: recurrence || null,
      });
      await db.dvrSchedules.update(id, {
        start_padding_sec: startPaddingSec,
        end_padding_sec: endPaddingSec,
        recurrence: recurrence || undefined,
      });
    },

    async detectScheduleConflicts(schedule) {
      let answer;
      try {
        answer = await ctx.invoke('check_schedule_conflicts', {
          sourceId: schedule.source_id,
          channelId: schedule.channel_id,
          start: schedule.scheduled_start,
          end: schedule.scheduled_end,
        });
      } catch {
        return localConflicts(schedule);
      }
      return {
        hasConflict: Boolean(answer?.has_conflict),
        conflicts: answer?.conflicts ?? [],
        message: answer?.message ?? null,
      };
    },

    async updatePlayingStream(sourceId, channelId, channelName, streamUrl, isPlaying) {
      await ctx
        .invoke('update_playing_stream', { sourceId, channelId, channelName, streamUrl, isPlaying })
        .catch(ignore);
    },
  };
}
