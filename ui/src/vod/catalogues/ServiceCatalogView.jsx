import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { LineIcon } from '../../kit/icons.jsx';
import { findStreamingService } from '../streamingServices.js';
import { TmdbStatusError, allSections, categoriesFor } from './serviceCatalog.js';
import { useServiceCatalog } from './useServiceCatalog.js';
import { useHoverCardHandlers } from './hoverContext.js';
import './catalogues.css';

export const LOAD_MORE_MARGIN_PX = 600;
export const SCROLL_RESTORE_DELAY_MS = 50;
const SCROLL_SHARE = 0.75;

const verticalKey = (service, category) => `service-vertical:${service}:${category}`;
const rowKey = (title) => `service-row:${title}`;
const remember = (key, value) => useUIStore.getState().setStremioCatalogScrollPosition(key, value);
const recalled = (key) => useUIStore.getState().stremioCatalogScrollPositions?.[key];

/** A catalogue title: its poster and name; a rank number before it in a top-ten row. */
function CatalogTile({ item, rank, onOpen }) {
  const hover = useHoverCardHandlers(item);
  return (
    <button type="button" className={`svc-tile${rank ? ' svc-tile--ranked' : ''}`} title={item.name} aria-label={item.name}
      onClick={() => { hover.onClick(); onOpen(item); }} onMouseEnter={hover.onMouseEnter} onMouseLeave={hover.onMouseLeave}>
      {rank && <span className="svc-tile__rank" aria-hidden="true">{rank}</span>}
      <img className="svc-tile__poster" src={item.poster} alt="" loading="lazy" draggable={false} />
      <span className="svc-tile__name">{item.name}</span>
    </button>
  );
}

function SectionRow({ title, items, ranked, onOpen, ready }) {
  const { t } = useTranslation('vod');
  const track = useRef(null);
  useEffect(() => {
    const box = track.current;
    if (!box || !ready) return undefined;
    const saved = recalled(rowKey(title));
    const timer = saved ? setTimeout(() => { box.scrollLeft = saved; }, SCROLL_RESTORE_DELAY_MS) : null;
    const onScroll = () => remember(rowKey(title), box.scrollLeft);
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      clearTimeout(timer);
      box.removeEventListener('scroll', onScroll);
    };
  }, [title, ready]);
  const scroll = (direction) => track.current?.scrollBy?.({ left: direction * track.current.clientWidth * SCROLL_SHARE, behavior: 'smooth' });
  return (
    <section className="svc-section" aria-label={title}>
      <header className="svc-section__header">
        <h3>{title}</h3>
        <div className="svc-section__scroll">
          <button type="button" aria-label={t('browser.home.scrollLeft')} onClick={() => scroll(-1)}><LineIcon d="M15 5l-7 7 7 7" size={16} /></button>
          <button type="button" aria-label={t('browser.home.scrollRight')} onClick={() => scroll(1)}><LineIcon d="M9 5l7 7-7 7" size={16} /></button>
        </div>
      </header>
      <div className="svc-section__track" ref={track}>
        {items.map((item, index) => <CatalogTile key={item.id} item={item} rank={ranked ? index + 1 : null} onOpen={onOpen} />)}
      </div>
    </section>
  );
}

function errorText(t, error) {
  if (error instanceof TmdbStatusError || Number.isInteger(error?.status)) return t('catalogues.tmdbStatus', { status: error.status });
  return t('catalogues.failed');
}

/**
 * A streaming service's catalogue from TMDB: the category pills the page type
 * allows, ranked rows on "All", else a grid that loads more near its bottom.
 * `type` is "movie", "series" or none (the addon pages); `onItemClick` gets
 * catalogue items.
 */
export default function ServiceCatalogView({ service: serviceKey, onBack, onItemClick, type, discover, tmdbKey: givenKey }) {
  const { t } = useTranslation('vod');
  const storedKey = useSettingsStore((s) => s.tmdbApiKey);
  const tmdbKey = String(givenKey ?? storedKey ?? '').trim();
  const service = findStreamingService(serviceKey);
  const categories = useMemo(() => categoriesFor(type), [type]);
  const [categoryId, setCategoryId] = useState(categories[0]?.id);
  const category = categories.find((entry) => entry.id === categoryId) ?? categories[0];
  const catalog = useServiceCatalog(serviceKey, category, tmdbKey, discover ? { discover } : undefined);
  const scrollRef = useRef(null);
  const name = service?.name ?? serviceKey;
  const showing = catalog.movies.length + catalog.series.length > 0;

  // The vertical offset of each service and category is kept and comes back once the titles show.
  const scrollKey = verticalKey(serviceKey, category?.id);
  useLayoutEffect(() => {
    const box = scrollRef.current;
    if (!box || !showing) return undefined;
    const saved = recalled(scrollKey);
    const timer = saved ? setTimeout(() => { box.scrollTop = saved; }, SCROLL_RESTORE_DELAY_MS) : null;
    return () => clearTimeout(timer);
  }, [scrollKey, showing]);
  const onScroll = (event) => {
    const box = event.currentTarget;
    remember(scrollKey, box.scrollTop);
    if (box.scrollHeight - box.scrollTop - box.clientHeight <= LOAD_MORE_MARGIN_PX) catalog.loadMore();
  };

  let body;
  if (catalog.error) body = <p className="svc-view__message svc-view__message--error" role="alert">{errorText(t, catalog.error)}</p>;
  else if (!tmdbKey) body = <p className="svc-view__message">{t('catalogues.needsKey')}</p>;
  else if (!showing && catalog.loading) body = <p className="svc-view__message" role="status">{t('catalogues.loading')}</p>;
  else if (!showing) body = <p className="svc-view__message">{t('catalogues.empty')}</p>;
  else if (category.id === 'all') {
    body = allSections(catalog.movies, catalog.series).map((section) => (
      <SectionRow key={section.key} title={t(`catalogues.sections.${section.key}`, { service: name })} items={section.items}
        ranked={section.ranked} onOpen={onItemClick} ready={showing} />
    ));
  } else {
    body = (
      <>
        <div className="svc-grid">
          {appendGrid(catalog.movies, catalog.series).map((item) => <CatalogTile key={item.id} item={item} onOpen={onItemClick} />)}
        </div>
        {catalog.loading && <p className="svc-view__message" role="status">{t('catalogues.loadingMore')}</p>}
      </>
    );
  }

  return (
    <div className="svc-view" style={{ '--service-tint': service?.tint }} ref={scrollRef} onScroll={onScroll}>
      <header className="svc-view__header">
        <button type="button" className="svc-view__back" title={t('catalogues.backTitle')} onClick={onBack}>
          <LineIcon d="M15 5l-7 7 7 7" size={16} />
          <span>{t('catalogues.back')}</span>
        </button>
        {service && (
          <img className="svc-view__logo" src={service.logo} alt={name}
            style={{ height: `${service.logoHeight.view}px`, filter: service.filter === 'none' ? undefined : service.filter }} />
        )}
        <p className="svc-view__tagline">{t('catalogues.tagline', { service: name })}</p>
        <div className="svc-pills" role="tablist">
          {categories.map((entry) => (
            <button key={entry.id} type="button" role="tab" aria-selected={entry.id === category.id}
              className={`svc-pill${entry.id === category.id ? ' is-active' : ''}`} onClick={() => setCategoryId(entry.id)}>
              {t(`catalogues.categories.${entry.id}`)}
            </button>
          ))}
        </div>
      </header>
      <div className="svc-view__body">{body}</div>
    </div>
  );
}

// One grid: the movies, then the series whose ids are not among them.
function appendGrid(movies, series) {
  const seen = new Set(movies.map((entry) => entry.id));
  return [...movies, ...series.filter((entry) => !seen.has(entry.id))];
}
