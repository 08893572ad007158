import { memo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useHoverCardHandlers } from '../../vod/index.js';
import { IMAGE_MARGIN_PX, useNearView } from './visibility.js';

const EPISODE_RELEASE = /^S\d/;

/** An image that loads when near the visible area and fades in once loaded; a failed one leaves the fall-back. */
export function FadeImage({ src, alt = '', className = '', fallback = null, margin = IMAGE_MARGIN_PX, onFail }) {
  const [state, setState] = useState({ src: null, status: 'loading' });
  const holder = useRef(null);
  const near = useNearView(holder, margin);
  const status = state.src === src ? state.status : 'loading';
  if (!src || status === 'failed') return fallback;
  if (!near) return <span ref={holder} className={`strem-fade-holder ${className}`} aria-hidden="true" />;
  return (
    <img
      src={src}
      alt={alt}
      loading="lazy"
      draggable={false}
      className={`strem-fade${status === 'loaded' ? ' is-loaded' : ''} ${className}`}
      onLoad={() => setState({ src, status: 'loaded' })}
      onError={() => {
        setState({ src, status: 'failed' });
        onFail?.();
      }}
    />
  );
}

/** The first letter of a name, for a title without a picture. */
export const Letter = ({ name }) => (
  <span className="strem-card__letter" aria-hidden="true">{String(name ?? '').trim().charAt(0).toUpperCase() || '?'}</span>
);

/**
 * A catalog title: its poster (its background in landscape rows), the
 * episode release as a badge, and its progress while it lies between 2 and
 * 98 percent. `children` draws over the picture.
 */
function MetaCard({ meta, landscape = false, onOpen, percent, badge, footer, children }) {
  const { t } = useTranslation('stremio');
  const name = String(meta?.name ?? '');
  const image = landscape ? meta?.background || meta?.poster : meta?.poster;
  const release = String(meta?.releaseInfo ?? '');
  const shownBadge = badge ?? (EPISODE_RELEASE.test(release) ? release : null);
  const progress = percent ?? Math.round(Number(meta?.progress) || 0);
  const hover = useHoverCardHandlers(meta);
  const open = () => {
    hover.onClick();
    onOpen?.(meta);
  };
  return (
    <div
      className={`strem-card${landscape ? ' strem-card--landscape' : ''}`}
      role="button"
      tabIndex={0}
      aria-label={name}
      data-id={meta?.id}
      onClick={open}
      onMouseEnter={hover.onMouseEnter}
      onMouseLeave={hover.onMouseLeave}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        open();
      }}
    >
      <div className="strem-card__picture">
        <FadeImage src={image} fallback={<Letter name={name} />} />
        {shownBadge && <span className="strem-card__badge">{shownBadge}</span>}
        {progress > 2 && progress < 98 && (
          <div className="strem-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
            <div style={{ width: `${progress}%` }} />
          </div>
        )}
        {children}
      </div>
      <div className="strem-card__name" title={name}>{name}</div>
      {footer ?? (progress > 2 && progress < 98 && (
        <div className="strem-card__note">{t('page.card.watched', { percent: progress })}</div>
      ))}
    </div>
  );
}

export default memo(MetaCard);
