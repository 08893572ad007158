import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSeriesEpisodes } from '../../vod/index.js';

const isWeb = (url) => typeof url === 'string' && /^https?:\/\//i.test(url);
const text = (value) => (value == null ? '' : String(value));

function infoOf(episode) {
  if (episode?.info && typeof episode.info === 'object') return episode.info;
  try {
    return JSON.parse(episode?.info ?? '{}') ?? {};
  } catch {
    return {};
  }
}

/** The descriptor that plays a provider episode of the series that plays now. */
export function episodeDescriptor(vodInfo, episode) {
  const season = Number(episode.season_num) || 0;
  const number = Number(episode.episode_num) || 0;
  return {
    url: episode.direct_url || episode.id,
    title: vodInfo.title || 'Series',
    type: 'series',
    episodeInfo: `S${season} E${number}${episode.title ? ` · ${episode.title}` : ''}`,
    source_id: vodInfo.source_id,
    mediaId: `${vodInfo.seriesId}_ep_${episode.id}`,
    seriesId: vodInfo.seriesId,
    seasonNum: season,
    episodeNum: number,
    episodeId: episode.id,
    posterUrl: vodInfo.posterUrl,
    backdropUrl: vodInfo.backdropUrl,
    logoUrl: vodInfo.logoUrl,
    tmdbId: vodInfo.tmdbId,
    imdbId: vodInfo.imdbId,
  };
}

/** A library series' episodes by season; a card plays its episode. */
export default function SeriesEpisodesPanel({ vodInfo, onPlayVodInfo, onClose, useEpisodes = useSeriesEpisodes }) {
  const { t } = useTranslation('player');
  const { seasons, seasonNumbers, loading, error, refetch } = useEpisodes(vodInfo.seriesId);
  const playingSeason = Number(vodInfo.seasonNum);
  const [chosen, setChosen] = useState(null);
  const season = chosen ?? (seasonNumbers.includes(playingSeason) ? playingSeason : (seasonNumbers[0] ?? 1));
  const episodes = seasons[season] ?? [];

  if (loading && episodes.length === 0) return <p className="details-muted">{t('details.loadingEpisodes')}</p>;
  if (error && episodes.length === 0) {
    return (
      <div>
        <p className="details-muted">{text(error.detail ?? error.code)}</p>
        <button type="button" className="btn-secondary" onClick={refetch}>{t('details.tryAgain')}</button>
      </div>
    );
  }
  return (
    <div className="details-episodes">
      {seasonNumbers.length > 1 && (
        <div className="details-seasons">
          {seasonNumbers.map((number) => (
            <button key={number} type="button" className={`details-pill${number === season ? ' active' : ''}`} onClick={() => setChosen(number)}>
              {t('details.seasonNumber', { number })}
            </button>
          ))}
        </div>
      )}
      {episodes.length === 0 && <p className="details-muted">{t('details.noSeasonEpisodes', { season })}</p>}
      <div className="details-episode-grid">
        {episodes.map((episode) => {
          const info = infoOf(episode);
          const image = [info.movie_image, info.cover_big, vodInfo.backdropUrl, vodInfo.posterUrl].find(isWeb);
          const rating = Number(info.rating);
          const active = String(vodInfo.episodeId ?? '') === String(episode.id)
            || (Number(vodInfo.seasonNum) === season && Number(vodInfo.episodeNum) === Number(episode.episode_num));
          return (
            <button key={episode.id} type="button" className={`details-episode${active ? ' active' : ''}`}
              onClick={() => { onClose(); onPlayVodInfo?.(episodeDescriptor(vodInfo, episode)); }}>
              {image && <img src={image} alt="" loading="lazy" />}
              <strong>{text(episode.title) || t('details.episodeNumber', { number: episode.episode_num })}</strong>
              <span className="details-muted">
                {text(info.air_date ?? info.releasedate)}
                {rating > 0 ? ` ★ ${rating.toFixed(1)}` : ''}
              </span>
              <span className="details-episode-text">{text(episode.plot ?? info.plot)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
