import { useTranslation } from 'react-i18next';
import { VolumeControls } from '../../../player/index.js';
import { SportsIcon } from '../cards/TeamLogo.jsx';

/** Play, mute, volume and stop over the preview. */
export function PreviewMiniBar({ playing, muted, volume, onTogglePlay, onMute, onVolume, onStop, onHover }) {
  const { t } = useTranslation('sports');
  return (
    <div
      className="sports-preview-minibar"
      onMouseEnter={() => onHover(true)}
      onMouseLeave={() => onHover(false)}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      <button type="button" title={playing ? t('hub.pause') : t('hub.play')} aria-label={playing ? t('hub.pause') : t('hub.play')} onClick={() => onTogglePlay?.()}>
        <SportsIcon name={playing ? 'pause' : 'play'} />
      </button>
      <VolumeControls muted={muted} volume={muted ? 0 : volume} onMute={onMute} onVolume={onVolume} />
      {onStop && (
        <button type="button" title={t('hub.stop')} aria-label={t('hub.stop')} onClick={() => onStop()}>
          <SportsIcon name="stop" />
        </button>
      )}
    </div>
  );
}
