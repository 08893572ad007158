// The DVR settings form's values: what it shows for the stored rows, and the
// small conversions its controls need.
import { decodeDvrSettings } from '../../library/access/dvr.js';

export const START_PADDING = Object.freeze({ min: 0, max: 300, step: 15 });
export const END_PADDING = Object.freeze({ min: 0, max: 900, step: 30 });
export const DISK_USAGE = Object.freeze({ min: 50, max: 95, step: 5 });
export const KEEP_DAY_CHOICES = Object.freeze([7, 14, 30, 90]);
export const CONVERT_FORMATS = Object.freeze(['none', 'mp4', 'mkv']);
export const RECONNECT_STRATEGIES = Object.freeze(['auto', 'aggressive', 'off']);

/** What the form shows before the stored settings arrive, and after a failed load. */
export const INITIAL_FORM = Object.freeze({
  storage_path: '',
  default_start_padding_sec: 60,
  default_end_padding_sec: 300,
  customEndMinutes: '',
  auto_convert_format: 'none',
  auto_cleanup_enabled: false,
  max_disk_usage_percent: 80,
  keep_recordings_days: 30,
  allow_permissive_hls_extensions: false,
  reconnect_strategy: 'auto',
  extra_input_args: '',
  extra_output_args: '',
  separate_download_folders: true,
});

const RECONNECT_NAMES = {
  aggressive: 'aggressive', always: 'aggressive', on: 'aggressive', off: 'off', disabled: 'off', none: 'off',
};

/** A stored reconnect strategy as one of the three choices. */
export function normalizeReconnect(value) {
  return RECONNECT_NAMES[String(value ?? '').trim().toLowerCase()] ?? 'auto';
}

/** The end padding as the custom minutes text: two decimals at most, no trailing zeros. */
export function customMinutesText(seconds) {
  return String(Math.round((Number(seconds) * 100) / 60) / 100);
}

/** The end padding in whole seconds for a custom minutes text, or null when the text is not a usable number. */
export function customMinutesSeconds(text) {
  const trimmed = String(text ?? '').trim();
  const minutes = Number(trimmed);
  if (trimmed === '' || !Number.isFinite(minutes) || minutes < 0) return null;
  return Math.round(minutes * 60);
}

/** The end slider reaches at least 15 minutes, further when the padding is longer. */
export const endPaddingMax = (seconds) => Math.max(END_PADDING.max, Number(seconds) || 0);

/** A padding as it reads beside its slider: "45s", "1 min", "5 mins". */
export function paddingDuration(seconds, t) {
  return seconds < 60
    ? t('settings:dvr.seconds', { value: seconds })
    : t('settings:dvr.min', { count: Math.floor(seconds / 60) });
}

const numberOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const textOf = (value) => (value === undefined || value === null ? '' : String(value));

function keepDays(value) {
  if (value === null || value === 'none') return null;
  return numberOr(value, INITIAL_FORM.keep_recordings_days);
}

/**
 * The form's values for the stored rows (key -> stored text). The two
 * switches the recorder reads take its own reading of the text: on only for
 * "1" and "true" (the HLS switch also for "true" in JSON quotes), so the
 * form never shows a switch on that the recorder takes as off.
 */
export function formFromStored(texts) {
  const settings = decodeDvrSettings(texts);
  const endPadding = numberOr(settings.default_end_padding_sec, INITIAL_FORM.default_end_padding_sec);
  const permissive = texts.allow_permissive_hls_extensions;
  return {
    storage_path: textOf(settings.storage_path),
    default_start_padding_sec: numberOr(settings.default_start_padding_sec, INITIAL_FORM.default_start_padding_sec),
    default_end_padding_sec: endPadding,
    customEndMinutes: customMinutesText(endPadding),
    auto_convert_format: textOf(settings.auto_convert_format) || 'none',
    auto_cleanup_enabled: texts.auto_cleanup_enabled === '1' || texts.auto_cleanup_enabled === 'true',
    max_disk_usage_percent: numberOr(settings.max_disk_usage_percent, 0) || INITIAL_FORM.max_disk_usage_percent,
    keep_recordings_days: keepDays(settings.keep_recordings_days),
    allow_permissive_hls_extensions: permissive === '1' || permissive === 'true' || permissive === '"true"',
    reconnect_strategy: normalizeReconnect(settings.reconnect_strategy),
    extra_input_args: textOf(settings.extra_input_args),
    extra_output_args: textOf(settings.extra_output_args),
    separate_download_folders: settings.separate_download_folders !== false,
  };
}

/** The keep-recordings select's value for a stored choice. */
export const keepValue = (days) => (days === null ? 'none' : String(days));

/** The stored choice for a select value. */
export const keepDaysOf = (value) => (value === 'none' ? null : Number(value));

/** The numbers the select offers: the four choices, and a stored number that is none of them. */
export function keepDayOptions(days) {
  if (days === null || KEEP_DAY_CHOICES.includes(days)) return [...KEEP_DAY_CHOICES];
  return [...KEEP_DAY_CHOICES, days].sort((a, b) => a - b);
}
