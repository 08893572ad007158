import { useState } from 'react';
import { nameBadge } from './model.js';

/** A team's logo, or its initials on a colour drawn from its name when there is none or it fails. */
export default function TeamBadge({ name, logo, size = 'medium' }) {
  const [failed, setFailed] = useState(false);
  if (logo && !failed) {
    return <img className={`tc-badge ${size}`} src={logo} alt="" onError={() => setFailed(true)} />;
  }
  const { initials, hue } = nameBadge(name);
  return <span className={`tc-badge ${size} initials tone-${hue % 7}`} aria-hidden="true">{initials}</span>;
}
