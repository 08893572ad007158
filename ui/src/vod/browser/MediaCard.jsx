import { memo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LineIcon } from '../../kit/icons.jsx';
import { ratingText } from './artwork.js';
import { itemTitle, itemYear } from './sorting.js';

export const HEART = 'M12 20s-7-4.4-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.6-7 10-7 10z';
export const PLAY = 'M7 5l12 7-12 7z';
const STAR = 'M12 3l2.6 5.6 6 .7-4.5 4.1 1.2 6-5.3-3-5.3 3 1.2-6L3.4 9.3l6-.7z';

/**
 * One poster card. `geometry` comes from cardGeometry; `poster` is the image
 * address (null: the first letter); `percent` a progress between 0 and 100;
 * `episode` {season, episode}; `badge` the source name when shown. Enter or
 * Space open the card as a click does.
 */
function MediaCard({
  item, index, geometry, width, poster, percent = 0, episode = null, badge = null, favorite = false,
  onOpen, onPlay, onToggleFavorite, onRemove, removeLabel,
}) {
  const { t } = useTranslation('vod');
  const [failed, setFailed] = useState(false);
  const [scroll, setScroll] = useState(0);
  const titleRef = useRef(null);
  const title = itemTitle(item);
  // Providers often end a title with its year already: say it once.
  const itemsYear = itemYear(item);
  const year = itemsYear && !title.includes(`(${itemsYear})`) ? itemsYear : null;
  const rating = ratingText(item);
  const open = () => onOpen?.(item);
  const stop = (handler) => (event) => {
    event.stopPropagation();
    handler();
  };
  // An overflowing title scrolls while the pointer is on the card.
  const measure = () => {
    const node = titleRef.current;
    if (node) setScroll(Math.max(0, node.scrollWidth - node.clientWidth));
  };
  return (
    <div
      className={`media-card media-card--${geometry.size}${scroll > 0 ? ' is-title-scrolling' : ''}`}
      role="button"
      tabIndex={0}
      data-index={index}
      data-id={item.stream_id ?? item.series_id ?? item.id}
      style={{ width: `${width}px`, height: `${geometry.cardHeight}px` }}
      aria-label={title}
      onClick={open}
      onMouseEnter={measure}
      onMouseLeave={() => setScroll(0)}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        open();
      }}
    >
      <div className="media-card__poster" style={{ height: `${geometry.posterHeight}px` }}>
        {poster && !failed ? (
          <img src={poster} alt="" loading="lazy" draggable={false} onError={() => setFailed(true)} />
        ) : (
          <span className="media-card__letter" aria-hidden="true">{title.trim().charAt(0).toUpperCase() || '?'}</span>
        )}
        {episode && (
          <span className="media-card__badge media-card__badge--episode">
            {t('browser.card.episode', { season: episode.season, episode: episode.episode })}
          </span>
        )}
        {badge && <span className="media-card__badge media-card__badge--source">{badge}</span>}
        {onPlay && (
          <button type="button" className="media-card__play" aria-label={t('browser.card.play', { title })} onClick={stop(() => onPlay(item))}>
            <LineIcon d={PLAY} size={geometry.size === 'small' ? 18 : 22} />
          </button>
        )}
        {onToggleFavorite && (
          <button
            type="button"
            className={`media-card__favorite${favorite ? ' is-favorite' : ''}`}
            aria-pressed={favorite}
            aria-label={t(favorite ? 'browser.card.removeFavorite' : 'browser.card.addFavorite')}
            title={t(favorite ? 'browser.card.removeFavorite' : 'browser.card.addFavorite')}
            onClick={stop(() => onToggleFavorite(item))}
          >
            <LineIcon d={HEART} size={16} />
          </button>
        )}
        {onRemove && (
          <button type="button" className="media-card__remove" aria-label={removeLabel} title={removeLabel} onClick={stop(() => onRemove(item))}>
            <LineIcon d="M6 6l12 12M18 6L6 18" size={14} />
          </button>
        )}
        {percent > 0 && percent < 100 && (
          <div className="media-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <div style={{ width: `${percent}%` }} />
          </div>
        )}
      </div>
      <div className="media-card__info" style={{ height: `${geometry.infoHeight}px` }}>
        <div className="media-card__title" ref={titleRef}>
          <span style={scroll > 0 ? { '--title-scroll': `-${scroll}px` } : undefined}>{title}</span>
        </div>
        {(year || rating) && (
          <div className="media-card__meta">
            {year && <span>{year}</span>}
            {rating && (
              <span className="media-card__rating">
                <LineIcon d={STAR} size={10} />
                {rating}
              </span>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

export default memo(MediaCard);
