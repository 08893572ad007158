import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import BarIcon from './BarIcon.jsx';
import {
  archiveSeekArgs, chapterMarks, formatBarTime, isAtLiveEdge, pointerFraction, timeshiftSeekTarget, toMs,
} from './barLogic.js';

// A bar the pointer scrubs: moves update the preview, the seek happens on release.
export function ScrubBar({ percent, onSeekFraction, label, children }) {
  const ref = useRef(null);
  const [preview, setPreview] = useState(null);
  const [dragging, setDragging] = useState(false);
  const fractionAt = (clientX) => pointerFraction(clientX, ref.current.getBoundingClientRect());
  const release = (clientX) => {
    setDragging(false);
    setPreview(null);
    onSeekFraction(fractionAt(clientX));
  };
  const shown = dragging && preview !== null ? preview * 100 : percent;
  return (
    <div
      ref={ref}
      className="cb-progress cb-scrub"
      role="slider"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown)}
      tabIndex={-1}
      onMouseDown={(event) => { setDragging(true); setPreview(fractionAt(event.clientX)); }}
      onMouseMove={(event) => { if (dragging) setPreview(fractionAt(event.clientX)); }}
      onMouseUp={(event) => release(event.clientX)}
      onMouseLeave={() => { setDragging(false); setPreview(null); }}
      onTouchStart={(event) => { setDragging(true); setPreview(fractionAt(event.touches[0].clientX)); }}
      onTouchMove={(event) => setPreview(fractionAt(event.touches[0].clientX))}
      onTouchEnd={(event) => release(event.changedTouches[0].clientX)}
    >
      <div className="cb-progress-fill" style={{ width: `${Math.min(100, Math.max(0, shown))}%` }} />
      {children}
    </div>
  );
}

const percentOf = (part, whole) => (whole > 0 ? (part / whole) * 100 : 0);

/**
 * The bar's progress: on-demand and catch-up by position, time-shift over the
 * cache, the archive from the programme's start to now, else the programme's
 * progress. `now` is the clock in ms.
 */
export default function ProgressSection({
  mode, position = 0, duration = 0, timeshift, programme, programmeState, chapters, channel, now,
  onSeek, onCatchupSeek, onCatchUpToLive, archiveAvailable, onScrubMode,
}) {
  const { t } = useTranslation('player');
  if (mode === 'position') {
    const marks = chapterMarks(chapters, duration);
    return (
      <div className="cb-seek-row">
        <span className="cb-time">{formatBarTime(position)}</span>
        <ScrubBar percent={percentOf(position, duration)} label={t('barSeek')} onSeekFraction={(fraction) => onSeek?.(fraction * duration)}>
          {marks.map((mark) => (
            <span
              key={`${mark.seconds}-${mark.name}`}
              className="cb-chapter"
              style={{ left: `${mark.percent}%` }}
              title={`${mark.name || t('barChapter')} ${formatBarTime(mark.seconds)}`}
            />
          ))}
        </ScrubBar>
        <span className="cb-time">-{formatBarTime(duration - position)}</span>
      </div>
    );
  }
  if (mode === 'timeshift') {
    const atLive = isAtLiveEdge(timeshift.behindLive);
    return (
      <div className="cb-seek-row-wrap">
        <div className="cb-seek-row">
          <span className="cb-time">{formatBarTime(timeshift.timePos - timeshift.cacheStart)}</span>
          <ScrubBar
            percent={percentOf(timeshift.timePos - timeshift.cacheStart, timeshift.cachedDuration)}
            label={t('barSeek')}
            onSeekFraction={(fraction) => onSeek?.(timeshiftSeekTarget(timeshift, fraction))}
          />
          <span className="cb-time">{atLive ? t('barLive') : `-${formatBarTime(timeshift.behindLive)}`}</span>
        </div>
        <div className="cb-meta">
          <span>{t('barBuffered', { time: formatBarTime(timeshift.cachedDuration) })}</span>
          {atLive
            ? <span className="cb-live-dot">{t('barLiveDot')}</span>
            : <span className="cb-behind">{t('barBehindLive', { time: formatBarTime(timeshift.behindLive) })}</span>}
          {!atLive && onCatchUpToLive && (
            <button type="button" className="cb-chip" onClick={onCatchUpToLive}><BarIcon name="skip" size={12} />{t('barLiveButton')}</button>
          )}
          {archiveAvailable && (
            <button type="button" className="cb-chip" title={t('barToCatchupTitle')} onClick={() => onScrubMode('epgcatchup')}>
              <BarIcon name="stopwatch" size={12} />{t('barToCatchup')}
            </button>
          )}
        </div>
      </div>
    );
  }
  if (mode === 'archive') {
    const start = toMs(programme.start);
    const span = Math.max(0, (now - start) / 1000);
    return (
      <div className="cb-seek-row-wrap">
        <div className="cb-seek-row">
          <span className="cb-time">{formatBarTime(span)}</span>
          <ScrubBar
            percent={100}
            label={t('barSeek')}
            onSeekFraction={(fraction) => onCatchupSeek?.(...archiveSeekArgs(channel, programme, fraction, now))}
          />
          <span className="cb-time">-0:00</span>
        </div>
        <div className="cb-meta">
          <button type="button" className="cb-chip" title={t('barToTimeshiftTitle')} onClick={() => onScrubMode('timeshift')}>
            <BarIcon name="back" size={12} />{t('barToTimeshift')}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="cb-seek-row">
      <div className="cb-progress" aria-hidden="true">
        <div className="cb-progress-fill" style={{ width: `${programmeState?.percent ?? 0}%` }} />
      </div>
      <span className="cb-time">{remainingText(t, programmeState)}</span>
    </div>
  );
}

export function remainingText(t, state) {
  if (!state) return t('barLive');
  const { minutesLeft } = state;
  const text = minutesLeft >= 60
    ? t('timeLeftHours', { hours: Math.floor(minutesLeft / 60), minutes: minutesLeft % 60 })
    : t('timeLeftMinutes', { minutes: minutesLeft });
  return `-${text}`;
}
