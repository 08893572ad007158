import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchCatalog, peekCatalog } from '../../addons/index.js';
import { LineIcon } from '../../kit/icons.jsx';
import { useNuvioPage } from './pageContext.js';

const ROW_LIMIT = 20;
const SCROLL_SHARE = 0.75;
const SKELETONS = 6;
const CHEVRON_LEFT = 'M15 6l-6 6 6 6';
const CHEVRON_RIGHT = 'M9 6l6 6-6 6';

export const hasPicture = (item) => Boolean(item?.poster || item?.background);

/** A picture that shows its fallback until it loads and when it fails. */
export function Picture({ src, alt = '', fallback = null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (!src || failed) return fallback;
  return <img src={src} alt={alt} loading="lazy" onError={() => setFailed(true)} />;
}

export const Letters = ({ name }) => (
  <span className="nuvio-letters" aria-hidden="true">{String(name ?? '').trim().slice(0, 2).toUpperCase() || '?'}</span>
);

/** A title's card: poster (or background in landscape rows), name and a line under it. */
export function MetaCard({ item, landscape = false, note, onOpen }) {
  const { openItem } = useNuvioPage();
  const picture = landscape ? item.background || item.poster : item.poster || item.background;
  return (
    <button type="button" className={`nuvio-card${landscape ? ' is-landscape' : ''}`} onClick={() => (onOpen ?? openItem)(item)}
      title={item.name}>
      <span className="nuvio-card__picture"><Picture src={picture} fallback={<Letters name={item.name} />} /></span>
      <span className="nuvio-card__name">{item.name}</span>
      {note && <span className="nuvio-card__note">{note}</span>}
    </button>
  );
}

/** A titled row that scrolls sideways; skeletons while loading; nothing when empty. */
export function Row({ title, loading = false, empty = false, onSeeAll, children, className = '' }) {
  const { t } = useTranslation('nuvio');
  const trackRef = useRef(null);
  if (!loading && empty) return null;
  const scroll = (direction) => trackRef.current?.scrollBy?.({ left: direction * trackRef.current.clientWidth * SCROLL_SHARE, behavior: 'smooth' });
  return (
    <section className={`nuvio-row ${className}`} aria-label={title}>
      <header className="nuvio-row__header">
        <h3>{title}</h3>
        <div className="nuvio-row__actions">
          {onSeeAll && <button type="button" className="nuvio-link" onClick={onSeeAll}>{t('home.seeAll')}</button>}
          <button type="button" className="nuvio-icon-button" aria-label={t('home.scrollLeft')} onClick={() => scroll(-1)}>
            <LineIcon d={CHEVRON_LEFT} size={16} />
          </button>
          <button type="button" className="nuvio-icon-button" aria-label={t('home.scrollRight')} onClick={() => scroll(1)}>
            <LineIcon d={CHEVRON_RIGHT} size={16} />
          </button>
        </div>
      </header>
      <div className="nuvio-scroll-rail" ref={trackRef}>
        {loading && empty ? Array.from({ length: SKELETONS }, (_, index) => <span key={index} className="nuvio-card is-skeleton" />) : children}
      </div>
    </section>
  );
}

/** A catalog's first 20 titles, from the cache at once when it holds them. */
export function useCatalogItems(addon, catalog, { limit = ROW_LIMIT } = {}) {
  const base = addon?.baseUrl;
  const cached = base ? peekCatalog(base, catalog.type, catalog.id, { limit }) : null;
  const [state, setState] = useState(() => ({ items: cached?.metas ?? null, failed: false }));
  useEffect(() => {
    if (!base) return undefined;
    let live = true;
    Promise.resolve()
      .then(() => fetchCatalog(base, catalog.type, catalog.id, { limit }))
      .then((answer) => live && setState({ items: (answer?.metas ?? []).slice(0, limit), failed: false }))
      .catch(() => live && setState({ items: [], failed: true }));
    return () => {
      live = false;
    };
  }, [base, catalog.type, catalog.id, limit]);
  return { items: state.items ?? [], loading: state.items === null };
}

/** A home row of one addon catalog; "See all" opens it in the discover view. */
export function CatalogRow({ row, landscape }) {
  const { items, loading } = useCatalogItems(row.addon, row.catalog);
  const { openSearchCatalog } = useNuvioPage();
  return (
    <Row title={row.title} loading={loading} empty={items.length === 0} onSeeAll={() => openSearchCatalog?.(row.key)}>
      {items.map((item) => <MetaCard key={`${item.type}:${item.id}`} item={item} landscape={landscape} />)}
    </Row>
  );
}

const SHAPES = { wide: 'is-landscape', landscape: 'is-landscape', square: 'is-square' };

/** A home row of a collection: one tile per folder, opening the folder page. */
export function CollectionRow({ row, onOpenFolder }) {
  const folders = Array.isArray(row.collection?.folders) ? row.collection.folders : [];
  return (
    <Row title={row.title} empty={folders.length === 0}>
      {folders.map((folder) => {
        const image = folder.focusGifEnabled && folder.focusGifUrl ? folder.focusGifUrl : folder.coverImageUrl;
        const fallback = folder.coverEmoji ? <span className="nuvio-emoji" aria-hidden="true">{folder.coverEmoji}</span> : <Letters name={folder.title} />;
        return (
          <button key={folder.id ?? folder.title} type="button" className={`nuvio-card nuvio-folder-card ${SHAPES[folder.tileShape] ?? ''}`}
            aria-label={folder.title} onClick={() => onOpenFolder(folder, row.collection)}>
            <span className="nuvio-card__picture"><Picture src={image} fallback={fallback} /></span>
            {!folder.hideTitle && <span className="nuvio-card__name">{folder.title}</span>}
          </button>
        );
      })}
    </Row>
  );
}
