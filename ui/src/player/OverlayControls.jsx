import { useTranslation } from 'react-i18next';
import SeekRow from './SeekRow.jsx';
import VolumeControls from './VolumeControls.jsx';
import Icon from '../kit/icons.jsx';
import './overlayControls.css';

/**
 * The player's controls over a video: play or pause, back to live, replay,
 * mute and volume, and the time-shift seek row while the cache allows it.
 */
export default function OverlayControls({
  playing, muted, volume, maxVolume = 100, seekWindow = null, onTogglePlay, onGoLive, onReplay, onMute, onVolume, onSeek,
}) {
  const { t } = useTranslation('player');
  return (
    <div className="player-overlay-controls" onDoubleClick={(event) => event.stopPropagation()}>
      {seekWindow && onSeek && <SeekRow window={seekWindow} onSeek={onSeek} />}
      <div className="player-overlay-buttons">
        {onTogglePlay && (
          <button type="button" title={t(playing ? 'pause' : 'play')} onClick={onTogglePlay}><Icon name={playing ? 'pause' : 'play'} /></button>
        )}
        {onReplay && <button type="button" title={t('replayStream')} onClick={onReplay}><Icon name="replay" /></button>}
        {onGoLive && <button type="button" className="player-go-live" title={t('goLive')} onClick={onGoLive}>{t('live')}</button>}
        <span className="player-overlay-spacer" />
        <VolumeControls muted={muted} volume={volume} maxVolume={maxVolume} onMute={onMute} onVolume={onVolume} />
      </div>
    </div>
  );
}
