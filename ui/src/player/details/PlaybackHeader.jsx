import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './details.css';

const HIDE_MS = 300;

/** The strip over on-demand playback: back to where it started, and the pill that opens "About this title". */
export default function PlaybackHeader({ visible, sourceView, title, subtitle, quality = '1080P', sourceName, onBack, onOpenDetails }) {
  const { t } = useTranslation('player');
  const [shown, setShown] = useState(visible);
  const [hiding, setHiding] = useState(false);
  useEffect(() => {
    if (visible) {
      setShown(true);
      setHiding(false);
      return undefined;
    }
    setHiding(true);
    const timer = setTimeout(() => setShown(false), HIDE_MS);
    return () => clearTimeout(timer);
  }, [visible]);

  if (!sourceView || !shown) return null;
  return (
    <div className={`playback-header${hiding ? ' hiding' : ''}`} role="region" aria-label={t('details.nowPlaying')}>
      <button type="button" className="playback-header-back" title={t('details.back')} aria-label={t('details.back')} onClick={() => onBack?.()}>←</button>
      {onOpenDetails && (
        <button type="button" className="playback-header-pill" title={t('details.aboutThisTitle')} onClick={onOpenDetails}>
          <span className="playback-header-title">{title || t('details.nowPlaying')}</span>
          {sourceName && <span className="playback-header-badge">{sourceName}</span>}
          {quality && <span className="playback-header-badge">{quality}</span>}
          {subtitle && <span className="playback-header-subtitle">{subtitle}</span>}
        </button>
      )}
    </div>
  );
}
