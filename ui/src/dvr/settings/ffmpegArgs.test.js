// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import i18n from '../../i18n/index.js';
import {
  FLAG_OPTIONS, INPUT_OPTIONS, OUTPUT_OPTIONS, checkExtraArgs, extraArgsWarning, trimArgs,
} from './ffmpegArgs.js';

const t = i18n.getFixedT('en');
const fixture = JSON.parse(readFileSync(
  join(import.meta.dirname, '../../../../tests/fixtures/dvr/extra_ffmpeg_args.json'), 'utf8',
));

// The recorder's error texts, as the form's check answers them.
const RECORDER_ERRORS = [
  [/^more than 500 characters$/, () => ({ problem: 'malformed', reason: 'tooLong' })],
  [/^line breaks are not allowed$/, () => ({ problem: 'malformed', reason: 'lineBreak' })],
  [/^unbalanced quote$/, () => ({ problem: 'malformed', reason: 'openQuote' })],
  [/^more than 64 arguments$/, () => ({ problem: 'malformed', reason: 'tooMany' })],
  [/^(.+) is managed by the app$/s, (token) => ({ problem: 'managed', token })],
  [/^(.+) looks like a file or URL; quote it and pass it as the value of a flag$/s, (token) => ({ problem: 'path', token })],
  [/^(.+) is not an allowed option$/s, (token) => ({ problem: 'notAllowed', token })],
  [/^(.+) needs a value$/s, (token) => ({ problem: 'needsValue', token })],
];

function expectedCheck(error) {
  for (const [pattern, make] of RECORDER_ERRORS) {
    const match = pattern.exec(error);
    if (match) return { ok: false, ...make(match[1]) };
  }
  throw new Error(`no reading of the recorder's error ${error}`);
}

const textOf = (testCase) => testCase.text ?? testCase.repeat.char.repeat(testCase.repeat.count);

describe('the extra FFmpeg arguments, as the recorder takes them', () => {
  it('allows the options the recorder allows', () => {
    expect(INPUT_OPTIONS).toEqual(fixture.allowed.input);
    expect(OUTPUT_OPTIONS).toEqual(fixture.allowed.output);
    expect(FLAG_OPTIONS).toEqual(fixture.allowed.flags);
  });

  it.each(fixture.cases.map((testCase) => [testCase.name, testCase]))('%s', (_name, testCase) => {
    const expected = testCase.error === undefined ? { ok: true, tokens: testCase.tokens } : expectedCheck(testCase.error);
    expect(checkExtraArgs(textOf(testCase), testCase.place)).toEqual(expected);
  });
});

describe('the form check of the extra arguments', () => {
  const sixtyFour = Array(64).fill('-sn').join(' ');
  // Characters, not UTF-16 units, count towards the limit.
  const wide = '\u{1F4FA}';
  const headerOf = (length) => `-headers ${wide.repeat(length - '-headers '.length)}`;

  it.each([
    ['output', '-sn -y out.ts', { ok: false, problem: 'managed', token: '-y' }],
    ['input', '-probesize 1 -i=x', { ok: false, problem: 'managed', token: '-i' }],
    ['input', '-PROGRESS', { ok: false, problem: 'managed', token: '-progress' }],
    ['output', '-map D:\\rec\\x.ts', { ok: false, problem: 'path', token: 'D:\\rec\\x.ts' }],
    ['output', '-map d:/x', { ok: false, problem: 'path', token: 'd:/x' }],
    ['input', '-headers https://x.example/', { ok: false, problem: 'path', token: 'https://x.example/' }],
    ['output', '-metadata ../x', { ok: false, problem: 'path', token: '../x' }],
    ['output', '-metadata .\\x', { ok: false, problem: 'path', token: '.\\x' }],
    ['output', '-metadata //host/share', { ok: false, problem: 'path', token: '//host/share' }],
    // The first offending token decides, whatever its kind.
    ['output', '/tmp/x -t 5', { ok: false, problem: 'path', token: '/tmp/x' }],
    ['input', '-headers "X-A: 1  2" -re', { ok: true, tokens: ['-headers', 'X-A: 1  2', '-re'] }],
    ['output', '-metadata "title=/not a path"', { ok: true, tokens: ['-metadata', 'title=/not a path'] }],
    ['output', '-MAP 0', { ok: false, problem: 'notAllowed', token: '-MAP' }],
    ['output', `  ${sixtyFour}\t`, { ok: true, tokens: Array(64).fill('-sn') }],
    ['output', `${sixtyFour} -sn`, { ok: false, problem: 'malformed', reason: 'tooMany' }],
    ['input', `  ${headerOf(500)}  `, { ok: true, tokens: ['-headers', wide.repeat(491)] }],
    ['input', headerOf(501), { ok: false, problem: 'malformed', reason: 'tooLong' }],
    ['input', '\n-re\r\n', { ok: true, tokens: ['-re'] }],
  ])('%s %j', (place, text, expected) => {
    expect(checkExtraArgs(text, place)).toEqual(expected);
  });

  it('trims the white space the recorder trims', () => {
    expect(trimArgs('\u3000 -sn\u0085\t')).toBe('-sn');
    expect(trimArgs('\ufeff-sn')).toBe('\ufeff-sn');
  });

  it.each([
    ['output', '-y', '"-y" is set by the app and cannot be changed here.'],
    ['output', '-map C:\\out.ts', '"C:\\out.ts" looks like a file or URL. Put it in quotes as the value of a flag.'],
    ['output', '-f tee', '-f is not an allowed option'],
    ['input', '-probesize', '-probesize needs a value'],
    ['input', '-headers "a', 'Check the arguments: an unfinished quote, a line break, or too many characters.'],
  ])('warns of %s %j with %j', (place, text, warning) => {
    expect(extraArgsWarning(checkExtraArgs(text, place), t)).toBe(warning);
  });

  it('has no warning for a valid text', () => {
    expect(extraArgsWarning(checkExtraArgs('-sn', 'output'), t)).toBeNull();
  });
});
