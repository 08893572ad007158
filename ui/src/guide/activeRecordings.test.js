import { describe, expect, it } from 'vitest';
import { recordingFor, toActiveRecordings } from './activeRecordings.js';

describe('active recordings', () => {
  const [recording] = toActiveRecordings([{
    id: 4, channel_id: 'c1', program_title: 'Match', scheduled_start: 1000, scheduled_end: 5000,
    start_padding_sec: 60, end_padding_sec: 300, status: 'recording',
  }]);

  it('takes the paddings off the programme times', () => {
    expect(recording).toMatchObject({ startTime: 1000, endTime: 5000, programStartTime: 1060, programEndTime: 4700, isRecording: true, isScheduled: false });
  });

  it.each([
    ['the recorded programme', 'c1', 1060, 4700, true],
    ['a programme overlapping it', 'c1', 4000, 6000, true],
    ['a programme after it', 'c1', 4800, 6000, false],
    ['another channel', 'c2', 1060, 4700, false],
  ])('%s', (_name, channel, start, end, found) => {
    expect(Boolean(recordingFor([recording], channel, start, end))).toBe(found);
  });
});
