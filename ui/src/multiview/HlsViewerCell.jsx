import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import DefaultHls from 'hls.js';
import { createShellLoader } from './hlsLoader.js';
import { createFailureCounter, MAX_RECOVERIES } from './failures.js';
import { CellControls, CellMenu, objectFitOf, useCellAudio } from './CellChrome.jsx';
import { shownName } from './layouts.js';

const ShellLoader = createShellLoader();
const HLS_TYPE = 'application/vnd.apple.mpegurl';
export const RETRY_STEP_MS = 1000;
// A seek into buffered media that has not ended after this long never will.
export const SEEK_STALL_MS = 5000;

/** Whether the element holds media at its playhead. */
function bufferedAtPlayhead(video) {
  const { buffered, currentTime } = video;
  for (let i = 0; i < (buffered?.length ?? 0); i += 1) {
    if (buffered.start(i) <= currentTime && currentTime < buffered.end(i)) return true;
  }
  return false;
}

// Live viewers keep a modest buffer: three of them play beside the main player.
const PLAYER_CONFIG = Object.freeze({
  enableWorker: true,
  lowLatencyMode: false,
  backBufferLength: 90,
  maxBufferLength: 30,
  maxMaxBufferLength: 60,
  maxBufferSize: 60_000_000,
  liveSyncDurationCount: 3,
});

/** A transport-stream address asks the provider for its HLS playlist instead. */
export function hlsAddress(url) {
  try {
    const parsed = new URL(url);
    if (parsed.pathname.endsWith('.ts')) parsed.pathname = `${parsed.pathname.slice(0, -3)}.m3u8`;
    return parsed.toString();
  } catch {
    return String(url).replace(/\.ts(?=$|[?#])/, '.m3u8');
  }
}

/** A viewer played by hls.js in a video element. `Hls` replaces the library (tests). */
export default function HlsViewerCell({
  slot, withSource = false, onSwap, onStop, onReload, Hls = DefaultHls, loader = ShellLoader,
}) {
  const { t } = useTranslation('multiview');
  const videoRef = useRef(null);
  const [error, setError] = useState(null);
  const [paused, setPaused] = useState(false);
  const [aspect, setAspect] = useState('fill');
  const [menu, setMenu] = useState(null);
  const audio = useCellAudio(({ muted, volume }) => {
    const video = videoRef.current;
    if (!video) return;
    if (muted !== undefined) video.muted = muted;
    if (volume !== undefined) video.volume = Math.min(1, Math.max(0, volume / 100));
  });
  const { reset: resetAudio } = audio;
  const url = slot.active ? slot.channelUrl : null;

  useEffect(() => {
    setError(null);
    setPaused(false);
    const video = videoRef.current;
    if (!url || !video) return undefined;
    resetAudio();
    const address = hlsAddress(url);
    let player = null;
    let retryTimer = null;
    let seekTimer = null;
    let over = false;
    const failures = createFailureCounter();
    const seekEnded = () => {
      clearTimeout(seekTimer);
      seekTimer = null;
    };
    const teardown = () => {
      clearTimeout(retryTimer);
      seekEnded();
      video.removeEventListener('seeking', watchSeek);
      video.removeEventListener('seeked', seekEnded);
      video.removeEventListener('emptied', seekEnded);
      video.removeEventListener('error', elementFailed);
      player?.destroy();
      player = null;
      video.pause?.();
      video.removeAttribute('src');
      video.load?.();
    };
    const fail = (details) => {
      setError(t('fatalError', { details }));
      teardown();
    };
    const start = () => {
      video.muted = true;
      video.volume = 1;
      Promise.resolve(video.play?.()).catch(() => {});
    };
    // Loads again (network) or rebuilds the media source (media), a step longer each close failure.
    const recover = (network, details) => {
      const count = failures.fail(Date.now());
      if (count > MAX_RECOVERIES) {
        fail(details);
        return;
      }
      clearTimeout(retryTimer);
      retryTimer = setTimeout(() => {
        retryTimer = null;
        if (over || !player) return;
        if (network) {
          player.startLoad();
          return;
        }
        // A new media source loads the element afresh, which pauses it.
        const playing = !video.paused;
        player.recoverMediaError();
        if (playing) Promise.resolve(video.play?.()).catch(() => {});
      }, RETRY_STEP_MS * count);
    };
    // hls.js jumps the small gap where a stream's audio begins before its first picture by a
    // seek. WebKit's GStreamer media source, asked to seek while its pipeline is still starting
    // (a busy machine), can leave the seek pending for good: the element stays on its metadata
    // with the media buffered, and hls.js, which stands aside while the element seeks, never
    // sees a stall. Such a seek is a media failure, recovered as the others.
    function watchSeek() {
      seekEnded();
      seekTimer = setTimeout(() => {
        seekTimer = null;
        if (over || !player || !video.seeking || !bufferedAtPlayhead(video)) return;
        recover(false, 'seekStalled');
      }, SEEK_STALL_MS);
    }
    // WebKit's media source, starved of time, can fail the element itself. hls.js does not watch
    // the element: with its buffer full it appends nothing more, so it never hears of it, and
    // the viewer would stand on a dead picture. Such a failure is recovered as hls.js's own
    // media errors; one while a recovery already waits is the same failure again.
    function elementFailed() {
      if (over || !player || !video.error || retryTimer !== null) return;
      recover(false, 'mediaElementError');
    }
    if (Hls?.isSupported?.()) {
      player = new Hls({ ...PLAYER_CONFIG, loader });
      player.on(Hls.Events.MANIFEST_PARSED, start);
      player.on(Hls.Events.ERROR, (_event, data) => {
        if (over || !data?.fatal) return;
        const network = data.type === Hls.ErrorTypes.NETWORK_ERROR;
        if (!network && data.type !== Hls.ErrorTypes.MEDIA_ERROR) {
          fail(data.details);
          return;
        }
        recover(network, data.details);
      });
      video.addEventListener('seeking', watchSeek);
      video.addEventListener('seeked', seekEnded);
      video.addEventListener('emptied', seekEnded);
      video.addEventListener('error', elementFailed);
      player.loadSource(address);
      player.attachMedia(video);
    } else if (video.canPlayType?.(HLS_TYPE)) {
      video.src = address;
      start();
    } else {
      setError(t('hlsUnsupported'));
    }
    return () => {
      over = true;
      teardown();
    };
  }, [url, Hls, loader, t, resetAudio]);

  const name = shownName(slot, withSource, 'hls');
  const togglePause = () => {
    const video = videoRef.current;
    if (!video) return;
    if (video.paused) Promise.resolve(video.play?.()).catch(() => {});
    else video.pause();
    setPaused(!video.paused);
  };
  const setPlaying = (playing) => {
    const video = videoRef.current;
    if (!video) return;
    if (playing) Promise.resolve(video.play?.()).catch(() => {});
    else video.pause();
    setPaused(!playing);
  };

  return (
    <div
      className={`mv-cell mv-hls-cell${url ? ' is-active' : ''}`}
      title={url ? t('clickToSwapTitle', { name }) : undefined}
      onClick={() => url && onSwap?.(slot.id)}
      onContextMenu={(event) => {
        if (!url) return;
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      <video ref={videoRef} className="mv-video" style={{ objectFit: objectFitOf(aspect) }} playsInline muted />
      <div className="mv-overlay" id={`mpv-video-rect-${slot.id}`}>
        {!url && (
          <div className="mv-empty">
            <span className="mv-empty-icon" aria-hidden="true">▦</span>
            <span className="mv-empty-title">{t('viewer', { slot: slot.id })}</span>
            <span className="mv-empty-hint">{t('sendHint')}</span>
            <span className="mv-badge">{t('hlsBadge')}</span>
          </div>
        )}
        {url && error && (
          <div className="mv-error" role="alert">
            <span>{error}</span>
            <span className="mv-error-name">{name}</span>
          </div>
        )}
        {url && !error && (
          <div className="mv-active-badge">
            <span className="mv-badge-name">{name}</span>
            <span className="mv-badge-hint">{t('clickToSwap')}</span>
            <span className="mv-badge">{t('hlsBadge')}</span>
          </div>
        )}
      </div>
      {url && (
        <CellControls
          slotLabel={slot.id}
          name={name}
          muted={audio.muted}
          volume={audio.volume}
          paused={paused}
          aspect={aspect}
          onToggleMute={audio.toggleMute}
          onVolume={audio.changeVolume}
          onTogglePause={togglePause}
          onAspect={setAspect}
          onReload={() => onReload?.(slot.id)}
          onStop={() => onStop?.(slot.id)}
        />
      )}
      {menu && (
        <CellMenu
          position={menu}
          name={slot.channelName}
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onReload={() => onReload?.(slot.id)}
          onStop={() => onStop?.(slot.id)}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
