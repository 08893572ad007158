import { useEffect } from 'react';
import { playingStreamReport } from './barLogic.js';

/** Tells the recorder which channel plays whenever the channel or the playing flag changes; failures are ignored. */
export function useDvrReport(channel, playing, report) {
  const live = channel && channel.stream_id !== 'vod' ? channel : null;
  const key = live ? `${live.source_id}|${live.stream_id}` : '';
  useEffect(() => {
    const { sourceId, channelId, channelName, streamUrl, isPlaying } = playingStreamReport(live, playing);
    Promise.resolve().then(() => report(sourceId, channelId, channelName, streamUrl, isPlaying)).catch(() => {});
    // The row object changes on every render of the host; its identity is the source and stream id.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, Boolean(playing), report]);
}
