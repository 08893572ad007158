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
    let over = false;
    const failures = createFailureCounter();
    const teardown = () => {
      clearTimeout(retryTimer);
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
        const count = failures.fail(Date.now());
        if (count > MAX_RECOVERIES) {
          fail(data.details);
          return;
        }
        clearTimeout(retryTimer);
        retryTimer = setTimeout(() => {
          if (over || !player) return;
          if (network) player.startLoad();
          else player.recoverMediaError();
        }, RETRY_STEP_MS * count);
      });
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
