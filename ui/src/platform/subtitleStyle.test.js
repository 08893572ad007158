import { describe, expect, it } from 'vitest';
import {
  audioProperties, buildAudioFilterString, colourText, resolveSubAssOverride, subtitleStyleProperties,
} from './subtitleStyle.js';

describe('subtitle style', () => {
  it('writes colours as r/g/b/a fractions', () => {
    expect(colourText('#FF8000', 50)).toBe('1/0.5019607843137255/0/0.5');
    expect(colourText('#ffffff', 80)).toBe('1/1/1/0.8');
    expect(colourText('#000000')).toBe('0/0/0/1');
    expect(colourText('red', 50)).toBeNull();
  });

  it('maps the override mode, anything unknown to strip', () => {
    expect(['no', 'scale', 'force', 'yes', undefined].map(resolveSubAssOverride)).toEqual(['no', 'scale', 'force', 'strip', 'strip']);
  });

  it('derives every property of a selected track from the settings', () => {
    expect(subtitleStyleProperties({
      defaultSize: 70, subAssOverride: 'scale', subColor: '#FFFFFF', subBackgroundEnabled: true,
      subBackgroundColor: '#000000', subBackgroundOpacity: 50, subOutlineColor: '#111111', subVerticalOffset: 140,
      subAlign: 'left',
    })).toEqual([
      ['sub-visibility', true],
      ['sub-font-size', 70],
      ['sub-scale', 2],
      ['sub-ass-override', 'scale'],
      ['sub-ass-scale-with-window', true],
      ['sub-color', '#FFFFFF'],
      ['sub-back-color', '0/0/0/0.5'],
      ['sub-border-style', 'background-box'],
      ['sub-border-color', '#111111'],
      ['sub-pos', 100],
      ['sub-align-x', 'left'],
    ]);
  });

  it('uses a clear box with an outline when the background is off, and defaults for the rest', () => {
    expect(subtitleStyleProperties({ subBackgroundEnabled: false, subBackgroundColor: '#FF0000', defaultSize: 3 })).toEqual([
      ['sub-visibility', true],
      ['sub-font-size', 3],
      ['sub-scale', 1],
      ['sub-ass-override', 'strip'],
      ['sub-ass-scale-with-window', true],
      ['sub-back-color', '1/0/0/0'],
      ['sub-border-style', 'outline-and-shadow'],
      ['sub-align-x', 'center'],
    ]);
  });
});

describe('audio filters', () => {
  it.each([
    [{ audioNormalize: false, audioProfile: 'off' }, ''],
    [{ audioProfile: 'bass' }, 'lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]'],
    [{ audioNormalize: true, audioProfile: 'night' },
      'dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB],lavfi=[alimiter=limit=0.97]'],
    [{ audioProfile: 'toString' }, ''],
  ])('%j', (settings, expected) => {
    expect(buildAudioFilterString(settings)).toBe(expected);
  });

  it('sets the filter even when it is empty, and only the audio keys that are present', () => {
    expect(audioProperties({ audioProfile: 'off', audioDownmixStereo: true, audioDevice: 'auto' })).toEqual([
      ['af', ''], ['audio-channels', 'stereo'], ['audio-device', 'auto'],
    ]);
  });
});
