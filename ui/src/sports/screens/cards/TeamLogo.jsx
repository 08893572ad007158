import { useState } from 'react';
import { nameInitials, teamColour } from './display.js';
import { splitTeamName } from '../../links/names.js';

/** A team's logo; with no address, or one that fails to load, its initials on a colour of its name. */
export function TeamLogo({ name, logo, size = 'medium' }) {
  const [failed, setFailed] = useState(null);
  const broken = !logo || failed === logo;
  if (broken) {
    return (
      <span className={`sports-team-logo sports-team-initials ${size}`} style={{ background: teamColour(name) }} aria-hidden="true">
        {nameInitials(name)}
      </span>
    );
  }
  return (
    <img
      className={`sports-team-logo ${size}`}
      src={logo}
      alt=""
      loading="lazy"
      onError={() => setFailed(logo)}
    />
  );
}

/** The city above the nickname when the name has a city, else the nickname alone. */
export function TeamNameLines({ name }) {
  const { city, nickname } = splitTeamName(name);
  return (
    <span className="sports-team-name-lines">
      {city && <span className="sports-team-city">{city}</span>}
      <span className="sports-team-nickname">{nickname || name}</span>
    </span>
  );
}

/** An 18-pixel outline globe. */
export function GlobeIcon({ className = 'sports-globe-icon' }) {
  return (
    <svg className={className} width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
      <circle cx="12" cy="12" r="10" />
      <path d="M12 2a15 15 0 0 1 0 20a15 15 0 0 1 0-20" />
      <path d="M2 12h20" />
    </svg>
  );
}

const ICONS = {
  play: 'M7 5l12 7-12 7z',
  pause: 'M7 5h3v14H7zM14 5h3v14h-3z',
  refresh: 'M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7',
  stop: 'M6 6h12v12H6z',
  tv: 'M3 7h18v11H3zM8 21h8M12 18v3M8 3l4 4 4-4',
  calendar: 'M4 6h16v14H4zM4 10h16M8 3v4M16 3v4',
  trophy: 'M8 4h8v5a4 4 0 0 1-8 0zM8 6H5a3 3 0 0 0 3 4M16 6h3a3 3 0 0 1-3 4M12 13v4M8 20h8',
  star: 'M12 3l2.8 5.7 6.2.9-4.5 4.4 1 6.2-5.5-2.9-5.5 2.9 1-6.2L3 9.6l6.2-.9z',
  news: 'M4 5h13v14H6a2 2 0 0 1-2-2zM17 9h3v8a2 2 0 0 1-2 2M8 9h5M8 13h5M8 16h3',
  chart: 'M4 20h16M7 16v-5M12 16V6M17 16v-8',
  gear: 'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 12l2-1-1-3-2 .5-1.5-1.5.5-2-3-1-1 2h-2l-1-2-3 1 .5 2L6 7.5 4 7 3 10l2 1v2l-2 1 1 3 2-.5 1.5 1.5-.5 2 3 1 1-2h2l1 2 3-1-.5-2 1.5-1.5 2 .5 1-3-2-1z',
  muted: 'M4 9h4l5-4v14l-5-4H4zM17 9l5 6M22 9l-5 6',
  volumeLow: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6',
  volumeHigh: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11',
};

/** The line icons of the sports screens. */
export function SportsIcon({ name, size = 16 }) {
  return (
    <svg className="sports-icon" width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d={ICONS[name] ?? ICONS.tv} />
    </svg>
  );
}

/** The volume icon: muted when muted or at 0, loud above 50, else low. */
export function VolumeIcon({ volume, muted, size = 16 }) {
  let name = 'volumeLow';
  if (muted || volume === 0) name = 'muted';
  else if (volume > 50) name = 'volumeHigh';
  return <SportsIcon name={name} size={size} />;
}
