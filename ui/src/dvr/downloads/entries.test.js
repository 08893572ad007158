import { describe, expect, it } from 'vitest';
import i18n from '../../i18n/index.js';
import { searchWords } from '../../epg/index.js';
import {
  badgeKey, chipCounts, extractionLine, hasClearable, matchingEntries, playRecord, searchable, splitTitle, watchedPercent,
} from './entries.js';

const t = i18n.getFixedT('en', 'dvr');

describe('the card title', () => {
  it.each([
    ['Show - S01E02 - Pilot', 'Show', 'S01E02 · Pilot'],
    ['Show - S01E02', 'Show', 'S01E02'],
    ['The Office - S3E12 - Traveling Salesmen - Part 2', 'The Office', 'S3E12 · Traveling Salesmen - Part 2'],
    ['Spider-Man - Far From Home', 'Spider-Man - Far From Home', null],
    ['Show - s01e02 - Pilot', 'Show - s01e02 - Pilot', null],
    ['Show S01E02', 'Show S01E02', null],
    ['', '', null],
  ])('%j', (title, heading, subtitle) => {
    expect(splitTitle(title)).toEqual({ heading, subtitle });
  });
});

describe('the status badge', () => {
  it.each([
    [{ status: 'downloading' }, 'DOWNLOADING'],
    [{ status: 'downloading', statusText: 'Extracting 2 Subtitles' }, 'EXTRACTING SUBTITLES'],
    [{ status: 'downloading', statusText: 'Remuxing to MKV' }, 'POST-PROCESSING'],
    [{ status: 'queued' }, 'QUEUED'],
    [{ status: 'paused' }, 'PAUSED'],
    [{ status: 'failed' }, 'FAILED'],
    [{ status: 'canceled' }, 'CANCELED'],
    [{ status: 'something else' }, 'CANCELED'],
  ])('%j reads %s', (entry, text) => {
    expect(t(badgeKey(entry))).toBe(text);
  });

  it('is absent for a completed download', () => {
    expect(badgeKey({ status: 'completed' })).toBeNull();
  });
});

describe('the subtitle extraction line', () => {
  it.each([
    ['Extracting 2 subtitles...', 'Extracting 2 subtitles please wait'],
    ['Extracting 1 subtitle track', 'Extracting 1 subtitle please wait'],
    ['extracting 0 subtitles', 'Extracting 0 subtitles please wait'],
    ['Found 3 streams', 'Extracting 3 subtitles please wait'],
    ['1STREAM', 'Extracting 1 subtitle please wait'],
    ['Extracting subtitles', 'Extracting subtitles please wait'],
    ['Remuxing', 'Extracting subtitles please wait'],
  ])('%j gives %j', (statusText, line) => {
    expect(extractionLine(statusText, t)).toBe(line);
  });
});

const entry = (id, status, more = {}) => ({ id, status, title: `Title ${id}`, savePath: `/d/${id}.mp4`, ...more });

describe('the header chips', () => {
  const chipTexts = (list) => chipCounts(list).map((chip) => [t(chip.textKey, { count: chip.count }), t(chip.titleKey)]);

  it.each([
    ['an empty list', [], []],
    ['one of each', ['downloading', 'queued', 'paused', 'completed', 'failed'], [
      ['1 downloading', 'Currently downloading'],
      ['1 queued', 'Queued waiting to download'],
      ['1 paused', 'Paused downloads'],
      ['1 downloaded', 'Successfully downloaded'],
      ['1 canceled/failed', 'Canceled or failed downloads'],
    ]],
    ['failed and canceled counted together, zero counts left out', ['failed', 'canceled', 'completed', 'canceled'], [
      ['1 downloaded', 'Successfully downloaded'],
      ['3 canceled/failed', 'Canceled or failed downloads'],
    ]],
  ])('%s', (_, statuses, expected) => {
    expect(chipTexts(statuses.map((status, i) => entry(String(i), status)))).toEqual(expected);
  });
});

describe('clearing finished downloads', () => {
  it.each([
    [['downloading', 'queued'], false],
    [['downloading', 'paused'], true],
    [['completed'], true],
    [['canceled'], true],
    [[], false],
  ])('%j offers it: %s', (statuses, offered) => {
    expect(hasClearable(statuses.map((status, i) => entry(String(i), status)))).toBe(offered);
  });
});

describe('the search', () => {
  const list = [
    entry('a', 'completed', { title: 'Café Society', savePath: '/media/Movies/Cafe Society.mp4' }),
    entry('b', 'completed', { title: 'Breaking Bad - S01E01', savePath: '/media/Series/bb.mkv' }),
  ];
  const ids = (query) => matchingEntries(searchable(list), searchWords(query)).map((e) => e.id);

  it.each([
    ['', ['a', 'b']],
    ['cafe', ['a']],
    ['bad breaking', ['b']],
    ['series', ['b']],
    ['bad movies', []],
    ['nothing', []],
  ])('%j finds %j', (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });
});

describe('a finished download as a recording', () => {
  it('plays from the save path with every time at the moment it was added', () => {
    const record = playRecord(entry('a', 'completed', { title: 'Film', savePath: '/d/film.mp4', addedAt: 1_700_000_000_999 }), 'Media Download');
    expect(record).toEqual({
      file_path: '/d/film.mp4',
      filename: '',
      channel_name: 'Media Download',
      program_title: 'Film',
      status: 'completed',
      auto_delete_policy: 'keep_forever',
      created_at: 1_700_000_000,
      actual_start: 1_700_000_000,
      scheduled_start: 1_700_000_000,
      scheduled_end: 1_700_000_000,
    });
  });
});

describe('the watched share', () => {
  it.each([
    [{ status: 'completed', watchProgressSeconds: 30, durationSecs: 120 }, 25],
    [{ status: 'completed', watchProgressSeconds: 500, durationSecs: 120 }, 100],
    [{ status: 'completed', watchProgressSeconds: 30 }, null],
    [{ status: 'completed', durationSecs: 120 }, null],
    [{ status: 'paused', watchProgressSeconds: 30, durationSecs: 120 }, null],
  ])('%j is %s', (item, percent) => {
    expect(watchedPercent(item)).toBe(percent);
  });
});
