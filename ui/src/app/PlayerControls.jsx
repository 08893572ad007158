import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { libraryAccess } from '../library/access/index.js';
import ControlBar from '../player/controlBar/ControlBar.jsx';
import PipBar from '../player/controlBar/PipBar.jsx';
import { useTimeshift } from '../player/useTimeshift.js';
import { usePlaylistQueue } from '../vod/index.js';
import { compileBadgeRules } from '../addons/index.js';
import { queueForBar } from './playback/queue.js';
import { useAppRootSettings } from './appRootSettings.js';

const pickBarSettings = (s) => ({
  timeshiftEnabled: s.timeshiftEnabled,
  audioMaxVolume: s.subtitleSettings?.audioMaxVolume,
  channelInfoOverlayEnabled: s.channelInfoOverlayEnabled,
  playerControlDesign: s.playerControlDesign,
});

/**
 * The player view's control bar: wires the playback core, the router and the
 * window's switches to the bar's callbacks. The picture shape is the app
 * root's: it shows it where the video is.
 */
export default function PlayerControls({
  player, router, pip, visible, aspectRatio = 'fit', onAspectRatio, guideTransparent, onToggleGuideTransparent, onOpenDvr,
  queueDriver, onOpenQueue, onAudio, onSubtitles, visualizerMode = null, onVisualizerMode,
}) {
  const settings = useSettingsStore(useShallow(pickBarSettings));
  const queue = usePlaylistQueue();
  const channel = player.currentChannel;
  const isVod = channel?.stream_id === 'vod' || String(channel?.stream_id ?? '').startsWith('recording_');
  const timeshiftEnabled = Boolean(settings.timeshiftEnabled) && Boolean(channel) && !isVod && !player.isCatchup;
  const timeshiftState = useTimeshift(timeshiftEnabled);
  // The stream picker's badges: each page's sources, compiled once per change of the list.
  const badgeSources = useAppRootSettings((state) => state.badgeSources);
  const nuvioBadgeSources = useAppRootSettings((state) => state.nuvioBadgeSources);
  const compiledBadgeRules = useMemo(() => compileBadgeRules(badgeSources), [badgeSources]);
  const compiledNuvioBadgeRules = useMemo(() => compileBadgeRules(nuvioBadgeSources), [nuvioBadgeSources]);
  if (!channel) return null;
  const behindEdge = timeshiftState ? Math.max(timeshiftState.cacheStart, timeshiftState.cacheEnd - 1) : null;

  // What both bars show and do.
  const common = {
    playing: player.playing,
    muted: player.muted,
    volume: player.volume,
    position: player.position,
    duration: player.duration,
    isVod,
    timeshiftEnabled,
    timeshiftState,
    aspectRatio,
    onTogglePlay: player.handleTogglePlay,
    onSeek: player.handleSeek,
    onAspectRatio,
    onToggleMute: player.handleToggleMute,
    onVolumeChange: player.handleVolumeChange,
  };

  if (pip.pipMode) {
    return (
      <PipBar
        {...common}
        visible={pip.pipControlsVisible}
        maxVolume={Number(settings.audioMaxVolume) || 100}
        onExitPip={pip.togglePip}
      />
    );
  }

  return (
    <ControlBar
      {...common}
      visible={visible}
      channel={channel}
      mpvReady={player.mpvReady}
      vodInfo={player.vodInfo}
      isCatchup={Boolean(player.isCatchup)}
      catchupInfo={player.catchupInfo}
      channelInfoOverlayEnabled={Boolean(settings.channelInfoOverlayEnabled)}
      pipMode={pip.pipMode}
      playerControlDesign={settings.playerControlDesign ?? 'clean'}
      guideTransparent={guideTransparent}
      dvr={libraryAccess}
      playlist={queueForBar(queue, player.vodInfo)}
      onOpenQueue={onOpenQueue}
      onPlaylistPrevious={queueDriver ? () => queueDriver.step(-1) : undefined}
      onPlaylistNext={queueDriver ? () => queueDriver.step(1) : undefined}
      onStop={player.handleStop}
      onCatchupSeek={player.handleCatchupSeek}
      onGoLive={() => router.playChannel(channel)}
      onCatchUpToLive={behindEdge === null ? undefined : () => player.handleSeek(behindEdge)}
      onChannelUp={() => router.playPrevious()}
      onChannelDown={() => router.playNext()}
      onPreviousEpisode={() => router.playPrevious()}
      onNextEpisode={() => router.playNext()}
      onAudio={onAudio}
      onSubtitles={onSubtitles}
      visualizerMode={visualizerMode}
      onVisualizerMode={onVisualizerMode}
      onToggleStats={player.handleToggleStats}
      onToggleFullscreen={player.handleToggleFullscreen}
      onTogglePip={pip.togglePip}
      onToggleGuideTransparent={onToggleGuideTransparent}
      onReload={() => router.playChannel(channel, true)}
      onOpenDvr={onOpenDvr}
      onSwitchStream={(stream) => router.switchStream(stream)}
      onPlayFailover={(picked, ...mark) => router.playChannel(picked, ...mark)}
      compiledBadgeRules={compiledBadgeRules}
      compiledNuvioBadgeRules={compiledNuvioBadgeRules}
    />
  );
}
