import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../../epg/index.js';
import { FavoriteStar, MetadataBadge } from '../../player/index.js';
import { formatClock } from '../layout.js';
import { hasArchive, RecordingIndicator } from '../ProgramBlock.jsx';
import { recordingFor } from '../activeRecordings.js';
import { durationText, elapsedPercent, relativeDay, slotPrograms, slotState } from './searchResults.js';
import GuideChannelLogo from '../GuideChannelLogo.jsx';

const isFavorite = (channel) => channel?.is_favorite === true || channel?.is_favorite === 1 || channel?.is_favorite === '1';

const activateKeys = (action) => (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    action();
  }
};

/** The channel cell of a result row: plays the channel; a right-click on it opens the channel editor. */
export function ResultChannelCell({ channel, recording, sourceLine, liveMark = false, onPlay, className = '' }) {
  const { t } = useTranslation('epg');
  const name = channel.alias || channel.name || '';
  const play = () => onPlay?.(channel);
  const classes = ['guide-channel-info', 'search-channel-cell', className];
  if (recording) classes.push('is-recording');
  return (
    <div
      className={classes.filter(Boolean).join(' ')}
      data-stream-id={channel.stream_id}
      role="button"
      tabIndex={0}
      onClick={play}
      onKeyDown={activateKeys(play)}
    >
      {recording && <RecordingIndicator />}
      <FavoriteStar streamId={channel.stream_id} isFavorite={isFavorite(channel)} />
      <GuideChannelLogo channel={channel} name={name} />
      <div className="guide-channel-text">
        <div className="guide-channel-name" title={name}>
          {liveMark && <span className="search-live-mark" aria-hidden="true">●</span>}
          <span className="guide-channel-label">{name}</span>
          {hasArchive(channel) && <span className="catchup-mark" aria-label={t('catchupAvailable')}>↺</span>}
        </div>
        <MetadataBadge streamId={channel.stream_id} variant="detailed" place="search" />
        {sourceLine ? <div className="guide-channel-source">{sourceLine}</div> : null}
        {channel.channel_num ? (
          <div className="guide-channel-number">{t('searchViews.channelNumber', { number: channel.channel_num })}</div>
        ) : null}
      </div>
    </div>
  );
}

function dayText(t, time, now, language) {
  const relative = relativeDay(time, now);
  if (relative) return t(`searchViews.${relative}`);
  return new Date(time).toLocaleDateString(language, { weekday: 'short', month: 'short', day: 'numeric' });
}

function ProgramSlot({ program, channel, now, clockFormat, recordings, onPlay, onProgramContextMenu }) {
  const { t, i18n } = useTranslation('epg');
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const recording = recordingFor(recordings ?? [], channel.stream_id, start / 1000, end / 1000);
  const state = slotState(program, now, recording);
  const duration = durationText(program, now);
  const day = dayText(t, start, now, i18n.language);
  const times = `${formatClock(start, clockFormat)} – ${formatClock(end, clockFormat)}`;
  const percent = state.live ? elapsedPercent(program, now) : 0;
  const tooltip = [
    program.subtitle ? `${program.title} - ${program.subtitle}` : program.title,
    `${day} · ${times}${state.live ? ` (${t('searchViews.elapsed', { percent })})` : ''}`,
  ].join('\n');
  const play = () => onPlay?.(channel);
  return (
    <div
      className={state.classes.join(' ')}
      role="button"
      tabIndex={0}
      title={tooltip}
      onClick={play}
      onKeyDown={activateKeys(play)}
      onContextMenu={onProgramContextMenu ? (event) => {
        event.preventDefault();
        event.stopPropagation();
        onProgramContextMenu(program, channel, { x: event.clientX, y: event.clientY });
      } : undefined}
    >
      <div className="search-slot-head">
        <span className={`search-slot-badge ${state.badge}`}>
          {state.badge === 'badgeScheduled' && '🗓️ '}
          {state.badge === 'badgeLive' && <span className="search-live-dot" aria-hidden="true" />}
          {t(`searchViews.${state.badge}`)}
        </span>
        <span className="search-slot-duration">{t(`searchViews.${duration.key}`, duration.values)}</span>
      </div>
      <div className="search-slot-title">{program.title}</div>
      {program.subtitle && <div className="search-slot-subtitle">{program.subtitle}</div>}
      <div className="search-slot-footer">{`${day} · ${times}`}</div>
      {state.live && <div className="search-slot-progress"><div style={{ width: `${percent}%` }} /></div>}
    </div>
  );
}

/** One channel of the programme results with up to four of its matching programmes. */
function SearchResultRow({
  channel, programs, now, clockFormat, recordings, channelRecording = false, includeSource = false, onPlay,
  onProgramContextMenu,
}) {
  const { t } = useTranslation('epg');
  const slots = slotPrograms(programs, now);
  const sourceLine = includeSource ? (channel.source_category_display || channel.source_name) : null;
  return (
    <div className="search-result-row">
      <ResultChannelCell channel={channel} recording={channelRecording} sourceLine={sourceLine} onPlay={onPlay} />
      <div className="search-program-slots">
        {slots.length === 0
          ? <div className="search-no-programs">{t('searchViews.noProgramInformation')}</div>
          : slots.map((program) => (
            <ProgramSlot
              key={program.id ?? `${program.stream_id}_${program.start}`}
              program={program}
              channel={channel}
              now={now}
              clockFormat={clockFormat}
              recordings={recordings}
              onPlay={onPlay}
              onProgramContextMenu={onProgramContextMenu}
            />
          ))}
      </div>
    </div>
  );
}

export default memo(SearchResultRow);
