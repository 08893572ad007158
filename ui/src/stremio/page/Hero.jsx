import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';
import { HERO_ITEMS, heroSources, interleaveSlides } from './catalogs.js';
import { FadeImage } from './MetaCard.jsx';
import { fetchCatalog, useStremioLibraryStore } from './services.js';
import { LOGO_MARGIN_PX } from './visibility.js';

export const SLIDE_MS = 10_000;
const MAX_GENRES = 4;

/** The slides of the enabled addons' hero catalogs; loaded again when the addon set changes. */
function useHeroSlides(addons) {
  const sources = useMemo(() => heroSources(addons), [addons]);
  const key = sources.map((source) => `${source.addon.baseUrl}|${source.type}|${source.id}`).join(',');
  const [slides, setSlides] = useState([]);
  useEffect(() => {
    let live = true;
    Promise.all(sources.map((source) => Promise.resolve()
      .then(() => fetchCatalog(source.addon.baseUrl, source.type, source.id, { limit: HERO_ITEMS }))
      .then((result) => (Array.isArray(result?.metas) ? result.metas.slice(0, HERO_ITEMS) : []))
      .catch(() => [])))
      .then((lists) => live && setSlides(interleaveSlides(lists)));
    return () => {
      live = false;
    };
    // `key` names the sources.
  }, [key]);
  return slides;
}

function typeLabel(t, type) {
  if (type === 'movie') return t('page.hero.movie');
  if (type === 'series') return t('page.hero.series');
  return String(type ?? '');
}

/** The rotating banner over the home view. */
export default function Hero({ addons, onOpen }) {
  const { t } = useTranslation('stremio');
  const slides = useHeroSlides(addons);
  const [index, setIndex] = useState(0);
  const [paused, setPaused] = useState(false);
  const [failedLogo, setFailedLogo] = useState(null);
  const inLibrary = useStremioLibraryStore((s) => s.library);
  const count = slides.length;
  useEffect(() => {
    if (paused || count <= 1) return undefined;
    const timer = setInterval(() => setIndex((current) => (current + 1) % count), SLIDE_MS);
    return () => clearInterval(timer);
  }, [paused, count]);
  if (count === 0) return null;
  const shown = Math.min(index, count - 1);
  const slide = slides[shown];
  const saved = (Array.isArray(inLibrary) ? inLibrary : []).some((entry) => String(entry.id) === String(slide.id));
  const toggleLibrary = () => {
    const store = useStremioLibraryStore.getState();
    if (saved) store.removeFromLibrary(slide.id);
    else store.addToLibrary(slide);
  };
  const step = (by) => setIndex((shown + by + count) % count);
  const genres = (Array.isArray(slide.genres) ? slide.genres : []).slice(0, MAX_GENRES);
  const title = <h2 className="strem-hero__title">{slide.name}</h2>;
  return (
    <section
      className="strem-hero"
      aria-roledescription="carousel"
      onMouseEnter={() => setPaused(true)}
      onMouseLeave={() => setPaused(false)}
    >
      <FadeImage key={slide.id} src={slide.background || slide.poster} className="strem-hero__backdrop" />
      <div className="strem-hero__shade" aria-hidden="true" />
      <div className="strem-hero__content">
        {slide.logo && failedLogo !== slide.logo
          ? <FadeImage key={`logo-${slide.id}`} src={slide.logo} alt={slide.name} className="strem-hero__logo" margin={LOGO_MARGIN_PX}
            fallback={title} onFail={() => setFailedLogo(slide.logo)} />
          : title}
        <div className="strem-hero__facts">
          {slide.imdbRating && <span className="strem-hero__rating">{t('page.hero.rating', { rating: slide.imdbRating })}</span>}
          {slide.releaseInfo && <span>{slide.releaseInfo}</span>}
          <span>{typeLabel(t, slide.type)}</span>
          {slide.runtime && <span>{slide.runtime}</span>}
          {genres.map((genre) => <span key={genre} className="strem-tag">{genre}</span>)}
        </div>
        {slide.description && <p className="strem-hero__description">{slide.description}</p>}
        <div className="strem-hero__buttons">
          <button type="button" className="strem-button strem-button--primary" onClick={() => onOpen(slide)}>{t('page.hero.watchNow')}</button>
          <button type="button" className="strem-button" aria-pressed={saved} onClick={toggleLibrary}>
            {saved ? t('page.hero.inWatchlist') : t('page.hero.addToWatchlist')}
          </button>
        </div>
      </div>
      {count > 1 && (
        <>
          <button type="button" className="strem-hero__arrow is-left" aria-label={t('page.hero.previous')} onClick={() => step(-1)}>
            <LineIcon d="M15 5l-7 7 7 7" size={20} />
          </button>
          <button type="button" className="strem-hero__arrow is-right" aria-label={t('page.hero.next')} onClick={() => step(1)}>
            <LineIcon d="M9 5l7 7-7 7" size={20} />
          </button>
          <div className="strem-hero__dots">
            {slides.map((item, at) => (
              <button key={`${item.type}:${item.id}`} type="button" className={at === shown ? 'is-active' : ''}
                aria-label={t('page.hero.slide', { number: at + 1 })} aria-current={at === shown} onClick={() => setIndex(at)} />
            ))}
          </div>
        </>
      )}
    </section>
  );
}
