// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { castsOnConnect, INITIAL_CAST_STATE, mirrorCastStatus } from './castStatus.js';

describe('the cast device mirror', () => {
  const report = { connected: true, deviceName: 'Lounge', playerState: 'BUFFERING', currentTime: 12, duration: 60, volume: 0.456, muted: false };

  it('copies the device state, leaving position and volume alone while the user moves them', () => {
    expect(mirrorCastStatus(INITIAL_CAST_STATE, report)).toMatchObject({
      connected: true, deviceName: 'Lounge', playing: true, position: 12, duration: 60, volume: 46,
    });
    const held = mirrorCastStatus({ ...INITIAL_CAST_STATE, position: 30, volume: 80 }, report, { seeking: true, volumeDragging: true });
    expect([held.position, held.volume]).toEqual([30, 80]);
    expect(mirrorCastStatus(INITIAL_CAST_STATE, { ...report, playerState: 'PAUSED' }).playing).toBe(false);
  });

  it.each([
    ['a new session while playing here', INITIAL_CAST_STATE, true, true],
    ['nothing playing here', INITIAL_CAST_STATE, false, false],
    ['a session that was connected already', { ...INITIAL_CAST_STATE, connected: true }, true, false],
  ])('casts on connect: %s', (_, previous, playing, expected) => {
    expect(castsOnConnect(previous, mirrorCastStatus(previous, report), playing)).toBe(expected);
  });
});
