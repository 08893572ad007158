import { useRef } from 'react';
import { useTranslation } from 'react-i18next';

const SCROLL_PX = 360;

/** A row of cards that scrolls sideways with its two buttons. */
export default function DetailsRail({ title, children }) {
  const { t } = useTranslation('player');
  const row = useRef(null);
  const scroll = (step) => row.current?.scrollBy?.({ left: step, behavior: 'smooth' });
  return (
    <section className="details-rail" aria-label={title}>
      <div className="details-rail-head">
        <h4>{title}</h4>
        <div>
          <button type="button" className="details-rail-btn" title={t('details.scrollLeft')} aria-label={t('details.scrollLeft')} onClick={() => scroll(-SCROLL_PX)}>‹</button>
          <button type="button" className="details-rail-btn" title={t('details.scrollRight')} aria-label={t('details.scrollRight')} onClick={() => scroll(SCROLL_PX)}>›</button>
        </div>
      </div>
      <div className="details-rail-row" ref={row}>{children}</div>
    </section>
  );
}
