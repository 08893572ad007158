import { useState } from 'react';
import Icon from '../kit/icons.jsx';

/** A show's picture; without one, or when it fails to load, the placeholder icon. */
export default function Poster({ src }) {
  const [failed, setFailed] = useState(null);
  if (!src || failed === src) {
    return <span className="tvcp-card-image is-empty" aria-hidden="true"><Icon name="tv" size={28} /></span>;
  }
  return <img className="tvcp-card-image" src={src} alt="" onError={() => setFailed(src)} />;
}
