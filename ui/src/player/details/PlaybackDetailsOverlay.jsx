import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import DetailsRail from './DetailsRail.jsx';
import SeriesEpisodesPanel from './SeriesEpisodesPanel.jsx';
import { LOOKUP_HOOKS, isJellyfinItem, isWebUrl as isWeb, useTitleLookup } from './titleLookup.js';
import './details.css';

export const SYNOPSIS_LIMIT = 220;
const MAX_GENRES = 5;
const MAX_CAST = 24;
const MAX_RELATED = 16;

const text = (value) => (value == null ? '' : String(value));
const listOf = (value) => (Array.isArray(value) ? value : []);

const filled = (value) => (Array.isArray(value) && value.length > 0 ? value : null);

// Everything shown here comes from outside services and is drawn as plain text nodes.
function describe(vodInfo, stremioMeta, found, jellyfin) {
  const info = vodInfo ?? {};
  const meta = stremioMeta ?? {};
  return {
    title: text(meta.name || info.title),
    poster: [meta.poster, info.posterUrl, info.cover].find(isWeb) ?? null,
    banner: [meta.background, info.backdropUrl, found.artwork, found.cover, info.cover, found.icon, info.posterUrl].find(isWeb) ?? null,
    year: text(meta.year ?? meta.releaseInfo ?? info.year),
    rating: text(meta.imdbRating ?? info.rating),
    genres: listOf(meta.genres ?? info.genres).map(text).slice(0, MAX_GENRES),
    synopsis: text(meta.description ?? info.plot ?? info.overview),
    cast: listOf(filled(meta.castDetails ?? info.cast) ?? found.cast).slice(0, MAX_CAST),
    related: jellyfin ? [] : listOf(filled(info.recommendations) ?? found.recommendations).slice(0, MAX_RELATED),
  };
}

/** The synopsis, folded behind "Read more" when it is longer than the limit. */
export function Synopsis({ value }) {
  const { t } = useTranslation('player');
  const [expanded, setExpanded] = useState(false);
  if (!value) return null;
  const long = value.length > SYNOPSIS_LIMIT;
  return (
    <div className="details-synopsis">
      <p>{long && !expanded ? `${value.slice(0, SYNOPSIS_LIMIT).trimEnd()}…` : value}</p>
      {long && (
        <button type="button" className="details-link" onClick={() => setExpanded((on) => !on)}>
          {expanded ? t('details.showLess') : t('details.readMore')}
        </button>
      )}
    </div>
  );
}

/** An addon series' episodes by season. */
export function AddonEpisodesPanel({ meta, currentEpisode, onPlayEpisode, onClose }) {
  const { t } = useTranslation('player');
  const bySeason = useMemo(() => {
    const groups = new Map();
    for (const video of listOf(meta?.videos)) {
      const season = Number(video?.season ?? 1) || 1;
      if (!groups.has(season)) groups.set(season, []);
      groups.get(season).push(video);
    }
    for (const list of groups.values()) list.sort((a, b) => Number(a.episode ?? 0) - Number(b.episode ?? 0));
    return new Map([...groups.entries()].sort(([a], [b]) => a - b));
  }, [meta]);
  const seasons = [...bySeason.keys()];
  const [season, setSeason] = useState(() => (bySeason.has(Number(currentEpisode?.season)) ? Number(currentEpisode.season) : seasons[0]));
  if (seasons.length === 0) return <p className="details-muted">{t('details.noEpisodes')}</p>;
  return (
    <div className="details-episodes">
      {seasons.length > 1 && (
        <div className="details-seasons">
          {seasons.map((number) => (
            <button key={number} type="button" className={`details-pill${number === season ? ' active' : ''}`} onClick={() => setSeason(number)}>
              {t('details.seasonNumber', { number })}
            </button>
          ))}
        </div>
      )}
      <div className="details-episode-grid">
        {(bySeason.get(season) ?? []).map((video) => {
          const image = [video.thumbnail, meta?.background, meta?.poster].find(isWeb);
          const active = currentEpisode && Number(currentEpisode.season) === season && Number(currentEpisode.episode) === Number(video.episode);
          return (
            <button key={video.id ?? `${season}-${video.episode}`} type="button" className={`details-episode${active ? ' active' : ''}`}
              onClick={() => { onPlayEpisode?.(video); onClose(); }}>
              {image && <img src={image} alt="" loading="lazy" />}
              <strong>{text(video.title || video.name) || t('details.episodeNumber', { number: video.episode })}</strong>
              {video.released && <span className="details-muted">{text(video.released).slice(0, 10)}</span>}
              <span className="details-episode-text">{text(video.overview ?? video.description)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

/** "About this title": the playing item's artwork, facts, cast, related titles and episodes. */
export default function PlaybackDetailsOverlay({
  open, onClose, playbackSourceView, stremioMeta, vodInfo, currentEpisode, onOpenAppDetails, onPlayEpisode, onPlayVodInfo,
  onSelectRecommendation, useEpisodes, lookupHooks = LOOKUP_HOOKS,
}) {
  const { t } = useTranslation('player');
  const [tab, setTab] = useState('title');
  const jellyfin = isJellyfinItem(vodInfo, playbackSourceView);
  const found = useTitleLookup({ open, vodInfo, stremioMeta, jellyfin }, lookupHooks);
  useEffect(() => { if (open) setTab('title'); }, [open]);
  useEscapeKey(() => (tab === 'episodes' ? setTab('title') : onClose()), { active: open, first: true });
  if (!open) return null;

  const facts = describe(vodInfo, stremioMeta, found, jellyfin);
  const isSeries = vodInfo?.type === 'series';
  return (
    <div className="details-backdrop" role="presentation" onMouseDown={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="details-overlay" role="dialog" aria-modal="true" aria-label={t('details.aboutThisTitle')}>
        {facts.banner && <img className="details-banner" src={facts.banner} alt="" />}
        <div className="details-head">
          {tab === 'episodes'
            ? <button type="button" className="details-link" onClick={() => setTab('title')}>{t('details.backToOverview')}</button>
            : <span className="details-head-title">{t('details.aboutThisTitle')}</span>}
          <button type="button" className="dialog-close" title={t('details.close')} aria-label={t('details.close')} onClick={onClose}>✕</button>
        </div>
        {tab === 'title' && (
          <div className="details-body">
            <div className="details-main">
              {facts.poster && <img className="details-poster" src={facts.poster} alt="" />}
              <div className="details-facts">
                <h2>{facts.title || t('details.unknownTitle')}</h2>
                <div className="details-meta">
                  {facts.year && <span>{facts.year}</span>}
                  {facts.rating && <span>{`★ ${facts.rating}`}</span>}
                  {facts.genres.map((genre) => <span key={genre} className="details-pill">{genre}</span>)}
                </div>
                <Synopsis value={facts.synopsis} />
                <div className="details-actions">
                  {isSeries
                    ? <button type="button" className="btn-primary" onClick={() => setTab('episodes')}>{t('details.episodes')}</button>
                    : <button type="button" className="btn-primary" onClick={onClose}>{t('details.play')}</button>}
                  {onOpenAppDetails && (
                    <button type="button" className="btn-secondary" onClick={onOpenAppDetails}>
                      {isSeries ? t('details.allEpisodes') : t('details.fullDetails')}
                    </button>
                  )}
                </div>
              </div>
            </div>
            {facts.cast.length > 0 && (
              <DetailsRail title={t('details.cast')}>
                {facts.cast.map((person, index) => {
                  const name = typeof person === 'string' ? person : text(person?.name);
                  const photo = typeof person === 'object' ? [person?.photo, person?.profileUrl].find(isWeb) : null;
                  return (
                    <div key={`${name}-${index}`} className="details-person">
                      {photo ? <img src={photo} alt="" loading="lazy" /> : <span className="details-person-blank" aria-hidden="true">👤</span>}
                      <strong>{name}</strong>
                      {typeof person === 'object' && person?.character && <span className="details-muted">{text(person.character)}</span>}
                    </div>
                  );
                })}
              </DetailsRail>
            )}
            {facts.related.length > 0 && (
              <DetailsRail title={t('details.moreLikeThis')}>
                {facts.related.map((item, index) => (
                  <button key={item.id ?? index} type="button" className="details-related" disabled={!onSelectRecommendation}
                    onClick={() => onSelectRecommendation?.(item)}>
                    {isWeb(item.poster) && <img src={item.poster} alt="" loading="lazy" />}
                    {Number(item.rating) > 0 && <span>{`★ ${Number(item.rating).toFixed(1)}`}</span>}
                    <strong>{text(item.title ?? item.name)}</strong>
                    {item.year && <span className="details-muted">{text(item.year)}</span>}
                  </button>
                ))}
              </DetailsRail>
            )}
          </div>
        )}
        {tab === 'episodes' && (
          <div className="details-body">
            {!stremioMeta && vodInfo?.seriesId ? (
              <SeriesEpisodesPanel vodInfo={vodInfo} onPlayVodInfo={onPlayVodInfo} onClose={onClose} {...(useEpisodes ? { useEpisodes } : {})} />
            ) : (
              <AddonEpisodesPanel
                meta={stremioMeta ?? { videos: vodInfo?.episodes }}
                currentEpisode={currentEpisode ?? { season: vodInfo?.seasonNum, episode: vodInfo?.episodeNum }}
                onPlayEpisode={onPlayEpisode}
                onClose={onClose}
              />
            )}
          </div>
        )}
      </div>
    </div>
  );
}
