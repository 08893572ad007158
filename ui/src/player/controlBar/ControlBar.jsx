import { useEffect, useRef, useState } from 'react';
import { AspectMenu, Menu } from './menus.jsx';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import FavoriteStar from '../FavoriteStar.jsx';
import { useCurrentProgramme } from '../useCurrentProgramme.js';
import {
  ASPECT_RATIOS, SPEEDS, canFavorite, formatBarTime, isAtLiveEdge, previousNextMode, programmeBarState, usableTimeshift,
} from './barLogic.js';
import BarIcon from './BarIcon.jsx';
import ProgressSection, { remainingText } from './ProgressSection.jsx';
import QuickRecord from './QuickRecord.jsx';
import SourcePicker from '../sourcePicker/SourcePicker.jsx';
import MetadataBadge from '../MetadataBadge.jsx';
import { FailoverGroupList, FailoverGroupOverlay, TeamStreamsOverlay } from '../../failover/index.js';
import { useBarClock } from './useBarClock.js';
import { useDvrReport } from './useDvrReport.js';
import { PICKER_MODES } from '../../visualizer/index.js';
import './controlBar.css';

const nothing = () => {};
const itemUrl = (channel, vodInfo) => vodInfo?.url ?? channel?.direct_url ?? channel?.url ?? null;

function Button({ title, onClick, children, disabled, active, className = '' }) {
  return (
    <button
      type="button"
      className={`cb-button ${active ? 'cb-active' : ''} ${className}`}
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/**
 * The strip of playback controls over the video. Presentational: the player
 * view hands it the playing item, the player's state and one callback per
 * action; it sets the speed and the HDR switch itself, opens quick record and
 * reports the playing channel to the recorder.
 */
export default function ControlBar({
  visible = true, channel = null, playing = false, muted = false, volume = 100, mpvReady = false,
  position = 0, duration = 0, isVod = false, vodInfo = null, isCatchup = false, catchupInfo = null,
  timeshiftEnabled = false, timeshiftState = null, channelInfoOverlayEnabled = false, aspectRatio = 'fit',
  overlay = null, hasAudioDelay = false, playerControlDesign = 'clean', guideTransparent = false, playlist = null,
  onTogglePlay = nothing, onStop = nothing, onToggleMute = nothing, onVolumeChange = nothing, onSeek, onCatchupSeek,
  onGoLive, onCatchUpToLive, onChannelUp, onChannelDown, onPlaylistPrevious, onPlaylistNext, onPreviousEpisode,
  onNextEpisode, onSubtitles = nothing, onAudio = nothing, onToggleStats = nothing, onToggleFullscreen = nothing,
  onAspectRatio = nothing, onTogglePip = nothing, onToggleGuideTransparent = nothing, onReload, onSwitchStream,
  onOpenDvr, onOpenQueue, onPlayFailover, compiledBadgeRules, compiledNuvioBadgeRules, bridge = globalThis.window?.mpv, dvr, now,
  visualizerMode = null, onVisualizerMode,
}) {
  const { t } = useTranslation('player');
  const settings = useSettingsStore(useShallow((s) => ({
    hdrTonemapToSdr: s.hdrTonemapToSdr,
    setHdrTonemapToSdr: s.setHdrTonemapToSdr,
    subtitleSettings: s.subtitleSettings,
    showVolumePercent: s.showVolumePercent,
    showHdrQuickToggle: s.showHdrQuickToggle,
    showFailoverMediaBarWidget: s.showFailoverMediaBarWidget,
  })));
  const [speed, setSpeed] = useState(1);
  const [scrubMode, setScrubMode] = useState('timeshift');
  const [recordOpen, setRecordOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [groupsOpen, setGroupsOpen] = useState(false);
  const url = itemUrl(channel, vodInfo);
  const classic = playerControlDesign !== 'clean';
  const isLive = Boolean(channel) && !isVod && !isCatchup;

  // The player keeps its speed across loads: a new address starts at 1 again.
  const speedRef = useRef(1);
  speedRef.current = speed;
  useEffect(() => {
    setSpeed(1);
    if (speedRef.current === 1) return;
    Promise.resolve().then(() => bridge?.setProperty('speed', 1)).catch(() => {});
  }, [url, bridge]);
  useDvrReport(channel, playing, dvr?.updatePlayingStream ?? nothing);
  const programme = useCurrentProgramme(isLive ? channel.stream_id : null, !isLive);
  const clock = useBarClock(Boolean(programme), now);
  const programmeState = programmeBarState(programme, clock);

  if (!channel) return null;

  const timeshift = isLive ? usableTimeshift(timeshiftEnabled, timeshiftState) : null;
  const archive = isLive && Boolean(channel.tv_archive) && programme;
  let mode = 'programme';
  if (isVod || isCatchup) mode = 'position';
  else if (timeshift && !(archive && scrubMode === 'epgcatchup')) mode = 'timeshift';
  else if (archive) mode = 'archive';

  const chooseSpeed = (value) => {
    setSpeed(value);
    Promise.resolve().then(() => bridge?.setProperty('speed', value)).catch(() => {});
  };
  const toggleHdr = () => {
    const next = !settings.hdrTonemapToSdr;
    settings.setHdrTonemapToSdr?.(next);
    Promise.resolve().then(() => bridge?.applyHdrSettings(next)).catch(() => {});
  };

  const navMode = previousNextMode({ isVod, vodInfo, isCatchup, playlist });
  const nav = {
    playlist: [t('barPreviousPlaylistItem'), onPlaylistPrevious, t('barNextPlaylistItem'), onPlaylistNext],
    episode: [t('barPreviousEpisode'), onPreviousEpisode, t('barNextEpisode'), onNextEpisode],
    channel: [
      classic ? t('barPreviousChannelUp') : t('barPreviousChannel'), onChannelUp,
      classic ? t('barNextChannelDown') : t('barNextChannel'), onChannelDown,
    ],
  }[navMode];

  const volumeMax = Number(settings.subtitleSettings?.audioMaxVolume) || 100;
  const behind = timeshift && !isAtLiveEdge(timeshift.behindLive);
  const volumeIcon = muted ? 'muted' : volume > 50 ? 'volumeHigh' : 'volumeLow';
  const isNuvio = vodInfo?.source_id === 'nuvio';
  const addonItem = isVod && (vodInfo?.source_id === 'stremio' || isNuvio) && Boolean(vodInfo?.stremioId);
  const showHeader = classic && !(channelInfoOverlayEnabled && isLive);

  return (
    // While faded out the bar leaves the focus order, so Tab never lands on a button no one can see.
    <div
      className={`control-bar ${classic ? 'control-bar-classic' : 'control-bar-clean'} ${visible ? '' : 'control-bar-hidden'}`}
      role="region"
      aria-label={t('barRegion')}
      inert={!visible}
    >
      {overlay && <div className="cb-overlay-slot">{overlay}</div>}
      {showHeader && <BarHeader channel={channel} isVod={isVod} vodInfo={vodInfo} isCatchup={isCatchup} catchupInfo={catchupInfo} programme={programme} />}
      <ProgressSection
        mode={mode}
        position={position}
        duration={isCatchup && !(duration > 0) ? (catchupInfo?.duration ?? 0) * 60 : duration}
        timeshift={timeshift}
        programme={programme}
        programmeState={programmeState}
        chapters={vodInfo?.jellyfinChapters}
        channel={channel}
        now={clock}
        onSeek={onSeek}
        onCatchupSeek={onCatchupSeek}
        onCatchUpToLive={onCatchUpToLive}
        archiveAvailable={Boolean(archive)}
        onScrubMode={setScrubMode}
      />
      <div className="cb-controls">
        <div className="cb-group">
          <Button title={muted ? t('barUnmute') : t('barMute')} onClick={onToggleMute}><BarIcon name={volumeIcon} /></Button>
          <input
            className="cb-volume"
            type="range"
            min={0}
            max={volumeMax}
            value={Math.min(volume, volumeMax)}
            disabled={!mpvReady}
            aria-label={t('barVolume', { volume })}
            onChange={onVolumeChange}
          />
          {settings.showVolumePercent !== false && <span className="cb-volume-value">{volume}</span>}
          {!isVod && isLive && dvr && (
            <QuickRecord channel={channel} programme={programme} disabled={!mpvReady} dvr={dvr} onStop={onStop}
              onOpenDvr={onOpenDvr} classic={classic} open={recordOpen} setOpen={setRecordOpen} now={now}
            />
          )}
          {isLive && (behind && onCatchUpToLive
            ? <button type="button" className="cb-live cb-live-behind" onClick={onCatchUpToLive}>{t('barLiveDot')} {formatBarTime(timeshift.behindLive)}</button>
            : <span className="cb-live">{t('barLive')}</span>)}
          {isCatchup && onGoLive && <button type="button" className="cb-live" title={t('barGoToLive')} onClick={onGoLive}>{t('barGoLive')}</button>}
        </div>
        <div className="cb-group cb-center">
          {nav && <Button title={nav[0]} onClick={nav[1]} disabled={!nav[1]}><BarIcon name="previous" /></Button>}
          <Button className="cb-play" title={playing ? t('barPause') : t('barPlay')} onClick={onTogglePlay}><BarIcon name={playing ? 'pause' : 'play'} size={22} /></Button>
          {nav && <Button title={nav[2]} onClick={nav[3]} disabled={!nav[3]}><BarIcon name="next" /></Button>}
          {isLive && onReload && <Button title={t('barReload')} onClick={onReload}><BarIcon name="reload" /></Button>}
          {onOpenQueue && playlist?.activePlaylistId && (
            <Button title={t('playlistQueue')} onClick={onOpenQueue}><BarIcon name="queue" /></Button>
          )}
          <Button title={t('barStop')} onClick={onStop}><BarIcon name="stop" /></Button>
        </div>
        <div className="cb-group cb-right">
          {!classic && mode !== 'programme' && <span className="cb-remaining">{mode === 'position' ? `-${formatBarTime(duration - position)}` : ''}</span>}
          {!classic && mode === 'programme' && <span className="cb-remaining">{remainingText(t, programmeState)}</span>}
          <Menu
            label={`${speed}x`}
            title={t('barSpeed', { speed })}
            items={SPEEDS.map((value) => ({ value, label: `${value}x` }))}
            current={speed}
            onChoose={chooseSpeed}
          />
          {canFavorite(channel) && <FavoriteStar streamId={channel.stream_id} isFavorite={Boolean(channel.is_favorite)} />}
          <Button title={t('barTransparentGuide')} active={guideTransparent} onClick={onToggleGuideTransparent}><BarIcon name="guide" /></Button>
          <Button title={t('barStats')} onClick={onToggleStats}><BarIcon name="stats" /></Button>
          <AspectMenu title={t('barAspectRatio')} modes={ASPECT_RATIOS} current={aspectRatio} onChoose={onAspectRatio} />
          {visualizerMode && onVisualizerMode && <VisualizerMenu mode={visualizerMode} onChoose={onVisualizerMode} />}
          <Button title={classic ? t('barSelectAudio') : t('barAudio')} active={hasAudioDelay} onClick={onAudio}><BarIcon name="audio" /></Button>
          <Button title={classic ? t('barSelectSubtitle') : t('barSubtitles')} onClick={onSubtitles}><BarIcon name="subtitles" /></Button>
          {settings.showHdrQuickToggle && (
            <Button title={settings.hdrTonemapToSdr ? t('barHdrOn') : t('barHdrOff')} active={settings.hdrTonemapToSdr} onClick={toggleHdr}>HDR</Button>
          )}
          {onSwitchStream && addonItem && (
            <Button title={t('barSwitchSource')} onClick={() => setPickerOpen(true)}><BarIcon name="swap" /></Button>
          )}
          <Button title={t('barPip')} onClick={onTogglePip}><BarIcon name="pip" /></Button>
          {isLive && onPlayFailover && (
            <>
              <TeamStreamsOverlay channel={channel} onPlay={onPlayFailover} cleanDesign={!classic} Badge={MetadataBadge} />
              {settings.showFailoverMediaBarWidget !== false && (
                <FailoverGroupOverlay channel={channel} onPlay={onPlayFailover} cleanDesign={!classic} Badge={MetadataBadge}
                  onOpenGroups={() => setGroupsOpen(true)} />
              )}
            </>
          )}
          <Button title={t('barFullscreen')} onClick={onToggleFullscreen}><BarIcon name="fullscreen" /></Button>
        </div>
      </div>
      {groupsOpen && <FailoverGroupList onClose={() => setGroupsOpen(false)} />}
      {pickerOpen && (
        <SourcePicker
          source={isNuvio ? 'nuvio' : 'stremio'}
          type={vodInfo.stremioType}
          id={vodInfo.stremioId}
          currentAddonName={vodInfo.addonName}
          currentUrl={vodInfo.url}
          compiledBadgeRules={isNuvio ? compiledNuvioBadgeRules : compiledBadgeRules}
          onSelect={(stream) => {
            setPickerOpen(false);
            onSwitchStream(stream);
          }}
          onClose={() => setPickerOpen(false)}
        />
      )}
    </div>
  );
}

// The visualiser's mode, offered while a stream without picture plays.
function VisualizerMenu({ mode, onChoose }) {
  const { t } = useTranslation('player');
  const current = PICKER_MODES.find(([value]) => value === mode) ?? PICKER_MODES[0];
  return (
    <Menu
      className="cb-visualizer-menu"
      label={<span aria-hidden="true">{current[1]}</span>}
      title={t('barVisualizer', { mode: t(current[2]) })}
      items={PICKER_MODES.map(([value, icon, title]) => ({ value, label: `${icon} ${t(title)}` }))}
      current={mode}
      onChoose={onChoose}
    />
  );
}

function BarHeader({ channel, isVod, vodInfo, isCatchup, catchupInfo, programme }) {
  const { t } = useTranslation('player');
  let title = channel.alias || channel.name || '';
  let subtitle = programme?.title ?? t('barNoProgramInfo');
  let description = programme?.description ?? '';
  if (isVod) {
    title = vodInfo?.title ?? channel.name ?? '';
    subtitle = vodInfo?.episodeInfo ?? '';
    description = vodInfo?.plot ?? '';
  } else if (isCatchup) {
    title = t('barCatchup');
    subtitle = catchupInfo?.programTitle ?? '';
    description = catchupInfo?.programDesc ?? '';
  }
  return (
    <div className="cb-header">
      {channel.stream_icon && !isVod && <img className="cb-logo" src={channel.stream_icon} alt="" />}
      <div className="cb-titles">
        <strong>{title}</strong>
        {subtitle && <span className="cb-subtitle">{subtitle}</span>}
        {description && <span className="cb-description">{description}</span>}
      </div>
    </div>
  );
}
