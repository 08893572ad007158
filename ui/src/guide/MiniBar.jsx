import { useTranslation } from 'react-i18next';
import { SeekRow, VolumeControls } from '../player/index.js';
import Icon from '../kit/icons.jsx';

/** The preview's small control bar: time-shift seek row, channel steps, play, stop, mute, volume, picture-in-picture. */
export default function MiniBar({
  playing, volume, muted, maxVolume, seekWindow, pipActive = false, onSeek, onTogglePlay, onStop, onChannelUp,
  onChannelDown, onVolume, onMute, onTogglePip,
}) {
  const { t } = useTranslation('epg');
  return (
    <div className="guide-preview-minibar" onDoubleClick={(event) => event.stopPropagation()}>
      {seekWindow && onSeek && <SeekRow window={seekWindow} onSeek={onSeek} />}
      <div className="guide-minibar-buttons">
        {onChannelUp && <button type="button" title={t('previousChannel')} onClick={onChannelUp}><Icon name="previous" /></button>}
        <button type="button" title={t(playing ? 'pause' : 'play')} onClick={onTogglePlay}><Icon name={playing ? 'pause' : 'play'} /></button>
        {onChannelDown && <button type="button" title={t('nextChannel')} onClick={onChannelDown}><Icon name="next" /></button>}
        {onStop && <button type="button" title={t('stop')} onClick={onStop}><Icon name="stop" /></button>}
        <VolumeControls muted={muted} volume={volume} maxVolume={maxVolume} onMute={onMute} onVolume={onVolume} />
        {onTogglePip && (
          <button type="button" title={t(pipActive ? 'exitPip' : 'enterPip')} onClick={onTogglePip}><Icon name="pip" /></button>
        )}
      </div>
    </div>
  );
}
