// Small pieces the team screens share: logos and headshots with their
// fall-backs, and the favourite star.
import { useState } from 'react';
import { nameInitials } from './teamModel.js';

/** A picture that is hidden, or replaced by `fallback`, when it is missing or fails to load. */
export function FallbackImage({ src, alt = '', className, fallback = null }) {
  const [failed, setFailed] = useState(null);
  if (!src || failed === src) return fallback;
  return <img className={className} src={src} alt={alt} loading="lazy" onError={() => setFailed(src)} />;
}

/** An athlete's headshot, else the initials of the name. */
export function Headshot({ src, name, className = 'sports-teams-headshot' }) {
  return (
    <FallbackImage
      src={src}
      alt=""
      className={className}
      fallback={<span className={`${className} sports-teams-initials`} aria-hidden="true">{nameInitials(name)}</span>}
    />
  );
}

/** "#" + a hex colour of the service, or undefined. */
export const hexColour = (value) => (/^[0-9a-f]{3,8}$/i.test(String(value ?? '')) ? `#${value}` : undefined);

/** A style object that sets the team colour variables the sheet reads. */
export function teamColourStyle(team) {
  const style = {};
  const colour = hexColour(team?.color);
  const alternate = hexColour(team?.alternateColor);
  if (colour) style['--team-colour'] = colour;
  if (alternate) style['--team-alt-colour'] = alternate;
  return style;
}

/** A team logo, else a square in the team colour with its code. */
export function TeamMark({ team, className = 'sports-teams-mark' }) {
  const code = String(team?.abbreviation || String(team?.name ?? '').slice(0, 3)).toUpperCase();
  return (
    <FallbackImage
      src={team?.logo}
      className={className}
      fallback={<span className={`${className} sports-teams-mark-code`} style={teamColourStyle(team)} aria-hidden="true">{code}</span>}
    />
  );
}

export function StarButton({ active, onToggle, addTitle, removeTitle, className = 'sports-teams-star' }) {
  const title = active ? removeTitle : addTitle;
  return (
    <button
      type="button"
      className={`${className}${active ? ' active' : ''}`}
      title={title}
      aria-label={title}
      aria-pressed={active}
      onClick={(event) => { event.stopPropagation(); onToggle(); }}
    >
      ★
    </button>
  );
}
