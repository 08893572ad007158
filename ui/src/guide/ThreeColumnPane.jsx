import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toEpochMs, findCurrentProgram, getCurrentProgram } from '../epg/index.js';
import VirtualList from '../kit/VirtualList.jsx';
import { formatClock } from './layout.js';
import { hasArchive } from './ProgramBlock.jsx';
import { programProgress } from './selectedProgram.js';
import { relativeDay, scheduleEntries } from './schedule.js';
import { ProgramMenuRequest, useProgramContextMenu } from './menus/index.js';
import ViewAllProgramsButton from './schedule/ViewAllProgramsButton.jsx';

const SCROLL_RETRY_MS = 150;
const SCROLL_RETRIES = 20;
const DAY_HEADER_HEIGHT = 30;
const ROW_HEIGHT = 78;

const catchupStart = (program) => toEpochMs(program.raw_start ?? program.start);
const minutesOf = (program) => Math.max(1, Math.round((toEpochMs(program.end) - toEpochMs(program.start)) / 60_000));

/** The running programme from the library when none of the loaded ones runs; null while unknown or on failure. */
function useFallbackRunning(channel, programs, clock) {
  const [fallback, setFallback] = useState(null);
  const loadedRunning = findCurrentProgram(programs, clock);
  const streamId = channel?.stream_id ?? null;
  useEffect(() => {
    setFallback(null);
    if (!streamId || loadedRunning) return undefined;
    let cancelled = false;
    getCurrentProgram(streamId, clock).then(
      (program) => { if (!cancelled) setFallback(program); },
      () => { if (!cancelled) setFallback(null); },
    );
    return () => { cancelled = true; };
  }, [streamId, Boolean(loadedRunning), clock]); // eslint-disable-line react-hooks/exhaustive-deps
  return loadedRunning ? null : fallback;
}

function LiveHeader({ channel, program, clock, clockFormat, onCatchup }) {
  const { t } = useTranslation('epg');
  const archive = hasArchive(channel);
  const times = program
    ? `${formatClock(toEpochMs(program.start), clockFormat)} - ${formatClock(toEpochMs(program.end), clockFormat)}` : '';
  const tooltip = [program?.title, program?.subtitle, times, program?.description, archive && t('clickToPlayCatchup')]
    .filter(Boolean).join('\n');
  const playable = archive && program && onCatchup;
  return (
    <div
      className={`guide-alt-live-header${playable ? ' clickable' : ''}`}
      title={tooltip}
      role={playable ? 'button' : undefined}
      tabIndex={playable ? 0 : undefined}
      onClick={playable ? () => onCatchup(channel, program.title, catchupStart(program), minutesOf(program), program.description ?? '') : undefined}
    >
      <div className="guide-alt-live-top">
        <span className="guide-alt-live-badge"><span className="guide-alt-live-dot" aria-hidden="true" />{t('live')}</span>
        <span className="guide-alt-live-channel">{channel.alias || channel.name}</span>
      </div>
      <div className="guide-alt-live-title">{program?.title || t('noProgramInformation')}</div>
      {program && <div className="guide-alt-live-times">{times}</div>}
      {program?.description && <div className="guide-alt-live-description">{program.description}</div>}
      <div className="guide-alt-progress"><div style={{ width: `${programProgress(program, clock)}%` }} /></div>
    </div>
  );
}

function ScheduleRow({ entry, channel, clockFormat, onCatchup }) {
  const { t } = useTranslation('epg');
  const { program, running, past } = entry;
  const onContextMenu = useProgramContextMenu(program, channel, hasArchive(channel));
  const clickable = (running || past) && hasArchive(channel) && Boolean(onCatchup);
  const classes = ['guide-alt-schedule-row'];
  if (running) classes.push('running');
  if (clickable) classes.push('clickable');
  const play = () => onCatchup(channel, program.title, catchupStart(program), minutesOf(program), program.description ?? '');
  return (
    <div
      className={classes.join(' ')}
      role={clickable ? 'button' : undefined}
      tabIndex={clickable ? 0 : undefined}
      title={clickable ? t('clickToPlayCatchup') : undefined}
      onClick={clickable ? play : undefined}
      onContextMenu={onContextMenu}
      onKeyDown={clickable ? (event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          play();
        }
      } : undefined}
    >
      <div className="guide-alt-schedule-times">
        {`${formatClock(toEpochMs(program.start), clockFormat)} - ${formatClock(toEpochMs(program.end), clockFormat)}`}
      </div>
      <div className="guide-alt-schedule-title">
        <span>{program.title}</span>
        {running && <span className="guide-alt-running-badge">{t('running')}</span>}
      </div>
      {program.description && <div className="guide-alt-schedule-description">{program.description}</div>}
    </div>
  );
}

function DayHeader({ time, clock }) {
  const { t, i18n } = useTranslation('epg');
  const relative = relativeDay(time, clock);
  const label = relative ? t(relative) : new Date(time).toLocaleDateString(i18n.language, { month: 'short', day: 'numeric' });
  return <div className="guide-alt-day-header">{label}</div>;
}

/**
 * The right-hand pane of the three-column guide: tool buttons, the selected
 * channel's live header and its schedule, where past and running programmes
 * of catch-up channels replay on a click.
 */
export default function ThreeColumnPane({ channel, programs, clock, clockFormat, toolbar, onCatchup, onClose }) {
  const { t } = useTranslation('epg');
  const scrollRef = useRef(null);
  const listRef = useRef(null);
  const fallback = useFallbackRunning(channel, programs, clock);
  const entries = useMemo(() => (channel ? scheduleEntries(programs, clock, fallback) : []), [channel, programs, clock, fallback]);
  const live = entries.find((entry) => entry.kind === 'program' && entry.running)?.program ?? null;
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  // On a new selection the running programme goes to the top once its row exists.
  useEffect(() => {
    if (!channel) return undefined;
    let tries = 0;
    let timer = null;
    const attempt = () => {
      const index = entriesRef.current.findIndex((entry) => entry.kind === 'program' && entry.running);
      if (index >= 0) listRef.current?.scrollToIndex({ index, align: 'start' });
      const found = index >= 0 && scrollRef.current?.querySelector('.guide-alt-schedule-row.running');
      tries += 1;
      if (!found && tries < SCROLL_RETRIES) timer = setTimeout(attempt, SCROLL_RETRY_MS);
    };
    attempt();
    return () => clearTimeout(timer);
  }, [channel?.stream_id]); // eslint-disable-line react-hooks/exhaustive-deps

  const renderEntry = useCallback((entry) => (entry.kind === 'day'
    ? <DayHeader time={entry.time} clock={clock} />
    : <ScheduleRow entry={entry} channel={channel} clockFormat={clockFormat} onCatchup={onCatchup} />), [channel, clock, clockFormat, onCatchup]);
  const estimate = useCallback((index) => (entriesRef.current[index]?.kind === 'day' ? DAY_HEADER_HEIGHT : ROW_HEIGHT), []);

  return (
    <div className="guide-alt-right-pane">
      <div className="guide-alt-toolbar">
        {toolbar}
        <ViewAllProgramsButton channel={channel} onCatchup={onCatchup} renderProgramMenu={(menu) => <ProgramMenuRequest {...menu} />} />
        <span className="guide-toolbar-spacer" />
        <button type="button" className="guide-close" onClick={() => onClose?.()}>{t('close')}</button>
      </div>
      {channel ? (
        <>
          <LiveHeader channel={channel} program={live} clock={clock} clockFormat={clockFormat} onCatchup={onCatchup} />
          <div className="guide-alt-schedule" ref={scrollRef}>
            {entries.length === 0 ? <div className="guide-alt-schedule-empty">{t('noProgramInformation')}</div> : (
              <VirtualList
                key={channel.stream_id}
                ref={listRef}
                items={entries}
                renderItem={renderEntry}
                getKey={(entry) => entry.key}
                estimateItemHeight={estimate}
                overscan={6}
                scrollRef={scrollRef}
                className="guide-alt-schedule-list"
              />
            )}
          </div>
        </>
      ) : <div className="guide-alt-schedule-empty">{t('selectChannel')}</div>}
    </div>
  );
}
