import { useTranslation } from 'react-i18next';
import SeekRow from './SeekRow.jsx';
import './overlayControls.css';

/**
 * The player's controls over a video: play or pause, back to live, replay,
 * mute and volume, and the time-shift seek row while the cache allows it.
 */
export default function OverlayControls({
  playing, muted, volume, maxVolume = 100, seekWindow = null, onTogglePlay, onGoLive, onReplay, onMute, onVolume, onSeek,
}) {
  const { t } = useTranslation('player');
  const silent = muted || volume === 0;
  return (
    <div className="player-overlay-controls" onDoubleClick={(event) => event.stopPropagation()}>
      {seekWindow && onSeek && <SeekRow window={seekWindow} onSeek={onSeek} />}
      <div className="player-overlay-buttons">
        {onTogglePlay && (
          <button type="button" title={t(playing ? 'pause' : 'play')} onClick={onTogglePlay}>{playing ? '⏸' : '▶'}</button>
        )}
        {onReplay && <button type="button" title={t('replayStream')} onClick={onReplay}>↻</button>}
        {onGoLive && <button type="button" className="player-go-live" title={t('goLive')} onClick={onGoLive}>{t('live')}</button>}
        <span className="player-overlay-spacer" />
        {onMute && <button type="button" title={t(muted ? 'unmute' : 'mute')} onClick={onMute}>{silent ? '🔇' : '🔊'}</button>}
        {onVolume && (
          <input
            type="range"
            min={0}
            max={maxVolume}
            value={volume}
            title={t('volume')}
            aria-label={t('volume')}
            onChange={(event) => onVolume(Number(event.target.value))}
          />
        )}
      </div>
    </div>
  );
}
