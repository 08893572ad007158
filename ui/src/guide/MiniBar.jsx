import { useTranslation } from 'react-i18next';
import SeekRow from '../player/SeekRow.jsx';

/** The preview's small control bar: time-shift seek row, channel steps, play, stop, mute, volume, picture-in-picture. */
export default function MiniBar({
  playing, volume, muted, maxVolume, seekWindow, pipActive = false, onSeek, onTogglePlay, onStop, onChannelUp,
  onChannelDown, onVolume, onMute, onTogglePip,
}) {
  const { t } = useTranslation('epg');
  const silent = muted || volume === 0;
  return (
    <div className="guide-preview-minibar" onDoubleClick={(event) => event.stopPropagation()}>
      {seekWindow && onSeek && <SeekRow window={seekWindow} onSeek={onSeek} />}
      <div className="guide-minibar-buttons">
        {onChannelUp && <button type="button" title={t('previousChannel')} onClick={onChannelUp}>⏮</button>}
        <button type="button" title={t(playing ? 'pause' : 'play')} onClick={onTogglePlay}>{playing ? '⏸' : '▶'}</button>
        {onChannelDown && <button type="button" title={t('nextChannel')} onClick={onChannelDown}>⏭</button>}
        {onStop && <button type="button" title={t('stop')} onClick={onStop}>⏹</button>}
        <button type="button" title={t(muted ? 'unmute' : 'mute')} onClick={onMute}>{silent ? '🔇' : '🔊'}</button>
        <input
          type="range"
          min={0}
          max={maxVolume}
          value={volume}
          title={t('volume')}
          aria-label={t('volume')}
          onChange={(event) => onVolume(Number(event.target.value))}
        />
        {onTogglePip && (
          <button type="button" title={t(pipActive ? 'exitPip' : 'enterPip')} onClick={onTogglePip}>⧉</button>
        )}
      </div>
    </div>
  );
}
