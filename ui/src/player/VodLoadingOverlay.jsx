import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import './vodLoadingOverlay.css';

/** What an on-demand item shows while it opens: its backdrop, its logo (else its title), its episode line (else its year). */
export default function VodLoadingOverlay({ item }) {
  const { t } = useTranslation('player');
  const [failedLogo, setFailedLogo] = useState(null);
  if (!item) return null;
  const title = String(item.title ?? '');
  const line = item.episodeInfo || (item.year ? String(item.year) : '');
  const logo = item.logoUrl && item.logoUrl !== failedLogo ? item.logoUrl : null;
  return (
    <div className="vod-loading-overlay" role="status" aria-label={t('openingItem', { title })}>
      {item.backdropUrl && <img className="vod-loading-backdrop" src={item.backdropUrl} alt="" aria-hidden="true" />}
      <div className="vod-loading-content">
        {logo
          ? <img className="vod-loading-logo" src={logo} alt={title} onError={() => setFailedLogo(logo)} />
          : <h2 className="vod-loading-title">{title}</h2>}
        {line && <p className="vod-loading-line">{line}</p>}
        <span className="vod-loading-spinner" aria-hidden="true" />
      </div>
    </div>
  );
}
