import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useUIStore } from '../uiState/uiStore.js';
import { useSettingsStore } from '../settings/store.js';
import { Bridge } from '../platform/player.js';
import {
  useLibraryChannelCount, useChannels, useAllPrograms, useProgramsInWindow, useCategoryNames, matchesSearch,
  parseCategoryIdList, toEpochMs,
} from '../epg/index.js';
import { useGuideTimeWindow } from './timeWindow.js';
import { formatClock, guideRowHeight } from './layout.js';
import { hasArchive } from './ProgramBlock.jsx';
import { useActiveRecordings } from './activeRecordings.js';
import GuideGrid, { useClock } from './GuideGrid.jsx';
import { restoreColumnWidth } from './ChannelColumnResizer.jsx';
import { PreviewOverlays } from './overlays.jsx';
import MiniBar from './MiniBar.jsx';
import GuideToolbar from './GuideToolbar.jsx';
import ThreeColumnPane from './ThreeColumnPane.jsx';
import SearchView from './search/SearchView.jsx';
import WatchlistView from './watchlist/WatchlistView.jsx';
import { filterByResolution, useQualityLabels } from './resolutionFilter.js';
import { useShortGuideSources, useStalkerShortGuide } from './useStalkerShortGuide.js';
import { usePreviewControls } from './usePreviewControls.js';
import { MetadataBadge, OverlayControls, useTimeshift, seekWindow } from '../player/index.js';
import { FailoverGroupList, FailoverGroupOverlay, OVERLAY_PLAY_ARGS } from '../failover/index.js';
import { useGuideGeometry } from './useGuideGeometry.js';
import { AudioVisualizer } from '../visualizer/index.js';
import PlaylistsManagerHost from './playlists/PlaylistsManagerHost.jsx';
import { useCustomPlaylistsManagerRequest } from './playlists/opener.js';
import { programProgress, selectedProgram } from './selectedProgram.js';
import GuideHeader, { PopoutModeSwitch, useGuideHeader } from './header/GuideHeader.jsx';
import { useControllerWindowShift } from './header/useControllerWindowShift.js';
import {
  DEFAULT_PREVIEW_WIDTH, dragHeight, dragWidth, PREVIEW_HEIGHT_KEY, PREVIEW_WIDTH_KEY, readPreviewHeight,
  readPreviewWidth, RESET_PREVIEW_HEIGHT, transparentHeight,
} from './previewSize.js';
import './guide.css';
import { WatchlistOptionsDialog, useChannelContextMenu, useOpenProgramMenu } from './menus/index.js';
import { programFromItem } from './watchlist/watchlistItems.js';

const ALL_CHANNELS_LIMIT = 10_000;
const LAZY_MARGIN = 15;
const DEFAULT_RANGE = { startIndex: 0, endIndex: 35 };
const DOUBLE_CLICK_MS = 500;
const MIN_GRID_WIDTH = 200;
const INITIAL_GRID_WIDTH = 800;
const EMPTY_LIST = [];
const WATCHLIST = '__watchlist__';
const MIN_SEARCH_LENGTH = 2;

function columnWidth() {
  const value = Number.parseInt(getComputedStyle(document.documentElement).getPropertyValue('--epg-channel-column-width'), 10);
  return Number.isFinite(value) ? value : 264;
}

function pageZoom() {
  const zoom = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-zoom'));
  return zoom > 0 ? zoom : 1;
}

/** The name of a channel's group: the shown category when the channel is in it, else its first named one. */
function channelGroupName(channel, categoryId, names) {
  if (!channel || !names) return null;
  const ids = parseCategoryIdList(channel.category_ids);
  const shown = categoryId === null || categoryId === undefined ? null : String(categoryId);
  for (const id of shown && ids.includes(shown) ? [shown, ...ids] : ids) {
    if (names.get(id)) return names.get(id);
  }
  return null;
}

const isTyping = (target) => target instanceof HTMLElement
  && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable);

function InfoPane({ channel, program, progress, categoryName, clockFormat, widget = null }) {
  const { t } = useTranslation('epg');
  if (!channel) return <div className="guide-info-pane empty">{t('selectChannel')}</div>;
  const title = program?.title || channel.alias || channel.name || t('noProgramName');
  return (
    <div className="guide-info-pane">
      <div className="guide-info-channel">{channel.alias || channel.name}</div>
      <h2 className="guide-info-title">{title}</h2>
      {program?.subtitle && <div className="guide-info-subtitle">{program.subtitle}</div>}
      {program && (
        <div className="guide-info-meta">
          <span>{`${formatClock(toEpochMs(program.start), clockFormat)} - ${formatClock(toEpochMs(program.end), clockFormat)}`}</span>
          <div className="guide-info-progress"><div style={{ width: `${progress}%` }} /></div>
          <span className="guide-info-category">{categoryName}</span>
        </div>
      )}
      <p className="guide-info-description">{program?.description || t('noDescription')}</p>
      {widget}
    </div>
  );
}

/** The Live TV guide: preview of the playing video, information about the selected channel, and the grid. */
export default function GuideView({
  categoryId = null, visible = true, categoriesOpen = false, transparent = false, playback = {}, highlightedChannel = null,
  multiviewLayout = 'main', onPlayChannel, onPlayCatchup, onClose, onTogglePlay, onStop, onChannelUp, onChannelDown,
  onPreviewRect, onToggleTransparent, onSeek, onTogglePip, pipActive = false, onShownChannels, popoutMode = 'off',
  onNextPopoutMode, searchQuery = '', advancedSearch = null, onProgramContextMenu, onSendToSlot, onPlayInPopout, onPlayExternal,
  audioOnly = false, visualizerMode = 'spectrum', onVisualizerModeChange,
}) {
  const { t } = useTranslation('epg');
  const ui = useUIStore();
  const settings = useSettingsStore();
  const stacked = ui.epgView === 'alternate' || ui.epgThreeColumn;
  // Viewers beside the preview: four in a grid or a row, two in the three-column view.
  const fourUp = multiviewLayout === '2x2' || multiviewLayout === 'bigbottom';
  const twoUp = multiviewLayout === 'pip' || multiviewLayout === 'sbs';
  const viewerBlock = ui.epgThreeColumn && (fourUp || twoUp) ? '3col' : (fourUp ? 'row' : null);
  const panelRef = useRef(null);
  const videoRef = useRef(null);
  const listRef = useRef(null);
  useLayoutEffect(() => restoreColumnWidth(), []);

  // Grid width: the panel's width without the channel column, measured once per frame at most.
  const [gridWidth, setGridWidth] = useState(INITIAL_GRID_WIDTH);
  const measureGrid = useCallback(() => {
    const panel = panelRef.current;
    if (!panel) return;
    const width = panel.getBoundingClientRect().width / pageZoom() - columnWidth();
    if (width > 0) setGridWidth(Math.max(MIN_GRID_WIDTH, Math.floor(width)));
  }, []);
  useEffect(() => {
    measureGrid();
    let frame = null;
    let lastInner = window.innerWidth;
    const onResize = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => { frame = null; measureGrid(); });
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => {
      if (window.innerWidth !== lastInner) {
        lastInner = window.innerWidth;
        onResize();
      }
    });
    if (panelRef.current) observer?.observe(panelRef.current);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [measureGrid, visible]);

  const time = useGuideTimeWindow(gridWidth, 2, 5, { visibleHoursSetting: ui.epgVisibleHours });
  useControllerWindowShift(time, { active: visible });

  // Channels of the selection; all channels are not listed for a very large library.
  // All channels are read only once the library is known to hold few enough of them.
  const channelCount = useLibraryChannelCount();
  const counting = !categoryId && channelCount === null;
  const tooMany = !categoryId && channelCount > ALL_CHANNELS_LIMIT;
  const [listVersion, setListVersion] = useState(0);
  const listed = useChannels(categoryId, ui.channelSortOrder, { skip: tooMany || counting, refreshKey: listVersion });
  const [filter, setFilter] = useState('');
  const [catchupOnly, setCatchupOnly] = useState(false);
  const [resolution, setResolution] = useState('all');
  const resolutionShown = settings.epgResolutionFilterEnabled !== false;
  useEffect(() => setFilter(''), [categoryId]);
  useEffect(() => { if (!settings.epgCatchupFilterEnabled) setCatchupOnly(false); }, [settings.epgCatchupFilterEnabled]);
  useEffect(() => { if (!resolutionShown) setResolution('all'); }, [resolutionShown]);
  const textFiltered = useMemo(() => {
    const list = tooMany ? EMPTY_LIST : listed;
    if (!filter.trim()) return list;
    return list.filter((c) => matchesSearch(c.name, filter) || matchesSearch(c.alias, filter)
      || matchesSearch(c.channel_num === null || c.channel_num === undefined ? '' : String(c.channel_num), filter));
  }, [listed, filter, tooMany]);
  const qualityLabels = useQualityLabels(textFiltered, resolution !== 'all');
  const channels = useMemo(() => {
    const list = filterByResolution(textFiltered, resolution, qualityLabels);
    return catchupOnly ? list.filter(hasArchive) : list;
  }, [textFiltered, resolution, qualityLabels, catchupOnly]);
  // The search and watchlist views take the grid's place and open the channel menu for their own rows.
  const watchlistMode = categoryId === WATCHLIST;
  const searchMode = !watchlistMode && String(searchQuery ?? '').length >= MIN_SEARCH_LENGTH;
  const [searchHours, setSearchHours] = useState(true);
  const channelMenuOptions = useMemo(() => ({ layout: multiviewLayout, sendToSlot: onSendToSlot, onPlayInPopout, onPlayExternal }),
    [multiviewLayout, onSendToSlot, onPlayInPopout, onPlayExternal]);
  const channelMenu = useChannelContextMenu(panelRef, searchMode || watchlistMode ? EMPTY_LIST : channels, channelMenuOptions);
  const playlistsManager = useCustomPlaylistsManagerRequest();
  useEffect(() => { onShownChannels?.(channels); }, [channels, onShownChannels]);

  // Selection: follows the highlighted, else the playing channel; clicks set it.
  const playingChannel = playback.currentChannel ?? null;
  const [selected, setSelected] = useState(null);
  const fromClick = useRef(false);
  useEffect(() => {
    const follow = highlightedChannel ?? playingChannel;
    if (follow) setSelected(follow);
  }, [highlightedChannel, playingChannel]);

  // Programmes: the visible rows +- 15 in the window (lazy), or every programme of the list.
  const [range, setRange] = useState(DEFAULT_RANGE);
  const lazy = settings.epgLazyLoadingEnabled !== false;
  const ids = useMemo(() => {
    const rows = lazy
      ? channels.slice(Math.max(0, range.startIndex - LAZY_MARGIN), range.endIndex + LAZY_MARGIN)
      : channels;
    const list = rows.map((c) => c.stream_id);
    if (selected?.stream_id && !list.includes(selected.stream_id)) list.push(selected.stream_id);
    return list;
  }, [channels, range, lazy, selected]);
  const waiting = !settings.layoutSettingsLoaded;
  const windowed = useProgramsInWindow(ids, time.loadStart, time.loadEnd, { skip: !lazy || waiting });
  const all = useAllPrograms(ids, { skip: lazy || waiting });
  const programs = lazy ? windowed : all;
  const clock = useClock(undefined, [programs, selected]);
  const { recordings, isChannelRecording } = useActiveRecordings();

  const shortGuideSources = useShortGuideSources();
  const shortGuide = useStalkerShortGuide({ active: visible, channels, range, categoryId, sources: shortGuideSources });

  const onRangeChange = useCallback((next) => {
    setRange((current) => (current.startIndex === next.startIndex && current.endIndex === next.endIndex ? current : next));
  }, []);
  useEffect(() => setRange(DEFAULT_RANGE), [ui.epgThreeColumn]);

  // Scroll the selected row into view when the selection did not come from a click.
  useEffect(() => {
    if (!selected || fromClick.current) {
      fromClick.current = false;
      return;
    }
    const index = channels.findIndex((c) => c.stream_id === selected.stream_id);
    if (index < 0) return;
    const list = listRef.current;
    if (!list) return;
    if (index < range.startIndex || index > range.endIndex) list.scrollToIndex({ index, align: 'center' });
    else if (index >= range.endIndex - 5 - 2) list.scrollToIndex({ index: Math.min(channels.length - 1, index + 2), align: 'end', behavior: 'smooth' });
    else if (index <= range.startIndex + 5 + 2) list.scrollToIndex({ index: Math.max(0, index - 2), align: 'start', behavior: 'smooth' });
  }, [selected]); // eslint-disable-line react-hooks/exhaustive-deps

  const lastClick = useRef({ id: null, at: 0 });
  const onChannelClick = useCallback((channel) => {
    const now = Date.now();
    const previous = lastClick.current;
    lastClick.current = { id: channel.stream_id, at: now };
    if (selected?.stream_id === channel.stream_id && previous.id === channel.stream_id && now - previous.at <= DOUBLE_CLICK_MS) {
      onClose?.();
      return;
    }
    fromClick.current = true;
    setSelected(channel);
    onPlayChannel?.(channel);
  }, [selected, onClose, onPlayChannel]);
  const onPlay = useCallback((channel) => onChannelClick(channel), [onChannelClick]);
  const onCatchup = useCallback((channel, ...request) => {
    fromClick.current = true;
    setSelected(channel);
    onPlayCatchup?.(channel, ...request);
  }, [onPlayCatchup]);

  // Hour steps with the arrow keys and the controller's scroll requests.
  useEffect(() => {
    if (!visible) return undefined;
    const onKey = (event) => {
      if (isTyping(event.target) || event.defaultPrevented) return;
      if (event.key === 'ArrowLeft') time.goBack();
      else if (event.key === 'ArrowRight') time.goForward();
      else return;
      // The guide owns these keys while it shows: nothing else acts on them too.
      event.preventDefault();
    };
    const onScrollTo = (event) => {
      const { surface, index } = event.detail ?? {};
      if (surface === 'channel-list' && Number.isInteger(index) && index >= 0) listRef.current?.scrollToIndex({ index, align: 'center' });
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('kemra:spatial-scroll-to-index', onScrollTo);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('kemra:spatial-scroll-to-index', onScrollTo);
    };
  }, [visible, time]);

  // Preview size and its resizer.
  const [previewWidth, setPreviewWidth] = useState(readPreviewWidth);
  const [previewHeight, setPreviewHeight] = useState(readPreviewHeight);
  const onPreviewResize = (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const { clientX: x0, clientY: y0 } = event;
    const panel = panelRef.current?.getBoundingClientRect() ?? { width: window.innerWidth, height: window.innerHeight };
    const startWidth = previewWidth;
    const startHeight = previewHeight;
    let value = stacked ? startHeight : startWidth;
    const move = (e) => {
      value = stacked
        ? dragHeight(startHeight, e.clientY - y0, panel.height)
        : dragWidth(startWidth, e.clientX - x0, e.clientY - y0, panel.width);
      if (stacked) setPreviewHeight(value);
      else setPreviewWidth(value);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      localStorage.setItem(stacked ? PREVIEW_HEIGHT_KEY : PREVIEW_WIDTH_KEY, String(Math.round(value)));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  const onPreviewReset = (event) => {
    event.preventDefault();
    if (stacked) {
      setPreviewHeight(RESET_PREVIEW_HEIGHT);
      localStorage.setItem(PREVIEW_HEIGHT_KEY, String(RESET_PREVIEW_HEIGHT));
    } else {
      setPreviewWidth(DEFAULT_PREVIEW_WIDTH);
      localStorage.setItem(PREVIEW_WIDTH_KEY, String(DEFAULT_PREVIEW_WIDTH));
    }
  };

  // Transparent overlay height.
  const onTransparentResize = (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    let height = settings.transparentGuideHeight ?? 40;
    const apply = (value) => {
      height = value;
      document.documentElement.style.setProperty('--transparent-guide-height', `${value}%`);
      window.dispatchEvent(new CustomEvent('kemra:transparent-guide-height-changed', { detail: { height: value } }));
    };
    const move = (e) => apply(transparentHeight(window.innerHeight, e.clientY));
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      settings.setTransparentGuideHeight?.(Number.isFinite(height) ? height : 40);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  useEffect(() => {
    document.documentElement.style.setProperty('--transparent-guide-height', `${settings.transparentGuideHeight ?? 40}%`);
  }, [settings.transparentGuideHeight]);

  // Mini bar volume.
  const maxVolume = Number(settings.subtitleSettings?.audioMaxVolume) > 0 ? Number(settings.subtitleSettings.audioMaxVolume) : 100;
  const [volume, setVolume] = useState(100);
  const [muted, setMuted] = useState(false);
  const applyVolume = (value) => {
    const next = Math.min(maxVolume, Math.max(0, value));
    setVolume(next);
    Bridge.setProperty('volume', next).catch(() => {});
    if (next > 0 && muted) {
      setMuted(false);
      Bridge.setProperty('mute', false).catch(() => {});
    }
  };
  const toggleMute = () => {
    const next = !muted;
    setMuted(next);
    Bridge.setProperty('mute', next).catch(() => {});
    if (next && volume === 0) applyVolume(100);
  };
  const [hover, setHover] = useState(false);
  const [failoverGroupsOpen, setFailoverGroupsOpen] = useState(false);

  // Time-shift: the root's reading when it keeps one, else our own.
  const timeshiftOn = settings.timeshiftEnabled !== false;
  const ownTimeshift = useTimeshift(timeshiftOn && playback.timeshift === undefined);
  const cache = timeshiftOn && onSeek ? seekWindow(playback.timeshift ?? ownTimeshift) : null;
  const alternate = ui.epgView === 'alternate';
  const controls = usePreviewControls(alternate);
  const replaySelected = selected && onPlayChannel ? () => onPlayChannel(selected) : undefined;

  useGuideGeometry({
    videoRef, visible, layout: multiviewLayout, onPreviewRect,
    restartKey: [categoriesOpen, selected?.stream_id, categoryId, ui.epgView, ui.epgThreeColumn, multiviewLayout,
      playingChannel?.stream_id, transparent].join('|'),
  });

  const categoryNames = useCategoryNames();
  const categoryName = categoryId ? (categoryNames?.get(String(categoryId).replace(/^__plcat_/, 'link:')) ?? '') : t('allChannels');
  const groupName = channelGroupName(selected, categoryId, categoryNames) ?? (categoryId ? categoryName : '');
  const selectedPrograms = selected ? programs.get(selected.stream_id) : null;
  const catchupInfo = playback.isCatchup ? playback.catchupInfo : null;
  const program = selected ? selectedProgram(selectedPrograms, clock, catchupInfo, selected.stream_id) : null;
  const progress = programProgress(program, clock, catchupInfo
    ? { position: playback.position, durationSeconds: Number(catchupInfo.duration) * 60 } : null);

  let emptyState = { title: filter.trim() ? 'noChannelsFound' : 'noChannels' };
  if (tooMany) emptyState = { title: 'tooManyChannels', hint: 'tooManyChannelsHint' };
  else if (counting || (resolution !== 'all' && qualityLabels === null)) emptyState = { title: 'loadingChannels' };
  const classes = ['guide-panel', visible ? 'visible' : 'hidden'];
  if (categoriesOpen) classes.push('with-categories');
  if (transparent) classes.push('guide-transparent-mode');
  if (ui.epgThreeColumn) classes.push('alt-view-active');
  // A radio station playing in the preview shows the small visualiser.
  const visualizerShown = audioOnly && Boolean(playingChannel) && playback.playing !== false
    && selected?.stream_id === playingChannel.stream_id;
  const playingName = playingChannel?.alias || playingChannel?.name || t('channel');
  const hidden = ui.epgHiddenButtons ?? [];
  const openProgramMenu = useOpenProgramMenu();
  const header = useGuideHeader({
    categoryId, categoryName, channels, sortOrder: ui.channelSortOrder, hidden,
    mode: searchMode ? 'search' : (watchlistMode ? 'watchlist' : 'normal'),
    onListChanged: () => setListVersion((v) => v + 1),
  });
  const toolbarProps = {
    time,
    categoryName,
    resolution,
    onResolution: resolutionShown ? setResolution : undefined,
    catchupOnly,
    onCatchupOnly: settings.epgCatchupFilterEnabled ? setCatchupOnly : undefined,
    letterChannels: ui.channelSortOrder === 'alphabetical' && !hidden.includes('alphabet-jumper') ? channels : null,
    onJump: (index) => listRef.current?.scrollToIndex({ index, align: 'start' }),
    shortGuide,
  };

  // The playing channel's failover group; a pick plays without turning to the group's primary.
  const failoverWidget = settings.showFailoverLiveTvWidget !== false && onPlayChannel ? (
    <FailoverGroupOverlay
      channel={playingChannel}
      onPlay={(channel) => onPlayChannel(channel, ...OVERLAY_PLAY_ARGS)}
      showLabel
      placement="bottom-right"
      Badge={MetadataBadge}
      onOpenGroups={() => setFailoverGroupsOpen(true)}
    />
  ) : null;

  const preview = (
    <div
      className="guide-preview-pane"
      style={fourUp ? undefined : (stacked ? { height: `${previewHeight}px` } : { flexBasis: `${previewWidth}%` })}
      onMouseEnter={() => setHover(true)}
      onMouseMove={controls.onMove}
      onMouseLeave={() => {
        setHover(false);
        controls.onLeave();
      }}
      onWheel={(event) => applyVolume(volume + (event.deltaY < 0 ? 5 : -5))}
    >
      <div className="guide-preview-video" ref={videoRef} onDoubleClick={() => onClose?.()}>
        {!selected && <div className="guide-preview-placeholder">{t('selectChannel')}</div>}
        {visualizerShown && (
          <AudioVisualizer
            compact
            mode={visualizerMode}
            channel={playingChannel}
            playing
            programTitle={program?.title}
            categoryName={groupName}
            onModeChange={onVisualizerModeChange}
          />
        )}
        <PreviewOverlays
          error={playback.error}
          retryState={playback.retryState}
          failoverState={playback.failoverState}
          loadingState={playback.loadingState}
          channelName={playingName}
        />
      </div>
      {controls.shown && (
        <OverlayControls
          playing={playback.playing !== false && Boolean(playingChannel)}
          muted={muted}
          volume={volume}
          maxVolume={maxVolume}
          seekWindow={cache}
          onTogglePlay={onTogglePlay}
          onGoLive={replaySelected}
          onReplay={replaySelected}
          onMute={toggleMute}
          onVolume={applyVolume}
          onSeek={onSeek}
        />
      )}
      {hover && selected && !alternate && (
        <MiniBar
          playing={playback.playing !== false && Boolean(playingChannel)}
          volume={volume}
          muted={muted}
          maxVolume={maxVolume}
          seekWindow={cache}
          pipActive={pipActive}
          onSeek={onSeek}
          onTogglePip={onTogglePip}
          onTogglePlay={onTogglePlay}
          onStop={onStop}
          onChannelUp={onChannelUp}
          onChannelDown={onChannelDown}
          onVolume={applyVolume}
          onMute={toggleMute}
        />
      )}
    </div>
  );

  const viewerCells = (count) => [1, 2, 3, 4].slice(0, count).map((slot) => (
    <div key={slot} id={`epg-slot-container-${slot}`} className="guide-viewer-cell">
      {slot === 1 ? preview : null}
    </div>
  ));
  const topClasses = ['guide-top-section'];
  if (stacked) topClasses.push('alternate-view');
  if (fourUp && !ui.epgThreeColumn) topClasses.push('multiview-grid-active');

  return (
    <div className={classes.join(' ')} ref={panelRef}>
      {!transparent && (
        <div className={topClasses.join(' ')} style={{ '--preview-width': `${previewWidth}%` }}>
          {viewerBlock === '3col' && (
            <div className={`guide-multiview-3col ${fourUp ? 'four-up' : 'two-up'}`}>{viewerCells(fourUp ? 4 : 2)}</div>
          )}
          {viewerBlock === 'row' && <div className="guide-preview-line-1x4">{viewerCells(4)}</div>}
          {!viewerBlock && preview}
          {!fourUp && !viewerBlock && (
            <div
              className={`guide-preview-resizer ${stacked ? 'vertical' : 'horizontal'}`}
              title={t('resizePreview')}
              onPointerDown={onPreviewResize}
              onContextMenu={onPreviewReset}
            />
          )}
          {ui.epgThreeColumn && (
            <ThreeColumnPane
              channel={selected}
              programs={selectedPrograms}
              clock={clock}
              clockFormat={ui.epgClockFormat}
              toolbar={(
                <>
                  <GuideHeader header={header} clock={clock} clockFormat={ui.epgClockFormat} />
                  <GuideToolbar {...toolbarProps} hourSteps={false} />
                </>
              )}
              onCatchup={onPlayCatchup ? onCatchup : undefined}
              onClose={onClose}
            />
          )}
          {!stacked && !viewerBlock && (twoUp
            ? <div id="epg-slot-container-2" className="guide-preview-split-cell" />
            : <InfoPane channel={selected} program={program} progress={progress} categoryName={groupName} clockFormat={ui.epgClockFormat}
              widget={failoverWidget} />)}
        </div>
      )}
      {transparent && (
        <div
          className="guide-transparent-resizer"
          title={t('resizeTransparent')}
          onPointerDown={onTransparentResize}
          onContextMenu={(event) => {
            event.preventDefault();
            document.documentElement.style.setProperty('--transparent-guide-height', '40%');
            window.dispatchEvent(new CustomEvent('kemra:transparent-guide-height-changed', { detail: { height: 40 } }));
            settings.setTransparentGuideHeight?.(40);
          }}
        />
      )}
      {(transparent || !ui.epgThreeColumn) && (
        <div className="guide-toolbar">
          <GuideHeader header={header} clock={clock} clockFormat={ui.epgClockFormat} />
          <GuideToolbar {...toolbarProps} hourSteps={!ui.epgThreeColumn && (!searchMode || searchHours)} />
          <span className="guide-toolbar-spacer" />
          {!ui.epgThreeColumn && onNextPopoutMode && <PopoutModeSwitch mode={popoutMode} onNext={onNextPopoutMode} />}
          <button type="button" className="guide-close" onClick={() => onClose?.()}>{t('close')}</button>
        </div>
      )}
      {searchMode && (
        <SearchView
          query={searchQuery}
          channelMenuOptions={channelMenuOptions}
          advancedSearch={advancedSearch}
          time={time}
          gridWidth={gridWidth}
          clockFormat={ui.epgClockFormat}
          showDate={ui.epgShowDate}
          playingId={(highlightedChannel ?? playingChannel)?.stream_id ?? null}
          recordings={recordings}
          isChannelRecording={isChannelRecording}
          onChannelClick={onChannelClick}
          onCatchup={onCatchup}
          onProgramContextMenu={onProgramContextMenu
            ?? ((program, channel, position) => openProgramMenu(program, channel, position, hasArchive(channel)))}
          onColumnResized={measureGrid}
          onHourSteps={setSearchHours}
        />
      )}
      {watchlistMode && (
        <WatchlistView
          clockFormat={ui.epgClockFormat}
          channelMenuOptions={channelMenuOptions}
          onChannelClick={onChannelClick}
          showSource={header.toggleOn}
          renderOptionsDialog={({ item, onSave, onClose: close }) => (
            <WatchlistOptionsDialog
              program={programFromItem(item)}
              channelName={item.channel_name}
              clockFormat={ui.epgClockFormat}
              initial={item}
              editing
              onConfirm={onSave}
              onCancel={close}
            />
          )}
        />
      )}
      {!searchMode && !watchlistMode && (
      <GuideGrid
        channels={header.rows}
        programs={programs}
        time={time}
        gridWidth={gridWidth}
        clockFormat={ui.epgClockFormat}
        showDate={ui.epgShowDate}
        rowHeight={guideRowHeight({ bitrate: settings.epgMetadataBadgeBitrate || settings.epgMetadataBadgeAudioBitrate })}
        playingId={(highlightedChannel ?? playingChannel)?.stream_id ?? null}
        recordings={recordings}
        isChannelRecording={isChannelRecording}
        filter={filter}
        onFilter={setFilter}
        showFilter={!tooMany && !hidden.includes('channel-search')}
        showNameLine={header.showNameLine}
        threeColumn={ui.epgThreeColumn}
        floatingClose={Boolean(settings.transparentGuideHideHeader)}
        clock={clock}
        emptyState={emptyState}
        listKey={`${categoryId ?? ''}|${filter}|${ui.epgThreeColumn}`}
        listRef={listRef}
        onRangeChange={onRangeChange}
        onChannelClick={onChannelClick}
        onPlay={onPlay}
        onCatchup={onCatchup}
        onColumnResized={measureGrid}
        multiviewLayout={multiviewLayout}
        onSendToSlot={onSendToSlot}
        transparent={transparent}
        onCloseTransparent={onToggleTransparent}
      />
      )}
      {channelMenu}
      {header.dialogs}
      {playlistsManager.open && <PlaylistsManagerHost onClose={playlistsManager.close} />}
      {failoverGroupsOpen && <FailoverGroupList onClose={() => setFailoverGroupsOpen(false)} />}
    </div>
  );
}
