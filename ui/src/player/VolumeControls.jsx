import { useTranslation } from 'react-i18next';
import Icon from '../kit/icons.jsx';

/** Mute toggle (showing silence also at volume 0) and a volume slider from 0 to `maxVolume`. */
export default function VolumeControls({ muted, volume, maxVolume = 100, onMute, onVolume }) {
  const { t } = useTranslation('player');
  return (
    <>
      <button type="button" title={t(muted ? 'unmute' : 'mute')} onClick={onMute}><Icon name={muted || volume === 0 ? 'muted' : 'volume'} /></button>
      <input
        type="range"
        min={0}
        max={maxVolume}
        value={volume}
        title={t('volume')}
        aria-label={t('volume')}
        onChange={(event) => onVolume(Number(event.target.value))}
      />
    </>
  );
}
