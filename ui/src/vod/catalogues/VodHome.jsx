// The Movies and Series pages' pieces of the catalogues: the hero, the home
// rows and the service view, as the page's slots take them.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { LineIcon } from '../../kit/icons.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import VodRow from '../browser/VodRow.jsx';
import { cardGeometry } from '../browser/geometry.js';
import ServiceCatalogView from './ServiceCatalogView.jsx';
import ServiceTilesRow, { platformsShown } from './ServiceTilesRow.jsx';
import { useFeaturedRow, useHeroItems, useNewReleasesRow, usePopularRow } from './useAddonCatalogRow.js';
import './catalogues.css';

export const HERO_ROTATE_MS = 8000;
export const HERO_FADE_MS = 300;
const ROW_POSTER_WIDTH = 150;

const pickPlatforms = (s) => ({
  tmdbApiKey: s.tmdbApiKey, streamingCatalogsEnabled: s.streamingCatalogsEnabled, enabledStreamingServices: s.enabledStreamingServices,
});

/** The home rows after "Recently Watched": the platforms, then Popular, New Releases and Featured. */
export function VodHomeRows({ type, card, onOpenService }) {
  const { t } = useTranslation('vod');
  const settings = useSettingsStore(useShallow(pickPlatforms));
  const popular = usePopularRow(type);
  const fresh = useNewReleasesRow(type);
  const featured = useFeaturedRow(type);
  const geometry = cardGeometry(ROW_POSTER_WIDTH);
  const skeletonSize = { width: `${ROW_POSTER_WIDTH}px`, height: `${geometry.cardHeight}px` };
  const row = (title, { items, loading }) => (
    <VodRow title={title} items={items} loading={loading} skeletonSize={skeletonSize}
      card={(item, index) => card(item, index, geometry, ROW_POSTER_WIDTH)} />
  );
  return (
    <>
      {platformsShown(settings) && <ServiceTilesRow services={settings.enabledStreamingServices} onClick={onOpenService} />}
      {row(t('catalogues.rows.popular'), popular)}
      {row(t('catalogues.rows.newReleases'), fresh)}
      {row(t('catalogues.rows.featured'), featured)}
    </>
  );
}

/** The rotating hero: up to five best-rated titles of the metadata addon. */
export function VodHero({ type, onOpen }) {
  const { t } = useTranslation('vod');
  const { items, loading } = useHeroItems(type);
  const [index, setIndex] = useState(0);
  const [fading, setFading] = useState(false);
  const hovered = useRef(false);
  const fade = useRef(null);
  const count = items.length;
  const shown = count > 0 ? items[index % count] : null;
  useEffect(() => () => clearTimeout(fade.current), []);

  const goTo = (next) => {
    setFading(true);
    clearTimeout(fade.current);
    fade.current = setTimeout(() => {
      setIndex(((next % count) + count) % count);
      setFading(false);
    }, HERO_FADE_MS);
  };
  const latest = useRef(goTo);
  latest.current = goTo;
  useEffect(() => {
    if (count < 2) return undefined;
    const timer = setInterval(() => { if (!hovered.current) latest.current(index + 1); }, HERO_ROTATE_MS);
    return () => clearInterval(timer);
  }, [count, index]);

  if (!shown) {
    return (
      <section className="vod-hero vod-hero--empty">
        {loading ? <p>{t('catalogues.hero.loading')}</p> : (
          <>
            <p className="vod-hero__empty-title">{t('catalogues.hero.empty')}</p>
            <p>{t('catalogues.hero.emptyHint')}</p>
          </>
        )}
      </section>
    );
  }
  const rating = Number(shown.rating);
  const genres = String(shown.genre ?? '').split(',').map((genre) => genre.trim()).filter(Boolean).slice(0, 4);
  return (
    <section className="vod-hero" aria-roledescription="carousel" onMouseEnter={() => { hovered.current = true; }}
      onMouseLeave={() => { hovered.current = false; }}>
      <img className={`vod-hero__backdrop${fading ? ' is-fading' : ''}`} src={shown.stream_icon} alt="" />
      <div className={`vod-hero__content${fading ? ' is-fading' : ''}`}>
        <HeroTitle item={shown} />
        <div className="vod-hero__facts">
          {rating > 0 && <span className="vod-hero__rating">{rating.toFixed(1)}</span>}
          {(shown._cinemetaReleaseInfo || shown.year) && <span>{shown._cinemetaReleaseInfo || shown.year}</span>}
          <span className="vod-hero__type">{t(type === 'series' ? 'catalogues.hero.series' : 'catalogues.hero.movie')}</span>
          {shown._cinemetaRuntime && <span>{shown._cinemetaRuntime}</span>}
        </div>
        {genres.length > 0 && <div className="vod-hero__genres">{genres.map((genre) => <span key={genre}>{genre}</span>)}</div>}
        {shown.plot && <p className="vod-hero__plot">{shown.plot}</p>}
        {/* A title of the addon is not in the library: Play looks it up there. */}
        <button type="button" className="vod-hero__play" onClick={() => onOpen?.(shown)}>
          <LineIcon d="M7 4l13 8-13 8z" size={16} />
          <span>{t('catalogues.hero.play')}</span>
        </button>
      </div>
      {count > 1 && (
        <>
          <button type="button" className="vod-hero__arrow vod-hero__arrow--prev" aria-label={t('catalogues.hero.previous')} onClick={() => goTo(index - 1)}>
            <LineIcon d="M15 5l-7 7 7 7" size={20} />
          </button>
          <button type="button" className="vod-hero__arrow vod-hero__arrow--next" aria-label={t('catalogues.hero.next')} onClick={() => goTo(index + 1)}>
            <LineIcon d="M9 5l7 7-7 7" size={20} />
          </button>
          <div className="vod-hero__dots">
            {items.map((item, dot) => (
              <button key={item.stream_id ?? item.series_id} type="button" aria-label={t('catalogues.hero.goTo', { index: dot + 1 })}
                className={dot === index % count ? 'is-active' : ''} onClick={() => goTo(dot)} />
            ))}
          </div>
        </>
      )}
    </section>
  );
}

function HeroTitle({ item }) {
  const [failed, setFailed] = useState(null);
  const logo = item._cinemetaLogo;
  if (logo && failed !== logo) return <img className="vod-hero__logo" src={logo} alt={item.name} onError={() => setFailed(logo)} />;
  return <h2 className="vod-hero__title">{item.name}</h2>;
}

/** The service view inside the Movies or Series page: a catalogue title looks itself up in the library. */
export function VodServiceCatalog({ type, service, onOpen, onClose }) {
  useEscapeKey(() => onClose?.());
  return (
    <div className="svc-overlay">
      <ServiceCatalogView service={service} type={type} onBack={onClose}
        onItemClick={(item) => onOpen?.({ ...item, source_id: 'tmdb', title: item.name })} />
    </div>
  );
}
