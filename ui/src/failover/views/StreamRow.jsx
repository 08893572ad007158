import { useTranslation } from 'react-i18next';
import { ChannelLogo } from '../../logos/index.js';

/** The pill of a stream's place in its list: "Primary" first, then "Backup N". */
export function PlacePill({ num }) {
  const { t } = useTranslation('settings');
  const primary = Number(num) === 0;
  return (
    <span className={`fo-pill${primary ? ' fo-pill-primary' : ''}`}>
      {primary ? t('failover.primary') : t('failover.backup', { num })}
    </span>
  );
}

/**
 * One stream of an overlay's list: logo, name, the source under it when asked
 * for, its quality badge and place. The playing one cannot be picked.
 */
export default function StreamRow({
  streamId, name, logo, sourceName = null, num, playing = false, onPick, Badge = null, badgePlace, grip = false,
}) {
  const { t } = useTranslation('settings');
  return (
    <button
      type="button"
      className={`fo-row${playing ? ' fo-row-playing' : ''}`}
      disabled={playing}
      title={playing ? t('failover.currentlyPlaying') : t('failover.switchTo', { name })}
      data-stream-id={streamId}
      onClick={() => onPick?.()}
    >
      {grip && <span className="fo-grip" aria-hidden="true">⋮⋮</span>}
      <ChannelLogo src={logo} name={name} className="fo-logo" />
      <span className="fo-names">
        <span className="fo-name">{name}</span>
        {sourceName && <span className="fo-source">{sourceName}</span>}
        {Badge && <Badge streamId={streamId} variant="detailed" place={badgePlace} singleLine />}
      </span>
      <PlacePill num={num} />
      {playing && <span className="fo-playing-dot" aria-hidden="true" />}
    </button>
  );
}
