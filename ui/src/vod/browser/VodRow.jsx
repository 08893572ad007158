import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';

export const ROW_MAX_ITEMS = 20;
const SKELETONS = 8;
const SCROLL_SHARE = 0.75;

/**
 * A titled row of cards: at most `max` of `items`, skeletons while loading,
 * nothing when empty. `card(item, index)` draws one.
 */
export default function VodRow({ title, items, loading = false, max = ROW_MAX_ITEMS, card, skeletonSize }) {
  const { t } = useTranslation('vod');
  const trackRef = useRef(null);
  if (!loading && items.length === 0) return null;
  const scroll = (direction) => {
    const track = trackRef.current;
    if (track) track.scrollBy({ left: direction * track.clientWidth * SCROLL_SHARE, behavior: 'smooth' });
  };
  return (
    <section className="vod-row" aria-label={title}>
      <header className="vod-row__header">
        <h3>{title}</h3>
        <div className="vod-row__scroll">
          <button type="button" aria-label={t('browser.home.scrollLeft')} onClick={() => scroll(-1)}>
            <LineIcon d="M15 5l-7 7 7 7" size={16} />
          </button>
          <button type="button" aria-label={t('browser.home.scrollRight')} onClick={() => scroll(1)}>
            <LineIcon d="M9 5l7 7-7 7" size={16} />
          </button>
        </div>
      </header>
      <div className="vod-row__track" ref={trackRef}>
        {loading && items.length === 0
          ? Array.from({ length: SKELETONS }, (_, index) => (
            <div key={index} className="vod-row__skeleton" style={skeletonSize} aria-hidden="true" />
          ))
          : items.slice(0, max).map((item, index) => card(item, index))}
      </div>
    </section>
  );
}
