// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import i18n from '../../i18n/index.js';
import {
  customMinutesSeconds, customMinutesText, endPaddingMax, formFromStored, keepDayOptions, normalizeReconnect,
  paddingDuration,
} from './formValues.js';

const t = i18n.getFixedT('en', 'settings');
const fixture = JSON.parse(readFileSync(
  join(import.meta.dirname, '../../../../tests/fixtures/dvr/settings_parse.json'), 'utf8',
));

describe('the form values of the stored rows', () => {
  it('shows the defaults for an empty table', () => {
    expect(formFromStored({})).toEqual({
      storage_path: '',
      default_start_padding_sec: 60,
      default_end_padding_sec: 300,
      customEndMinutes: '5',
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
  });

  it.each([
    [{ default_start_padding_sec: '0', default_end_padding_sec: '0' }, { default_start_padding_sec: 0, default_end_padding_sec: 0, customEndMinutes: '0' }],
    [{ default_start_padding_sec: '"90"', default_end_padding_sec: 'abc' }, { default_start_padding_sec: 60, default_end_padding_sec: 300 }],
    [{ default_end_padding_sec: '330' }, { customEndMinutes: '5.5' }],
    [{ default_end_padding_sec: '100' }, { customEndMinutes: '1.67' }],
    [{ max_disk_usage_percent: '0' }, { max_disk_usage_percent: 80 }],
    [{ max_disk_usage_percent: '90' }, { max_disk_usage_percent: 90 }],
    [{ keep_recordings_days: 'null' }, { keep_recordings_days: null }],
    [{ keep_recordings_days: 'none' }, { keep_recordings_days: null }],
    [{ keep_recordings_days: '45' }, { keep_recordings_days: 45 }],
    [{ auto_convert_format: '' }, { auto_convert_format: 'none' }],
    [{ auto_convert_format: 'mkv' }, { auto_convert_format: 'mkv' }],
    [{ storage_path: '/media/rec', extra_output_args: '-sn' }, { storage_path: '/media/rec', extra_output_args: '-sn' }],
    [{ separate_download_folders: 'false' }, { separate_download_folders: false }],
    [{ separate_download_folders: '0' }, { separate_download_folders: true }],
  ])('reads %j as %j', (texts, expected) => {
    expect(formFromStored(texts)).toMatchObject(expected);
  });

  // The recorder's own reading of its two switches decides what the form shows.
  const switchCases = fixture.cases.filter(({ key }) => ['auto_cleanup_enabled', 'allow_permissive_hls_extensions'].includes(key));
  it.each(switchCases.map(({ key, value, settings }) => [key, value, settings[key]]))(
    'reads %s stored as %j as the recorder does: %s',
    (key, value, expected) => {
      expect(formFromStored({ [key]: value })[key]).toBe(expected);
    },
  );

  it('offers a stored number of days beside the four choices', () => {
    expect(keepDayOptions(30)).toEqual([7, 14, 30, 90]);
    expect(keepDayOptions(null)).toEqual([7, 14, 30, 90]);
    expect(keepDayOptions(45)).toEqual([7, 14, 30, 45, 90]);
    expect(keepDayOptions(365)).toEqual([7, 14, 30, 90, 365]);
  });
});

describe('the padding conversions', () => {
  it.each([[0, '0s'], [45, '45s'], [59, '59s'], [60, '1 min'], [90, '1 min'], [120, '2 mins'], [300, '5 mins'], [1200, '20 mins']])(
    'shows %i seconds as %j',
    (seconds, text) => expect(paddingDuration(seconds, t)).toBe(text),
  );

  it.each([[300, '5'], [330, '5.5'], [100, '1.67'], [0, '0'], [150, '2.5'], [1201, '20.02']])(
    'writes %i seconds as %j custom minutes',
    (seconds, text) => expect(customMinutesText(seconds)).toBe(text),
  );

  it.each([['2.5', 150], ['20', 1200], ['0', 0], [' 1.01 ', 61], ['', null], ['  ', null], ['abc', null], ['-1', null]])(
    'stores custom minutes %j as %j seconds',
    (text, seconds) => expect(customMinutesSeconds(text)).toBe(seconds),
  );

  it('stretches the end slider past 15 minutes only for a longer padding', () => {
    expect([0, 300, 900, 1200].map(endPaddingMax)).toEqual([900, 900, 900, 1200]);
  });
});

describe('the reconnect strategy', () => {
  it.each([
    ['aggressive', 'aggressive'], ['always', 'aggressive'], [' ON ', 'aggressive'], ['On', 'aggressive'],
    ['off', 'off'], ['disabled', 'off'], ['NONE', 'off'],
    ['auto', 'auto'], ['sometimes', 'auto'], ['', 'auto'], [undefined, 'auto'], [true, 'auto'],
  ])('loads %j as %j', (stored, expected) => expect(normalizeReconnect(stored)).toBe(expected));
});
