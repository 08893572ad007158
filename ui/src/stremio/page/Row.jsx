import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';
import { useUIStore } from '../../uiState/uiStore.js';

export const RESTORE_DELAY_MS = 50;
const SCROLL_SHARE = 0.75;
const SKELETONS = 6;

/**
 * A titled row of cards that scrolls sideways. Its offset is kept under
 * `scrollKey` and restored shortly after it is drawn again. Skeletons show
 * while `loading` without items; without either it draws nothing.
 */
export default function Row({ title, items, loading = false, scrollKey, onSeeAll, landscape = false, children: card, actions }) {
  const { t } = useTranslation('stremio');
  const trackRef = useRef(null);
  const hasItems = items.length > 0;
  useEffect(() => {
    if (!scrollKey || !hasItems) return undefined;
    const saved = useUIStore.getState().stremioCatalogScrollPositions[scrollKey];
    const timer = saved ? setTimeout(() => {
      if (trackRef.current) trackRef.current.scrollLeft = saved;
    }, RESTORE_DELAY_MS) : null;
    return () => clearTimeout(timer);
  }, [scrollKey, hasItems]);
  if (!loading && !hasItems) return null;
  const scroll = (direction) => {
    const track = trackRef.current;
    if (track) track.scrollBy?.({ left: direction * track.clientWidth * SCROLL_SHARE, behavior: 'smooth' });
  };
  const remember = () => {
    if (scrollKey && trackRef.current) useUIStore.getState().setStremioCatalogScrollPosition(scrollKey, trackRef.current.scrollLeft);
  };
  return (
    <section className={`strem-row${landscape ? ' strem-row--landscape' : ''}`} aria-label={title}>
      <header className="strem-row__header">
        <h3>{title}</h3>
        <div className="strem-row__actions">
          {actions}
          {onSeeAll && <button type="button" className="strem-link" onClick={onSeeAll}>{t('page.home.seeAll')}</button>}
          <button type="button" className="strem-icon-button" aria-label={t('page.home.scrollLeft')} onClick={() => scroll(-1)}>
            <LineIcon d="M15 5l-7 7 7 7" size={16} />
          </button>
          <button type="button" className="strem-icon-button" aria-label={t('page.home.scrollRight')} onClick={() => scroll(1)}>
            <LineIcon d="M9 5l7 7-7 7" size={16} />
          </button>
        </div>
      </header>
      <div className="strem-row__track" ref={trackRef} onScroll={remember}>
        {hasItems
          ? items.map((item, index) => card(item, index))
          : Array.from({ length: SKELETONS }, (_, index) => <div key={index} className="strem-card strem-card--skeleton" aria-hidden="true" />)}
      </div>
    </section>
  );
}
