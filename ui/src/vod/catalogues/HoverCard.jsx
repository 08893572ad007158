import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { effectiveTmdbKey } from '../metadata/index.js';
import { HoverDetailsContext } from './hoverContext.js';
import { useAddonSources } from './sources.js';
import { initialsOf, loadHoverDetails, seriesCounts } from './hoverDetails.js';
import { HOVER_WIDTH, placeHoverCard } from './hoverPlacement.js';
import './catalogues.css';

export const OPEN_DELAY_MS = 300;
export const CLOSE_DELAY_MS = 200;
export const DISABLED_ATTRIBUTE = 'data-hover-details-disabled';
const EXPECTED_HEIGHT = 420;

const pageZoom = () => {
  if (typeof document === 'undefined' || typeof getComputedStyle !== 'function') return 1;
  const value = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-zoom'));
  return Number.isFinite(value) && value > 0 ? value : 1;
};
const switchedOff = () => typeof document !== 'undefined' && document.documentElement.hasAttribute(DISABLED_ATTRIBUTE);

/** The card's content: title line, badges, genres, plot and cast, or skeleton lines while loading. */
export function HoverCard({ item, details, loading, placement, onEnter, onLeave }) {
  const { t } = useTranslation('vod');
  const meta = details?.meta ?? item;
  const cast = details?.cast ?? [];
  const series = meta.type === 'series';
  const counts = series ? seriesCounts(meta) : null;
  const genres = Array.isArray(meta.genres) ? meta.genres.slice(0, 4) : [];
  const year = meta.releaseInfo ?? meta.year ?? '';
  return (
    <div className={`hover-card hover-card--${placement.slide}`} role="dialog" aria-label={meta.name} onMouseEnter={onEnter} onMouseLeave={onLeave}
      style={{ left: `${placement.left}px`, top: `${placement.top}px`, width: `${HOVER_WIDTH}px`, maxHeight: `${placement.maxHeight}px` }}>
      <h4 className="hover-card__title">{meta.name}</h4>
      <div className="hover-card__facts">
        {year && <span>{year}</span>}
        {series && counts.seasons > 0 && (
          <span>{t('catalogues.hover.seasons', { count: counts.seasons })} - {t('catalogues.hover.episodes', { count: counts.episodes })}</span>
        )}
        {!series && meta.runtime && <span>{meta.runtime}</span>}
        {meta.imdbRating && <span className="hover-card__imdb"><b>{t('catalogues.hover.imdb')}</b> {meta.imdbRating}</span>}
      </div>
      {genres.length > 0 && <div className="hover-card__genres">{genres.map((genre) => <span key={genre} className="hover-card__genre">{genre}</span>)}</div>}
      {loading ? (
        <div className="hover-card__skeleton" aria-hidden="true"><span /><span /><span /></div>
      ) : (
        <>
          <h5>{t('catalogues.hover.plot')}</h5>
          <p className="hover-card__plot">{meta.description || t('catalogues.hover.noPlot')}</p>
          <h5>{t('catalogues.hover.cast')}</h5>
          {cast.length === 0 ? <p className="hover-card__none">{t('catalogues.hover.noCast')}</p> : (
            <ul className="hover-card__cast">
              {cast.map((member) => (
                <li key={member.name}>
                  {member.photo ? <img src={member.photo} alt="" /> : <span className="hover-card__initials" aria-hidden="true">{initialsOf(member.name)}</span>}
                  <span className="hover-card__person">{member.name}{member.character && <small>{member.character}</small>}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

/**
 * Shows a details card while the mouse rests on a card inside it. `addons`
 * are asked for the meta; `disabled` (or the document element's
 * "data-hover-details-disabled") turns the whole feature off.
 */
export function HoverDetailsProvider({ addons, disabled = false, children, loadDetails = loadHoverDetails }) {
  const { fetchMeta } = useAddonSources();
  const tmdbKey = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));
  const [open, setOpen] = useState(null);
  const timers = useRef({ open: null, close: null });
  const request = useRef(0);
  const latest = useRef({});
  latest.current = { addons, disabled, fetchMeta, loadDetails, tmdbKey, open };

  const clear = (name) => {
    clearTimeout(timers.current[name]);
    timers.current[name] = null;
  };
  useEffect(() => () => {
    clearTimeout(timers.current.open);
    clearTimeout(timers.current.close);
  }, []);

  const show = useCallback((item, element, mouseY) => {
    const rect = element.getBoundingClientRect();
    const placement = placeHoverCard({
      card: rect, mouseY, view: { width: window.innerWidth, height: window.innerHeight }, height: EXPECTED_HEIGHT, zoom: pageZoom(),
    });
    const now = latest.current;
    if (now.open && now.open.item.id === item.id) {
      setOpen({ ...now.open, placement });
      return;
    }
    const asked = ++request.current;
    setOpen({ item, placement, details: null, loading: true });
    Promise.resolve()
      .then(() => now.loadDetails(item, { addons: now.addons, fetchMeta: now.fetchMeta, tmdbKey: now.tmdbKey }))
      .catch(() => null)
      .then((details) => {
        if (request.current !== asked) return;
        setOpen((current) => (current && current.item.id === item.id ? { ...current, details, loading: false } : current));
      });
  }, []);

  const context = useMemo(() => ({
    enter(item, element, event) {
      if (latest.current.disabled || switchedOff() || !item || !element) return;
      clear('close');
      clear('open');
      const mouseY = Number.isFinite(event?.clientY) ? event.clientY : null;
      timers.current.open = setTimeout(() => {
        timers.current.open = null;
        show(item, element, mouseY);
      }, OPEN_DELAY_MS);
    },
    leave() {
      clear('open');
      clear('close');
      timers.current.close = setTimeout(() => {
        timers.current.close = null;
        request.current += 1;
        setOpen(null);
      }, CLOSE_DELAY_MS);
    },
    click() {
      clear('open');
      clear('close');
      request.current += 1;
      setOpen(null);
    },
  }), [show]);

  const card = open && !disabled && typeof document !== 'undefined' ? createPortal(
    <HoverCard item={open.item} details={open.details} loading={open.loading} placement={open.placement}
      onEnter={() => clear('close')} onLeave={context.leave} />,
    document.body,
  ) : null;
  return (
    <HoverDetailsContext.Provider value={context}>
      {children}
      {card}
    </HoverDetailsContext.Provider>
  );
}
