import { useTranslation } from 'react-i18next';
import { ASPECT_RATIOS, formatBarTime, isAtLiveEdge, timeshiftSeekTarget, usableTimeshift } from './barLogic.js';
import BarIcon from './BarIcon.jsx';
import { ScrubBar } from './ProgressSection.jsx';
import { AspectMenu } from './menus.jsx';

const nothing = () => {};

/** The small bar shown while the window is in picture-in-picture. */
export default function PipBar({
  visible = true, playing = false, muted = false, volume = 100, maxVolume = 100, position = 0, duration = 0,
  isVod = false, timeshiftEnabled = false, timeshiftState = null, aspectRatio = 'fit',
  onExitPip = nothing, onTogglePlay = nothing, onSeek = nothing, onAspectRatio = nothing, onToggleMute = nothing,
  onVolumeChange = nothing,
}) {
  const { t } = useTranslation('player');
  const timeshift = isVod ? null : usableTimeshift(timeshiftEnabled, timeshiftState);
  const seekable = (isVod && duration > 0) || Boolean(timeshift);
  let elapsed = position;
  let percent = duration > 0 ? (position / duration) * 100 : 0;
  let remaining = `-${formatBarTime(duration - position)}`;
  let seekTo = (fraction) => onSeek(fraction * duration);
  if (timeshift) {
    elapsed = timeshift.timePos - timeshift.cacheStart;
    percent = (elapsed / timeshift.cachedDuration) * 100;
    remaining = isAtLiveEdge(timeshift.behindLive) ? t('barLive') : `-${formatBarTime(timeshift.behindLive)}`;
    seekTo = (fraction) => onSeek(timeshiftSeekTarget(timeshift, fraction));
  }
  return (
    <div className={`pip-bar ${visible ? '' : 'control-bar-hidden'}`} role="region" aria-label={t('barRegion')} inert={!visible}>
      <button type="button" className="cb-button" title={t('barExitPip')} aria-label={t('barExitPip')} onClick={onExitPip}>
        <BarIcon name="pip" />
      </button>
      <button type="button" className="cb-button" title={playing ? t('pipPause') : t('pipPlay')} aria-label={playing ? t('pipPause') : t('pipPlay')} onClick={onTogglePlay}>
        <BarIcon name={playing ? 'pause' : 'play'} />
      </button>
      {seekable && (
        <div className="cb-seek-row pip-seek">
          <span className="cb-time">{formatBarTime(elapsed)}</span>
          <ScrubBar percent={percent} label={t('barSeek')} onSeekFraction={seekTo} />
          <span className="cb-time">{remaining}</span>
        </div>
      )}
      <AspectMenu
        title={t('pipAspect', { mode: aspectRatio })}
        modes={ASPECT_RATIOS}
        current={aspectRatio}
        onChoose={onAspectRatio}
      />
      <button type="button" className="cb-button" title={muted ? t('barUnmute') : t('barMute')} aria-label={muted ? t('barUnmute') : t('barMute')} onClick={onToggleMute}>
        <BarIcon name={muted ? 'muted' : 'volumeHigh'} />
      </button>
      <input className="cb-volume" type="range" min={0} max={maxVolume} value={Math.min(volume, maxVolume)} title={t('pipVolume')} aria-label={t('pipVolume')} onChange={onVolumeChange} />
    </div>
  );
}
