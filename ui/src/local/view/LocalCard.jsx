import { memo, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { localImageUrl } from '../../platform/localImages.js';
import { cardSubtitle, groupEntry, groupNeedsReview, groupUnavailable } from './model.js';

// A poster that fails is tried again after these waits; the third failure marks the card.
export const POSTER_RETRY_MS = [1600, 3200];

function usePoster(src, onFailed) {
  const [attempt, setAttempt] = useState(0);
  const [failed, setFailed] = useState(false);
  const timer = useRef(null);
  useEffect(() => {
    setAttempt(0);
    setFailed(false);
    return () => clearTimeout(timer.current);
  }, [src]);
  const onError = () => {
    if (attempt >= POSTER_RETRY_MS.length) {
      setFailed(true);
      onFailed?.();
      return;
    }
    timer.current = setTimeout(() => setAttempt((n) => n + 1), POSTER_RETRY_MS[attempt]);
  };
  return { failed, attempt, onError };
}

/**
 * One movie or show of the grid. `watch` is {percent, watched} of a movie;
 * the actions arrive as callbacks of the group.
 */
function LocalCard({
  group, width, height, watch, favorite, selecting, selected, onOpen, onPlay, onToggleSelect, onRefresh, onFixMatch,
  onToggleWatched, onToggleFavorite, onAddToPlaylist, onRemove, onPosterFailed,
}) {
  const { t } = useTranslation('vod');
  const head = groupEntry(group);
  const show = group.kind === 'show';
  const src = localImageUrl(head.poster || head.localArt?.poster || '');
  const poster = usePoster(src, () => onPosterFailed(head.id));
  const [armed, setArmed] = useState(false);
  const unavailable = groupUnavailable(group);
  const review = groupNeedsReview(group);
  const count = show ? group.episodes.length : 0;
  const click = () => (selecting ? onToggleSelect(group) : onOpen(group));
  return (
    <div
      className={`local-card${unavailable ? ' is-unavailable' : ''}${selected ? ' is-selected' : ''}`}
      style={{ width: `${width}px`, height: `${height}px` }}
      data-testid="local-card"
      onMouseLeave={() => setArmed(false)}
    >
      <button type="button" className="local-card__poster" style={{ height: `${Math.round(width * 1.5)}px` }} onClick={click}
        aria-label={head.title}>
        {src && !poster.failed
          ? <img key={poster.attempt} src={src} alt="" loading="lazy" onError={poster.onError} />
          : <span className="local-card__placeholder" aria-hidden="true">{(head.title || '?').slice(0, 1)}</span>}
        <span className="local-card__badge">{head.resolution || t('local.card.local')}</span>
        {unavailable && <span className="local-card__unavailable" title={t('local.card.unavailableTitle')}>{t('local.card.unavailable')}</span>}
        {review && <span className="local-card__review">{t('local.card.review')}</span>}
        {!show && watch?.watched && <span className="local-card__watched" aria-label={t('local.card.watched')}>✓</span>}
        {head.rating ? <span className="local-card__rating">{Number(head.rating).toFixed(1)}</span> : null}
        {show && <span className="local-card__count">{t(count === 1 ? 'local.card.episode' : 'local.card.episodes', { count })}</span>}
        {!show && watch?.percent > 0 && (
          <span className="local-card__progress" aria-hidden="true"><span style={{ width: `${watch.percent}%` }} /></span>
        )}
        {selecting && <input type="checkbox" className="local-card__check" checked={selected} readOnly tabIndex={-1} aria-hidden="true" />}
      </button>
      {!selecting && (
        <button type="button" className="local-card__play" aria-label={t('local.card.play')} onClick={() => onPlay(group)}>▶</button>
      )}
      {!selecting && (
        <div className="local-card__actions">
          <button type="button" onClick={() => onRefresh(group)} title={t('local.card.refresh')} aria-label={t('local.card.refresh')}>⟳</button>
          <button type="button" onClick={() => onFixMatch(group)} title={t('local.card.fixMatch')} aria-label={t('local.card.fixMatch')}>✎</button>
          {!show && (
            <button type="button" onClick={() => onToggleWatched(group, !watch?.watched)}
              title={t(watch?.watched ? 'local.card.markUnwatched' : 'local.card.markWatched')}
              aria-label={t(watch?.watched ? 'local.card.markUnwatched' : 'local.card.markWatched')}>◉</button>
          )}
          <button type="button" onClick={() => onToggleFavorite(group)}
            title={t(favorite ? 'local.card.removeFavorite' : 'local.card.addFavorite')}
            aria-label={t(favorite ? 'local.card.removeFavorite' : 'local.card.addFavorite')}>{favorite ? '★' : '☆'}</button>
          <button type="button" onClick={() => onAddToPlaylist(group)} title={t('local.card.addToPlaylist')} aria-label={t('local.card.addToPlaylist')}>＋</button>
          <button type="button" className={armed ? 'is-armed' : ''}
            onClick={() => (armed ? onRemove(group) : setArmed(true))}
            title={t(armed ? 'local.card.removeConfirm' : 'local.card.remove')}
            aria-label={t(armed ? 'local.card.removeConfirm' : 'local.card.remove')}>✕</button>
        </div>
      )}
      <div className="local-card__text">
        <span className="local-card__title" title={head.title}>{head.title || head.filename}</span>
        <span className="local-card__subtitle">{cardSubtitle(head, t('local.card.local'))}</span>
      </div>
    </div>
  );
}

export default memo(LocalCard);
