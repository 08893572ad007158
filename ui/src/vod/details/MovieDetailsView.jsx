import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { useFlash } from '../../kit/useFlash.js';
import { useMovieExtras, useVodBackdrop, useVodSynopsis, useVodCredits } from '../metadata/index.js';
import { useVodFavoritesStore, useVodMetadataOverridesStore } from '../stores/index.js';
import { overrideKey } from '../stores/overridesStore.js';
import { posterOf, ratingText } from '../browser/artwork.js';
import { copyStreamUrl, imdbTitleUrl, openOutside } from './actions.js';
import { downloadItem } from './download.js';
import { useMediaInfo, useVodTrailer } from './hooks.js';
import { MediaPills, PlaySplitButton, TrailerButton, playTrailer, useAlert } from './parts.jsx';
import AddToPlaylistDialog from './AddToPlaylistDialog.jsx';
import MetadataEditorDialog from './MetadataEditorDialog.jsx';
import './details.css';

const COPIED_MS = 2000;

export const yearText = (row) => String(row.year ?? '').replace(/"/g, '').trim() || String(row.release_date ?? '').slice(0, 4);
export const splitGenres = (text) => String(text ?? '').split(',').map((part) => part.trim()).filter(Boolean);
export function Initial({ title, className }) {
  return <div className={`${className} vod-details__initial`} aria-hidden="true">{String(title || '?').trim().charAt(0).toUpperCase()}</div>;
}

/** The poster, or the title's initial when there is none or it cannot be loaded. */
export function Poster({ src, title }) {
  const [failed, setFailed] = useState(null);
  if (!src || failed === src) return <Initial title={title} className="vod-details__poster" />;
  return <img className="vod-details__poster" src={src} alt="" onError={() => setFailed(src)} />;
}

/** A movie's details over the page. `onPlay(row, plot, backdrop, logo, mode)` plays it. */
export default function MovieDetailsView({ movie, onClose, onPlay, tmdbKey, onCastClick, playerMode = 'embedded', onPlayerMode }) {
  const { t } = useTranslation('vod');
  const posterKey = useSettingsStore((s) => s.posterDbApiKey ?? '');
  const override = useVodMetadataOverridesStore((s) => s.overrides?.[overrideKey(movie.stream_id, 'movie')] ?? null);
  const backdrop = useVodBackdrop(movie, tmdbKey) || movie.stream_icon || null;
  const synopsis = useVodSynopsis(movie, tmdbKey);
  const extras = useMovieExtras(movie, tmdbKey, override?.updated_at ?? null, override?.tmdb_id ?? null);
  const credits = useVodCredits(movie, tmdbKey);
  const { mediaInfo, loading: infoLoading } = useMediaInfo(movie);
  const trailers = useVodTrailer(movie, 'movie', tmdbKey);
  const isFavorite = useVodFavoritesStore((s) => s.isFavorite(movie.stream_id, 'movie'));
  const [copied, flashCopied] = useFlash();
  const [dialog, setDialog] = useState(null);
  const [alertDialog, alert] = useAlert();
  useEscapeKey(onClose, { active: !dialog });

  const title = movie.title || movie.name || '';
  const poster = posterOf(movie, 'movie', posterKey);
  const year = yearText(movie);
  const rating = ratingText({ ...movie, rating: movie.rating ?? synopsis.rating });
  const minutes = Number(movie.duration) || 0;
  const plot = synopsis.plot;
  const genres = splitGenres(synopsis.genre);
  const imdbId = extras?.imdbId || movie.imdb_id;
  const cast = extras?.cast?.length ? extras.cast : splitGenres(credits.cast).map((name) => ({ name }));
  const logo = extras?.logo || null;

  const toggleFavorite = () => {
    const store = useVodFavoritesStore.getState();
    if (isFavorite) store.removeFavorite(movie.stream_id, 'movie');
    else store.addFavorite({ id: movie.stream_id, type: 'movie', title, poster: movie.stream_icon, year });
  };
  const download = async () => {
    const started = await downloadItem({
      title, sourceId: movie.source_id, storedUrl: movie.direct_url, durationSecs: minutes * 60,
      poster: movie.stream_icon || poster, category: 'Movies',
    });
    if (!started) alert(t('details.failedDownload'));
  };
  const copy = async () => {
    if (await copyStreamUrl(movie.source_id, movie.direct_url)) flashCopied(t('details.copied'), COPIED_MS);
    else alert(t('details.failedCopy'));
  };

  return (
    <div className="vod-details" role="dialog" aria-modal="true" aria-label={title}>
      {backdrop && <div className="vod-details__backdrop" style={{ backgroundImage: `url("${backdrop}")` }} aria-hidden="true" />}
      <div className="vod-details__shade" aria-hidden="true" />
      <div className="vod-details__scroll">
        <button type="button" className="vod-details__back" onClick={onClose}>← {t('details.back')}</button>
        <div className="vod-details__head">
          <Poster src={poster} title={title} />
          <div className="vod-details__info">
            {logo ? <img className="vod-details__logo" src={logo} alt={title} /> : <h1 className="vod-details__title">{title}</h1>}
            <div className="vod-details__facts">
              {year && <span>{year}</span>}
              {rating && <span className="vod-details__rating">★ {rating}</span>}
              {minutes > 0 && <span>{t('details.duration', { hours: Math.floor(minutes / 60), minutes: minutes % 60 })}</span>}
              {imdbId && <button type="button" className="vod-details__link" onClick={() => openOutside(imdbTitleUrl(imdbId))}>{t('details.imdb')}</button>}
              {extras?.country && <span>{extras.country}</span>}
              {extras?.language && <span>{extras.language}</span>}
            </div>
            {genres.length > 0 && <div className="vod-details__genres">{genres.map((genre) => <span key={genre}>{genre}</span>)}</div>}
            <MediaPills info={mediaInfo} loading={infoLoading} />
            {plot && <p className="vod-details__plot">{plot}</p>}
            <div className="vod-details__actions">
              <PlaySplitButton mode={playerMode} onMode={onPlayerMode} onPlay={(mode) => onPlay(movie, plot, backdrop, logo, mode)} />
              <TrailerButton trailers={trailers} hasKey={Boolean(tmdbKey)} onMissing={() => alert(t('details.trailer.noMovie'))}
                onPlay={(url, mode) => playTrailer(url, { title, backdropUrl: backdrop, logoUrl: logo, mode, t })} />
              <button type="button" className="btn-secondary" onClick={toggleFavorite} aria-pressed={isFavorite}>
                {isFavorite ? `★ ${t('details.removeFavorite')}` : `☆ ${t('details.addFavorite')}`}
              </button>
              <button type="button" className="btn-secondary" onClick={() => setDialog('playlist')}>{t('details.addToPlaylist')}</button>
              {movie.direct_url && <button type="button" className="btn-secondary" onClick={download}>{t('details.download')}</button>}
              {movie.direct_url && <button type="button" className="btn-secondary" onClick={copy}>{copied ?? t('details.copyUrl')}</button>}
              <button type="button" className="btn-secondary" onClick={() => setDialog('editor')}>{t('details.editMetadata')}</button>
            </div>
          </div>
        </div>
        {cast.length > 0 && (
          <section className="vod-details__section">
            <h2>{t('details.cast')}</h2>
            <div className="vod-details__cast">
              {cast.slice(0, 12).map((member) => (
                <button key={`${member.id ?? ''}${member.name}`} type="button" className="vod-details__member" onClick={() => onCastClick?.(member)}>
                  {member.photo ? <img src={member.photo} alt="" /> : <Initial title={member.name} className="vod-details__member-photo" />}
                  <strong>{member.name}</strong>
                  {member.character && <span>{member.character}</span>}
                </button>
              ))}
            </div>
          </section>
        )}
      </div>
      {dialog === 'playlist' && <AddToPlaylistDialog item={movie} type="movie" poster={poster} backdropUrl={backdrop} onClose={() => setDialog(null)} />}
      {dialog === 'editor' && <MetadataEditorDialog row={movie} type="movie" onClose={() => setDialog(null)} />}
      {alertDialog}
    </div>
  );
}
