import { useCallback } from 'react';
import { useSettingsStore } from '../settings/store.js';
import { resolvePlayUrl, buildCatchupRequest } from '../sources/index.js';
import GuideView from './GuideView.jsx';
import { ProgramMenuProvider } from './menus/index.js';

/**
 * The guide as the app root hosts it: the root's selection, its playback
 * state and actions. Until the full player
 * core plays catch-up itself, the archive URL is resolved here and played as
 * the channel.
 */
export default function GuideRoute({ player = {}, categoryId, onPlayChannel, ...rest }) {
  const playCatchup = useCallback(async (channel, title, startMs, durationMinutes, description) => {
    if (player.handlePlayCatchup) return player.handlePlayCatchup(channel, title, startMs, durationMinutes, description);
    const settings = useSettingsStore.getState();
    const request = buildCatchupRequest(channel, startMs, durationMinutes, {
      startPadding: settings.catchupStartPadding ?? 0,
      endPadding: settings.catchupEndPadding ?? 0,
      continuePlaying: Boolean(settings.catchupContinuePlaying),
    });
    try {
      const { url } = await resolvePlayUrl(channel.source_id, channel.direct_url, request);
      return player.handlePlayChannel?.({ ...channel, direct_url: url });
    } catch {
      return false;
    }
  }, [player]);
  return (
    <ProgramMenuProvider>
      <GuideView
        {...rest}
        categoryId={categoryId}
        playback={player}
        onPlayChannel={onPlayChannel ?? player.handlePlayChannel}
        onPlayCatchup={playCatchup}
        onTogglePlay={player.handleTogglePlay}
        onStop={player.handleStop}
        onSeek={player.handleSeek}
      />
    </ProgramMenuProvider>
  );
}
