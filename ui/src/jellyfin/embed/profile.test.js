import { describe, expect, it, vi } from 'vitest';
import { canPlayTypeAnswer, injectMpvDeviceProfile } from './profile.js';

describe('injectMpvDeviceProfile', () => {
  it('replaces the profile, keeping its other fields, and answers text for text', () => {
    const body = JSON.stringify({ DeviceProfile: { Id: 'keep', Name: 'web' }, UserId: 'u' });
    const out = JSON.parse(injectMpvDeviceProfile(body));
    expect(out.UserId).toBe('u');
    expect(out.DeviceProfile).toMatchObject({ Id: 'keep', Name: 'Kemra (MPV)', MaxStaticBitrate: 1000000000 });
    expect(out.DeviceProfile.DirectPlayProfiles).toEqual([{ Type: 'Audio' }, { Type: 'Photo' }, { Type: 'Video' }]);
    expect(out.DeviceProfile.TranscodingProfiles[1].MaxAudioChannels).toBe('6');
    expect(out.DeviceProfile.SubtitleProfiles).toHaveLength(18);
    expect(out.DeviceProfile.SubtitleProfiles[17]).toEqual({ Format: 'subrip', Method: 'External' });
  });

  it.each([
    ['EnableDirectPlay absent stays absent', {}, (out) => expect('EnableDirectPlay' in out).toBe(false)],
    ['EnableDirectPlay false becomes true', { EnableDirectPlay: false, EnableDirectStream: null },
      (out) => expect([out.EnableDirectPlay, out.EnableDirectStream]).toEqual([true, true])],
    ['120 M becomes 1 G', { MaxStreamingBitrate: 120000000 }, (out) => expect(out.MaxStreamingBitrate).toBe(1000000000)],
    ['2 G stays', { MaxStreamingBitrate: 2000000000 }, (out) => expect(out.MaxStreamingBitrate).toBe(2000000000)],
    ['missing bitrate is set', {}, (out) => expect(out.MaxStreamingBitrate).toBe(1000000000)],
  ])('%s', (_name, body, check) => {
    check(injectMpvDeviceProfile({ ...body }));
  });

  it('leaves empty, unreadable and non-object bodies alone', () => {
    const diag = vi.fn();
    expect(injectMpvDeviceProfile('')).toBe('');
    expect(injectMpvDeviceProfile('{nope', diag)).toBe('{nope');
    expect(diag).toHaveBeenCalledWith('inject-mpv-profile-error', expect.any(String));
    expect(injectMpvDeviceProfile('[1]')).toBe('[1]');
  });
});

describe('canPlayTypeAnswer', () => {
  it.each([
    ['video/mp4; codecs="hev1.1.6.L93.B0"', 'probably'],
    ['video/x-matroska', 'probably'],
    ['audio/flac', 'probably'],
    ['AUDIO/VND.DLNA.ADTS', 'probably'],
    ['video/ogg; codecs="vp9"', 'probably'],
    ['video/ogg; codecs=theora', null],
    ['application/vnd.apple.mpegurl', null],
    ['', null],
    [undefined, null],
  ])('%s → %s', (type, expected) => {
    expect(canPlayTypeAnswer(type)).toBe(expected);
  });
});
