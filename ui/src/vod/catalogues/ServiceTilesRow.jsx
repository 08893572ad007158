import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';
import { STREAMING_SERVICES } from '../streamingServices.js';
import './catalogues.css';

const SCROLL_SHARE = 0.75;

/** The enabled services (keys) in the table's order. */
export const enabledServices = (keys) => {
  const wanted = new Set(Array.isArray(keys) ? keys : []);
  return STREAMING_SERVICES.filter((service) => wanted.has(service.key));
};

/**
 * The "Streaming Platforms" row: a tile per enabled service in the table's
 * order; nothing when none is enabled. `onClick(key)` opens one.
 */
export default function ServiceTilesRow({ services, onClick }) {
  const { t } = useTranslation('vod');
  const track = useRef(null);
  const shown = enabledServices(services);
  if (shown.length === 0) return null;
  const scroll = (direction) => track.current?.scrollBy?.({ left: direction * track.current.clientWidth * SCROLL_SHARE, behavior: 'smooth' });
  return (
    <section className="svc-section svc-platforms" aria-label={t('catalogues.platforms')}>
      <header className="svc-section__header">
        <h3>{t('catalogues.platforms')}</h3>
        <div className="svc-section__scroll">
          <button type="button" aria-label={t('browser.home.scrollLeft')} onClick={() => scroll(-1)}><LineIcon d="M15 5l-7 7 7 7" size={16} /></button>
          <button type="button" aria-label={t('browser.home.scrollRight')} onClick={() => scroll(1)}><LineIcon d="M9 5l7 7-7 7" size={16} /></button>
        </div>
      </header>
      <div className="svc-section__track" ref={track}>
        {shown.map((service) => (
          <button key={service.key} type="button" className="svc-platform" aria-label={service.name} title={service.name}
            style={{ '--service-tint': service.tint }} onClick={() => onClick?.(service.key)}>
            <img src={service.logo} alt="" draggable={false}
              style={{ height: `${service.logoHeight.home}px`, filter: service.filter === 'none' ? undefined : service.filter }} />
          </button>
        ))}
      </div>
    </section>
  );
}

/** Whether the platforms row shows: a TMDB key, the catalogues on and a service enabled. */
export const platformsShown = (settings) => Boolean(String(settings.tmdbApiKey ?? '').trim())
  && settings.streamingCatalogsEnabled !== false && enabledServices(settings.enabledStreamingServices).length > 0;
