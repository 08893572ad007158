import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import MetadataBadge from './MetadataBadge.jsx';
import { useCurrentProgramme } from './useCurrentProgramme.js';
import { formatClock, programmeProgress } from './overlayTime.js';
import './channelOverlay.css';

const PROGRAMME_DELAY_MS = 300;
const TICK_MS = 1000;

function useDelayedVisibility(visible) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    setShown(false);
    if (!visible) return undefined;
    const timer = setTimeout(() => setShown(true), PROGRAMME_DELAY_MS);
    return () => clearTimeout(timer);
  }, [visible]);
  return shown;
}

/** The channel's name, logo, quality and programme over the video (live channels only). */
export default function ChannelOverlay({
  channel, visible, hideDescription = false, hideMetaBadge = false, hideLogo = false, hideTimer = false,
  overlayPosition = 'left', logoShape = 'square', isCatchup = false, catchupInfo = null, position = 0, duration = 0,
}) {
  const { t } = useTranslation('player');
  const clockFormat = useEpgClockFormat();
  const [logoFailed, setLogoFailed] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const live = Boolean(channel) && channel.stream_id !== 'vod' && !String(channel.stream_id).startsWith('recording_');
  const guideProgramme = useCurrentProgramme(live ? channel.stream_id : null, isCatchup);
  const programmeShown = useDelayedVisibility(visible && live);

  useEffect(() => setLogoFailed(false), [channel?.stream_icon]);
  useEffect(() => {
    if (!visible || isCatchup) return undefined;
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [visible, isCatchup]);

  if (!live || !visible) return null;
  const programme = isCatchup && catchupInfo
    ? {
      title: catchupInfo.programTitle,
      start: catchupInfo.startTime,
      end: new Date(new Date(catchupInfo.startTime).getTime() + Number(catchupInfo.duration) * 60000),
      description: catchupInfo.programDesc,
    }
    : guideProgramme;
  let progress = null;
  if (programme) {
    progress = isCatchup
      ? (duration > 0 ? { fraction: Math.min(1, position / duration), totalMinutes: Math.round((duration - position) / 60) } : null)
      : programmeProgress(programme.start, programme.end, now);
    if (progress) progress = { ...progress, hours: Math.floor(progress.totalMinutes / 60), minutes: progress.totalMinutes % 60 };
  }
  const remaining = progress && (progress.totalMinutes >= 60
    ? t('timeLeftHours', { hours: progress.hours, minutes: progress.minutes })
    : t('timeLeftMinutes', { minutes: progress.totalMinutes }));

  return (
    <div className={`channel-overlay ${overlayPosition === 'right' ? 'right' : 'left'}`} role="status" aria-live="polite">
      <div className="channel-overlay-head">
        {!hideLogo && channel.stream_icon && !logoFailed && (
          <img className={`channel-overlay-logo ${logoShape === 'horizontal' ? 'horizontal' : 'square'}`} src={channel.stream_icon}
            alt="" onError={() => setLogoFailed(true)} />
        )}
        <div className="channel-overlay-title">
          <span className="channel-overlay-name">{channel.alias || channel.name}</span>
          {!hideMetaBadge && <MetadataBadge streamId={channel.stream_id} variant="detailed" place="overlay" />}
        </div>
      </div>
      {programmeShown && programme && (
        <div className="channel-overlay-programme">
          <div className="channel-overlay-programme-title">{programme.title}</div>
          {programme.subtitle && <div className="channel-overlay-programme-subtitle">{programme.subtitle}</div>}
          {!hideTimer && (
            <div className="channel-overlay-time">
              <span>{[formatClock(programme.start, clockFormat), formatClock(programme.end, clockFormat)].join(' - ')}</span>
              {remaining && <span className="channel-overlay-remaining">{remaining}</span>}
            </div>
          )}
          {!hideTimer && progress && (
            <div className="channel-overlay-progress" aria-hidden="true">
              <div className="channel-overlay-progress-fill" style={{ '--overlay-progress': progress.fraction }} />
            </div>
          )}
          {!hideDescription && programme.description && <p className="channel-overlay-description">{programme.description}</p>}
        </div>
      )}
    </div>
  );
}
