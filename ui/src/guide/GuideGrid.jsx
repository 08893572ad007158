import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock, HOUR_MS, hourMarkers } from './layout.js';
import { toEpochMs } from '../epg/index.js';
import VirtualList from '../kit/VirtualList.jsx';
import GuideChannelRow from './GuideChannelRow.jsx';
import ChannelColumnResizer from './ChannelColumnResizer.jsx';

const NOW_REFRESH_MS = 60_000;

/**
 * The current time, refreshed every minute and whenever one of `refreshOn`
 * changes: a programme that began since the last tick counts as running as
 * soon as its rows arrive, not up to a minute later.
 */
export function useClock(interval = NOW_REFRESH_MS, refreshOn = []) {
  const [now, setNow] = useState(() => Date.now());
  const [seen, setSeen] = useState(refreshOn);
  if (seen.length !== refreshOn.length || seen.some((value, i) => !Object.is(value, refreshOn[i]))) {
    setSeen(refreshOn);
    setNow(Date.now());
  }
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), interval);
    return () => clearInterval(timer);
  }, [interval]);
  return now;
}

/** Height of the rendered list content, following size changes and replacement of its inner element. */
function useListContentHeight(containerRef, key) {
  const [height, setHeight] = useState(0);
  useEffect(() => {
    const container = containerRef.current;
    if (!container || typeof ResizeObserver === 'undefined') return undefined;
    let observed = null;
    const resize = new ResizeObserver(() => setHeight(observed?.offsetHeight ?? 0));
    const attach = () => {
      const inner = container.querySelector('.virtual-list__inner');
      if (inner === observed) return;
      if (observed) resize.unobserve(observed);
      observed = inner;
      if (inner) resize.observe(inner);
      setHeight(inner?.offsetHeight ?? 0);
    };
    attach();
    const mutations = new MutationObserver(attach);
    mutations.observe(container, { childList: true, subtree: true });
    return () => {
      resize.disconnect();
      mutations.disconnect();
    };
  }, [containerRef, key]);
  return height;
}

function ChannelSearch({ filter, onFilter }) {
  const { t } = useTranslation('epg');
  const inputRef = useRef(null);
  return (
    <div className="guide-channel-search">
      <input
        ref={inputRef}
        type="text"
        value={filter}
        placeholder={t('searchChannels')}
        onChange={(event) => onFilter(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            onFilter('');
            inputRef.current?.blur();
          }
        }}
      />
      {filter && (
        <button type="button" className="guide-channel-search-clear" title={t('clearSearch')} onClick={() => onFilter('')}>✕</button>
      )}
    </div>
  );
}

export function TransparentClose({ onClose, floating = false }) {
  const { t } = useTranslation('epg');
  return (
    <button type="button" className={`guide-transparent-close${floating ? ' floating' : ''}`} title={t('closeTransparentGuide')} onClick={onClose}>✕</button>
  );
}

function TimeHeader({ time, gridWidth, clockFormat, showDate, now, filter, onFilter, showFilter, transparent, onCloseTransparent }) {
  const markers = hourMarkers(time.windowStart, time.windowEnd, time.visibleHours, time.pixelsPerHour, gridWidth);
  const nowX = ((now - toEpochMs(time.windowStart)) / HOUR_MS) * time.pixelsPerHour;
  return (
    <div className="guide-time-header">
      <div className="guide-time-header-channels">
        {showFilter && <ChannelSearch filter={filter} onFilter={onFilter} />}
        {transparent && <TransparentClose onClose={onCloseTransparent} />}
      </div>
      <div className="guide-time-axis" style={{ width: `${gridWidth}px` }}>
        {markers.map((marker) => (
          <div key={marker.time} className="guide-time-marker" style={{ left: `${marker.x}px` }}>
            {formatClock(marker.time, clockFormat, showDate)}
          </div>
        ))}
        {nowX >= 0 && nowX <= gridWidth && (
          <div className="guide-current-time-indicator" style={{ left: `${nowX}px` }} />
        )}
      </div>
    </div>
  );
}

/** The guide grid: channel column, time header, virtual rows of programme blocks and the "now" line. */
export default function GuideGrid({
  channels, programs, time, gridWidth, clockFormat = '12h', showDate = false, rowHeight, playingId, recordings,
  isChannelRecording, filter, onFilter, showFilter = true, showNameLine = false, emptyState, listKey, listRef, onRangeChange,
  onChannelClick, onPlay, onCatchup, onColumnResized, transparent = false, onCloseTransparent, threeColumn = false,
  floatingClose = false, clock, multiviewLayout = 'main', onSendToSlot,
}) {
  const { t } = useTranslation('epg');
  const now = useClock();
  const scrollRef = useRef(null);
  const contentHeight = useListContentHeight(scrollRef, listKey);
  const [measured, setMeasured] = useState(null);
  const estimate = measured ?? rowHeight;
  const nowX = ((now - toEpochMs(time.windowStart)) / HOUR_MS) * time.pixelsPerHour;
  const onVirtualItemsChange = useCallback((items) => {
    const sizes = items.map((item) => item.size).filter((size) => size > 0).sort((a, b) => a - b);
    if (sizes.length) setMeasured(Math.round(sizes[Math.floor(sizes.length / 2)]));
  }, []);
  const renderRow = useCallback((channel, index) => (
    <GuideChannelRow
      index={index}
      channel={channel}
      programs={programs.get(channel.stream_id)}
      playing={channel.stream_id === playingId}
      windowStart={time.windowStart}
      windowEnd={time.windowEnd}
      pixelsPerHour={time.pixelsPerHour}
      visibleHours={time.visibleHours}
      clockFormat={clockFormat}
      recordings={recordings}
      channelRecording={isChannelRecording(channel.stream_id)}
      showNameLine={showNameLine}
      threeColumn={threeColumn}
      clock={threeColumn ? clock : undefined}
      onChannelClick={onChannelClick}
      onPlay={onPlay}
      onCatchup={onCatchup}
      multiviewLayout={multiviewLayout}
      onSendToSlot={onSendToSlot}
    />
  ), [programs, playingId, time, clockFormat, recordings, isChannelRecording, onChannelClick, onPlay, onCatchup, threeColumn, clock,
    showNameLine, multiviewLayout, onSendToSlot]);

  return (
    <div className={`guide-grid${threeColumn ? ' alt-mode' : ''}`}>
      {threeColumn ? ((showFilter || (transparent && !floatingClose)) && (
        <div className="guide-alt-list-header">
          {showFilter && <ChannelSearch filter={filter} onFilter={onFilter} />}
          {transparent && !floatingClose && <TransparentClose onClose={onCloseTransparent} />}
        </div>
      )) : (
      <TimeHeader
        time={time}
        gridWidth={gridWidth}
        clockFormat={clockFormat}
        showDate={showDate}
        now={now}
        filter={filter}
        onFilter={onFilter}
        showFilter={showFilter}
        transparent={transparent}
        onCloseTransparent={onCloseTransparent}
      />
      )}
      {threeColumn && transparent && floatingClose && <TransparentClose onClose={onCloseTransparent} floating />}
      <div className="guide-grid-body" ref={scrollRef}>
        {!threeColumn && <ChannelColumnResizer onResized={onColumnResized} />}
        {channels.length === 0 ? emptyState && (
          <div className="guide-empty-state" data-loading={emptyState.title === 'loadingChannels' ? '' : undefined}>
            <div className="guide-empty-title">{t(emptyState.title)}</div>
            {emptyState.hint && <div className="guide-empty-hint">{t(emptyState.hint)}</div>}
          </div>
        ) : (
          <VirtualList
            key={listKey}
            ref={listRef}
            items={channels}
            renderItem={renderRow}
            getKey={(channel) => channel.stream_id}
            estimateItemHeight={estimate}
            overscan={5}
            scrollRef={scrollRef}
            className="guide-channel-list"
            onRangeChange={onRangeChange}
            onVirtualItemsChange={onVirtualItemsChange}
          />
        )}
        {!threeColumn && channels.length > 0 && nowX >= 0 && nowX <= gridWidth && (
          <div
            className="guide-now-line"
            style={{ left: `calc(${nowX}px + var(--epg-channel-column-width, 264px))`, height: `${contentHeight}px` }}
          />
        )}
      </div>
    </div>
  );
}
