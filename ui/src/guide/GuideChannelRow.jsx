import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { clipToNextStart } from './layout.js';
import { findCurrentProgram } from '../epg/index.js';
import { programProgress } from './selectedProgram.js';
import ProgramBlock, { EmptyGuideRow, hasArchive, RecordingIndicator } from './ProgramBlock.jsx';
import { FavoriteStar } from '../player/index.js';
import GuideChannelLogo from './GuideChannelLogo.jsx';
import SlotButtons from './SlotButtons.jsx';

const isFavorite = (channel) => channel?.is_favorite === true || channel?.is_favorite === 1 || channel?.is_favorite === '1';

const isAdult = (channel) => channel.is_adult === true || channel.is_adult === 1 || channel.is_adult === '1';

function GuideChannelRow({
  index, channel, programs, playing, windowStart, windowEnd, pixelsPerHour, visibleHours, clockFormat, recordings,
  channelRecording, showNameLine, threeColumn = false, clock, onChannelClick, onPlay, onCatchup, multiviewLayout = 'main',
  onSendToSlot,
}) {
  const { t } = useTranslation('epg');
  const name = channel.alias || channel.name || '';
  const words = channel.applied_filter_words ?? [];
  const tooltip = words.length ? `${name}\n${t('filterWords')}: ${words.join(', ')}` : name;
  const cellClasses = ['guide-channel-info', 'guide-channel-item'];
  if (channelRecording) cellClasses.push('is-recording');
  if (showNameLine) cellClasses.push('has-playlist-name');
  const slotButtons = multiviewLayout !== 'main' && Boolean(onSendToSlot);
  if (slotButtons) cellClasses.push('has-multiview-buttons');
  const drawn = threeColumn ? [] : clipToNextStart(programs ?? []);
  const running = threeColumn ? findCurrentProgram(programs, clock) : null;
  const activate = () => onChannelClick(channel);
  return (
    <div className={`guide-channel-row${threeColumn ? ' alt-mode' : ''}${playing ? ' currently-playing' : ''}`}>
      <div
        className={cellClasses.join(' ')}
        data-stream-id={channel.stream_id}
        data-index={index}
        role="button"
        tabIndex={0}
        onClick={activate}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            activate();
          }
        }}
      >
        {channelRecording && <RecordingIndicator />}
        <FavoriteStar streamId={channel.stream_id} isFavorite={isFavorite(channel)} />
        <GuideChannelLogo channel={channel} name={name} />
        <div className="guide-channel-text">
          <div className="guide-channel-name" title={tooltip}>
            {channel.channel_num ? <span className="guide-channel-number">{channel.channel_num}</span> : null}
            <span className="guide-channel-label">{name}</span>
            {hasArchive(channel) && <span className="catchup-mark" aria-label={t('catchupAvailable')}>↺</span>}
            {isAdult(channel) && <span className="adult-badge" title={t('adultChannel')}>18+</span>}
          </div>
          {showNameLine && (
            <div className="guide-channel-source">{channel.source_category_display || channel.source_name || channel.source_id}</div>
          )}
          {threeColumn && <AltProgramLine program={running} clock={clock} />}
        </div>
        {slotButtons && <SlotButtons channel={channel} layout={multiviewLayout} onPlay={onChannelClick} onSendToSlot={onSendToSlot} />}
      </div>
      {!threeColumn && (
      <div className="guide-programs">
        {drawn.length === 0
          ? <EmptyGuideRow width={pixelsPerHour * visibleHours} />
          : drawn.map((program) => (
            <ProgramBlock
              key={program.id}
              program={program}
              channel={channel}
              windowStart={windowStart}
              windowEnd={windowEnd}
              pixelsPerHour={pixelsPerHour}
              clockFormat={clockFormat}
              recordings={recordings}
              onPlay={onPlay}
              onCatchup={onCatchup}
            />
          ))}
      </div>
      )}
    </div>
  );
}

/** Three-column rows: the running programme's title and how far it has run. */
function AltProgramLine({ program, clock }) {
  const { t } = useTranslation('epg');
  return (
    <>
      <div className="guide-alt-program-title">{program?.title || t('noProgramInformation')}</div>
      <div className="guide-alt-progress"><div style={{ width: `${programProgress(program, clock)}%` }} /></div>
    </>
  );
}

const FIELDS = [
  'stream_id', 'is_favorite', 'name', 'stream_icon', 'channel_num', 'alias', 'tv_archive', 'is_adult', 'source_id',
  'logo_background', 'logo_padding',
];

export function sameRow(a, b) {
  return a.index === b.index && FIELDS.every((field) => a.channel[field] === b.channel[field])
    && a.playing === b.playing && a.windowStart?.getTime?.() === b.windowStart?.getTime?.()
    && a.windowEnd?.getTime?.() === b.windowEnd?.getTime?.() && a.pixelsPerHour === b.pixelsPerHour
    && a.visibleHours === b.visibleHours && a.showNameLine === b.showNameLine && a.channelRecording === b.channelRecording
    && a.programs === b.programs && a.clockFormat === b.clockFormat && a.recordings === b.recordings
    && a.onChannelClick === b.onChannelClick && a.onCatchup === b.onCatchup
    && a.threeColumn === b.threeColumn && a.clock === b.clock && a.multiviewLayout === b.multiviewLayout
    && a.onSendToSlot === b.onSendToSlot;
}

export default memo(GuideChannelRow, sameRow);
