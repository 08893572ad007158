import { memo, useState } from 'react';

/** A channel's logo, or a tile with its initials when there is none or it fails to load. */
function ChannelLogo({ src, name, className = '' }) {
  const [failed, setFailed] = useState(false);
  const initials = String(name ?? '').trim().split(/\s+/).slice(0, 2).map((word) => word[0] ?? '').join('').toUpperCase();
  return (
    <div className={`channel-logo ${className}`.trim()} aria-hidden="true">
      {src && !failed
        ? <img src={src} alt="" loading="lazy" onError={() => setFailed(true)} />
        : <span className="channel-logo-tile">{initials || '•'}</span>}
    </div>
  );
}

export default memo(ChannelLogo);
