import { badgeColors } from './rules.js';
import './streamBadges.css';

/**
 * One stream badge: its picture on the badge colour inside its border, or its
 * label in the badge's text colour (else black or white by the background).
 */
export function StreamBadge({ badge, className = '', title }) {
  const { background, foreground, border } = badgeColors(badge);
  const classes = `stream-badge${badge.imageUrl ? ' stream-badge--image' : ''}${className ? ` ${className}` : ''}`;
  if (badge.imageUrl) {
    return (
      <span className={classes} style={{ background, borderColor: border }} title={title ?? badge.label}>
        <img src={badge.imageUrl} alt={badge.label} title={title ?? badge.label} draggable={false} />
      </span>
    );
  }
  return <span className={classes} style={{ background, color: foreground }} title={title}>{badge.label}</span>;
}

/**
 * A row of badges, sized by the scale variable of the page they stand on
 * ("--stremio-badge-scale" or "--nuvio-badge-scale"), or by `scale` itself.
 */
export function StreamBadgeList({ badges, scaleVariable = '--stremio-badge-scale', scale, className = '' }) {
  if (!badges?.length) return null;
  const style = { '--badge-scale': scale ?? `var(${scaleVariable}, 1)` };
  return (
    <span className={`stream-badges${className ? ` ${className}` : ''}`} style={style}>
      {badges.map((badge, index) => <StreamBadge key={`${badge.imageUrl || badge.label}-${index}`} badge={badge} />)}
    </span>
  );
}
