import { useState } from 'react';

/** A channel's logo, or an empty tile of the same size when it has none or it fails to load. */
export default function ChannelLogo({ src }) {
  const [failed, setFailed] = useState(null);
  const shown = src && failed !== src;
  return (
    <span className="live-dialog-logo" aria-hidden="true">
      {shown && <img src={src} alt="" loading="lazy" draggable={false} onError={() => setFailed(src)} />}
    </span>
  );
}
