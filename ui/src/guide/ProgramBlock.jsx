import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../epg/index.js';
import { formatClock, layoutProgramBlock } from './layout.js';
import { recordingFor } from './activeRecordings.js';
import { useProgramContextMenu } from './menus/index.js';

export const hasArchive = (channel) => channel?.tv_archive === true || channel?.tv_archive === 1 || channel?.tv_archive === '1';

export function RecordingIndicator({ scheduled = false }) {
  const { t } = useTranslation('epg');
  return (
    <span className={`recording-indicator${scheduled ? ' scheduled' : ''}`} title={t(scheduled ? 'scheduledToRecord' : 'recordingInProgress')}>
      <span className="recording-dot" aria-hidden="true" />
      {t('rec')}
    </span>
  );
}

/** One programme on the time axis; activation plays the channel or, for past and running catch-up programmes, the archive. */
function ProgramBlock({ program, channel, windowStart, windowEnd, pixelsPerHour, clockFormat, recordings, onPlay, onCatchup }) {
  const { t } = useTranslation('epg');
  const onContextMenu = useProgramContextMenu(program, channel, hasArchive(channel));
  const block = layoutProgramBlock(program, windowStart, windowEnd, pixelsPerHour);
  if (!block.visible) return null;
  const now = Date.now();
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const running = start <= now && now < end;
  const past = end < now;
  const catchup = hasArchive(channel) && (past || running);
  const recordedEnd = toEpochMs(program.unclippedEnd ?? program.end);
  const recording = recordingFor(recordings ?? [], channel.stream_id, start / 1000, recordedEnd / 1000);
  const classes = ['program-block', 'epg-program-block'];
  if (running) classes.push('current');
  if (past) classes.push('past');
  if (recording?.isRecording) classes.push('is-recording');
  if (recording?.isScheduled) classes.push('is-scheduled');
  if (catchup) classes.push('catchup-available');
  const tooltip = [
    program.title,
    program.subtitle || null,
    `${formatClock(start, clockFormat)} - ${formatClock(end, clockFormat)}`,
    ...(program.description ? ['', program.description] : []),
    ...(catchup ? ['', t('clickToPlayCatchup')] : []),
  ].filter((line) => line !== null).join('\n');
  const activate = () => {
    if (catchup) {
      const from = toEpochMs(program.raw_start ?? program.start);
      onCatchup?.(channel, program.title, from, Math.round((end - start) / 60_000), program.description ?? '');
    } else {
      onPlay?.(channel);
    }
  };
  return (
    <div
      className={classes.join(' ')}
      style={{ left: `${block.left}px`, width: `${block.width}px`, cursor: catchup || running ? 'pointer' : undefined }}
      role="button"
      tabIndex={0}
      title={tooltip}
      onClick={(event) => { event.stopPropagation(); activate(); }}
      onContextMenu={onContextMenu}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          activate();
        }
      }}
    >
      {recording?.isRecording && block.width > 60 && <RecordingIndicator />}
      {recording?.isScheduled && !recording.isRecording && block.width > 60 && <RecordingIndicator scheduled />}
      <span className="program-title">{program.title}</span>
      {block.width > 200 && (program.subtitle || program.description) && (
        <span className="program-subtitle">{program.subtitle || program.description}</span>
      )}
    </div>
  );
}

export default memo(ProgramBlock);

export const EmptyGuideRow = memo(function EmptyGuideRow({ width }) {
  const { t } = useTranslation('epg');
  return <div className="program-block epg-program-block empty" style={{ left: 0, width: `${width}px` }}>{t('noEpgData')}</div>;
});
