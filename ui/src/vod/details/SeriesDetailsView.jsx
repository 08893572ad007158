import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { libraryAccess } from '../../library/access/index.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { LineIcon } from '../../kit/icons.jsx';
import { useSeriesExtras, useVodBackdrop, useVodCredits, useVodSynopsis } from '../metadata/index.js';
import { useVodFavoritesStore } from '../stores/index.js';
import { posterOf, ratingText } from '../browser/artwork.js';
import { playEpisode } from '../browser/playback.js';
import { copyStreamUrl } from './actions.js';
import { downloadItem, episodeDownloadTitle, startJob } from './download.js';
import { queueSeasonDownload } from './seasonDownload.js';
import SeasonDownloadDialog from './SeasonDownloadDialog.jsx';
import { episodeSeconds } from '../browser/watching.js';
import { seasonToShow, seriesDownloadBase, showsProgressBar } from './episodes.js';
import { useEpisodeProgress, useSeriesEpisodes, useVodTrailer } from './hooks.js';
import { mediaInfoFromProvider } from './mediaInfo.js';
import { MediaPills, PLAYER_MODES, TrailerButton, playTrailer, useAlert } from './parts.jsx';
import { Initial, Poster, splitGenres, yearText } from './MovieDetailsView.jsx';
import AddToPlaylistDialog from './AddToPlaylistDialog.jsx';
import './details.css';

const PLUS = 'M12 5v14M5 12h14';
const COPY = 'M9 9h10v10H9zM5 15V5h10';
const DOWNLOAD = 'M12 4v11M7 10l5 5 5-5M5 20h14';

const SCROLL_STEP = 200;
const PAGE_STEP = 500;
const KEY_STEPS = { ArrowDown: SCROLL_STEP, ArrowUp: -SCROLL_STEP, PageDown: PAGE_STEP, PageUp: -PAGE_STEP };
const episodeMediaInfo = (episode) => mediaInfoFromProvider(episode.info, episode.container_extension, 0, episode.direct_url, episode.title);

function EpisodeCard({ episode, extra, progress, blur, onPlay, onToggleWatched, onAdd, onCopy, onDownload }) {
  const { t, i18n } = useTranslation('vod');
  const number = Number(episode.episode_num) || 0;
  const completed = Boolean(progress?.completed);
  const airDate = extra?.airDate ? new Date(extra.airDate) : null;
  const rating = Number(extra?.rating);
  return (
    <article className="vod-episode">
      <button type="button" className="vod-episode__still" onClick={onPlay} aria-label={`${t('details.play')} ${episode.title || t('details.episodes.episode', { num: number })}`}>
        {extra?.image ? <img src={extra.image} alt="" className={blur && !completed ? 'is-blurred' : ''} /> : <span className="vod-episode__number">E{number}</span>}
        {showsProgressBar(progress) && <span className="vod-episode__progress" style={{ width: `${Math.min(100, progress.percent)}%` }} />}
      </button>
      <div className="vod-episode__body">
        <div className="vod-episode__title">
          <strong>{number}. {episode.title || t('details.episodes.episode', { num: number })}</strong>
          <button type="button" className={`vod-episode__watched${completed ? ' is-done' : ''}`} onClick={onToggleWatched}
            aria-pressed={completed} aria-label={completed ? t('details.episodes.markUnwatched') : t('details.episodes.markWatched')}
            title={completed ? t('details.episodes.markUnwatched') : t('details.episodes.markWatched')}>✓</button>
        </div>
        <div className="vod-details__facts is-small">
          {airDate && !Number.isNaN(airDate.getTime()) && (
            <span>{airDate.toLocaleDateString(i18n.language, { day: 'numeric', month: 'short', year: 'numeric' })}</span>
          )}
          {rating > 0 && <span className="vod-details__rating">★ {rating.toFixed(1)}</span>}
        </div>
        <MediaPills info={episodeMediaInfo(episode)} compact />
        {extra?.summary && <p className="vod-episode__summary">{extra.summary}</p>}
        <div className="vod-episode__actions">
          <button type="button" className="btn-secondary" onClick={onAdd} title={t('details.episodes.addEpisode')} aria-label={t('details.episodes.addEpisode')}><LineIcon d={PLUS} size={14} /></button>
          {episode.direct_url && <button type="button" className="btn-secondary" onClick={onDownload} title={t('details.episodes.downloadEpisode')} aria-label={t('details.episodes.downloadEpisode')}><LineIcon d={DOWNLOAD} size={14} /></button>}
          {episode.direct_url && <button type="button" className="btn-secondary" onClick={onCopy} title={t('details.episodes.copyEpisode')} aria-label={t('details.episodes.copyEpisode')}><LineIcon d={COPY} size={14} /></button>}
        </div>
      </div>
    </article>
  );
}

/** A series' details with its seasons and episodes. `onPlayEpisode(request, mode)` plays one. */
export default function SeriesDetailsView({
  series, onClose, onPlayEpisode, tmdbKey, initialSeason = 1, onCastClick, playerMode = 'embedded', onPlayerMode, access = libraryAccess,
}) {
  const { t } = useTranslation('vod');
  const posterKey = useSettingsStore((s) => s.posterDbApiKey ?? '');
  const blur = useSettingsStore((s) => Boolean(s.blurUnwatchedEpisodes));
  const downloadsPath = useSettingsStore((s) => s.downloadsPath ?? '');
  const separateFolders = useSettingsStore((s) => s.separateDownloadFolders);
  const backdrop = useVodBackdrop(series, tmdbKey) || series.cover || null;
  const synopsis = useVodSynopsis(series, tmdbKey);
  const credits = useVodCredits(series, tmdbKey);
  const extras = useSeriesExtras(series, tmdbKey);
  const trailers = useVodTrailer(series, 'series', tmdbKey);
  const { seasons, seasonNumbers, loading, error, refetch, episodes } = useSeriesEpisodes(series.series_id, { access });
  const progress = useEpisodeProgress(series.series_id, access);
  const isFavorite = useVodFavoritesStore((s) => s.isFavorite(series.series_id, 'series'));
  const [asked, setAsked] = useState(Number(initialSeason) || 1);
  const [playlistFor, setPlaylistFor] = useState(null);
  const [modeMenu, setModeMenu] = useState(false);
  const [seasonJob, setSeasonJob] = useState(null);
  const [alertDialog, alert] = useAlert();
  const scroller = useRef(null);
  useEscapeKey(onClose, { active: !playlistFor && !seasonJob });
  useEffect(() => {
    const onKey = (event) => {
      const step = KEY_STEPS[event.key];
      if (!step || playlistFor || /^(INPUT|TEXTAREA|SELECT)$/.test(event.target?.tagName ?? '')) return;
      event.preventDefault();
      scroller.current?.scrollBy?.({ top: step, behavior: 'smooth' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [playlistFor]);

  const season = seasonToShow(asked, seasonNumbers, seasons);
  const shown = seasons[season] ?? [];
  const title = series.title || series.name || '';
  const poster = posterOf(series, 'series', posterKey);
  const logo = extras?.logo || null;
  const rating = ratingText({ ...series, rating: series.rating ?? synopsis.rating });
  const firstEpisode = shown[0] ?? seasons[1]?.[0] ?? episodes[0] ?? null;
  const cast = splitGenres(credits.cast);
  const extraOf = (episode) => extras?.episodes?.[`${episode.season_num}_${episode.episode_num}`] ?? null;

  const play = (episode, mode = playerMode) => {
    const stored = progress[String(episode.id)];
    const row = stored ? { progress_seconds: stored.progressSeconds, total_duration: stored.totalDuration, completed: stored.completed } : null;
    const extra = extraOf(episode);
    playEpisode(series, episode, row, {
      access, play: (request) => onPlayEpisode(request, mode), episodeLabel: (num) => `Episode ${num}`,
      extras: { plot: extra?.summary || episode.plot || synopsis.plot, backdropUrl: backdrop, logoUrl: logo },
    });
  };
  const toggleWatched = (episode) => access.setVodEpisodeWatchedState(
    series.series_id, String(episode.id), series.source_id, Number(episode.season_num), Number(episode.episode_num),
    episode.title || '', title, series.cover || series.stream_icon || null, !progress[String(episode.id)]?.completed,
  );
  const copy = async (episode) => {
    if (!(await copyStreamUrl(series.source_id, episode.direct_url))) alert(t('details.failedCopy'));
  };
  const downloadEpisode = async (episode) => {
    const started = await downloadItem({
      title: episodeDownloadTitle(title, episode), sourceId: series.source_id, storedUrl: episode.direct_url,
      durationSecs: episodeSeconds(episode), poster: series.cover || series.stream_icon, category: 'Series',
    });
    if (!started) alert(t('details.failedDownload'));
  };
  const downloadSeasons = async (organise) => {
    const job = seasonJob;
    setSeasonJob(null);
    const all = job.mode === 'all_seasons';
    const answer = await queueSeasonDownload({
      series, episodes: job.episodes, organise,
      pickTitle: all ? t('details.seasonDownload.pickAll') : t('details.seasonDownload.pickSeason', { season: job.season }),
    }, { startDownload: startJob, settings: useSettingsStore.getState() }).catch((error) => ({ ok: false, error }));
    if (!answer.ok) alert(t('details.failedSeasonDownload'));
  };
  const toggleFavorite = () => {
    const store = useVodFavoritesStore.getState();
    if (isFavorite) store.removeFavorite(series.series_id, 'series');
    else store.addFavorite({ id: series.series_id, type: 'series', title, poster: series.cover || series.stream_icon, year: yearText(series) });
  };
  const errorText = error && (error.code === 'failed' ? error.detail || t('details.episodes.failed') : t(`details.episodes.${error.code}`));

  return (
    <div className="vod-details" role="dialog" aria-modal="true" aria-label={title}>
      {backdrop && <div className="vod-details__backdrop" style={{ backgroundImage: `url("${backdrop}")` }} aria-hidden="true" />}
      <div className="vod-details__shade" aria-hidden="true" />
      <div className="vod-details__scroll" ref={scroller}>
        <button type="button" className="vod-details__back" onClick={onClose}>← {t('details.back')}</button>
        <div className="vod-details__head">
          <Poster src={poster} title={title} />
          <div className="vod-details__info">
            {logo ? <img className="vod-details__logo" src={logo} alt={title} /> : <h1 className="vod-details__title">{title}</h1>}
            <div className="vod-details__facts">
              {yearText(series) && <span>{yearText(series)}</span>}
              {rating && <span className="vod-details__rating">★ {rating}</span>}
              {seasonNumbers.length > 0 && <span>{t('details.seasonsCount', { count: seasonNumbers.length })}</span>}
            </div>
            {splitGenres(synopsis.genre).length > 0 && <div className="vod-details__genres">{splitGenres(synopsis.genre).map((g) => <span key={g}>{g}</span>)}</div>}
            {firstEpisode && <MediaPills info={episodeMediaInfo(firstEpisode)} />}
            {synopsis.plot && <p className="vod-details__plot">{synopsis.plot}</p>}
            {cast.length > 0 && (
              <p className="vod-details__names">
                {cast.map((name, index) => (
                  <span key={name}>
                    {index > 0 && ', '}
                    <button type="button" className="vod-details__link" onClick={() => onCastClick?.({ name })}>{name}</button>
                  </span>
                ))}
              </p>
            )}
            <div className="vod-details__actions">
              <div className="vod-details__split">
                <button type="button" className="btn-secondary" aria-haspopup="menu" aria-expanded={modeMenu} onClick={() => setModeMenu((on) => !on)}>
                  {t('details.playerLabel', { mode: t(`details.playerModes.${playerMode}`) })} ▾
                </button>
                {modeMenu && (
                  <div className="vod-details__menu" role="menu">
                    <div className="vod-details__menu-title">{t('details.setDefaultPlayer')}</div>
                    {PLAYER_MODES.map((entry) => (
                      <button key={entry} type="button" role="menuitemradio" aria-checked={entry === playerMode} className={entry === playerMode ? 'is-active' : ''}
                        onClick={() => {
                          setModeMenu(false);
                          onPlayerMode?.(entry);
                        }}>
                        <strong>{t(`details.players.${entry}`)}</strong>
                        <span>{t(`details.players.${entry}Hint`)}</span>
                      </button>
                    ))}
                  </div>
                )}
              </div>
              <button type="button" className="btn-secondary" onClick={toggleFavorite} aria-pressed={isFavorite}>
                {isFavorite ? `★ ${t('details.removeFavorite')}` : `☆ ${t('details.addFavorite')}`}
              </button>
              <button type="button" className="btn-secondary" onClick={() => setPlaylistFor({ episode: null })}>{t('details.addToPlaylist')}</button>
              <TrailerButton trailers={trailers} hasKey={Boolean(tmdbKey)} onMissing={() => alert(t('details.trailer.noSeries'))}
                onPlay={(url, mode) => playTrailer(url, { title, backdropUrl: backdrop, logoUrl: logo, mode, t })} />
            </div>
          </div>
        </div>
        <section className="vod-details__section">
          <div className="vod-details__seasons" role="tablist">
            {seasonNumbers.map((n) => (
              <button key={n} type="button" role="tab" aria-selected={n === season} className={n === season ? 'is-active' : ''} onClick={() => setAsked(n)}>
                {t('details.episodes.season', { num: n })}
              </button>
            ))}
          </div>
          {!loading && shown.some((episode) => episode.direct_url) && (
            <div className="vod-details__season-downloads">
              <button type="button" className="btn-secondary" onClick={() => setSeasonJob({ mode: 'single_season', season, episodes: shown })}>
                {t('details.episodes.downloadSeason', { num: season })}
              </button>
              {seasonNumbers.length > 1 && (
                <button type="button" className="btn-secondary" onClick={() => setSeasonJob({ mode: 'all_seasons', season: null, episodes })}>
                  {t('details.episodes.downloadAll')}
                </button>
              )}
            </div>
          )}
          {loading && <p className="dialog-hint">{t('details.episodes.loading')}</p>}
          {!loading && errorText && shown.length === 0 && (
            <div className="vod-details__error" role="alert">
              <p>{errorText}</p>
              <button type="button" className="btn-secondary" onClick={refetch}>{t('details.episodes.retry')}</button>
            </div>
          )}
          {!loading && !errorText && shown.length === 0 && <p className="dialog-hint">{t('details.episodes.emptySeason', { num: season })}</p>}
          <div className="vod-details__episodes">
            {shown.map((episode) => (
              <EpisodeCard key={episode.id} episode={episode} extra={extraOf(episode)} progress={progress[String(episode.id)]} blur={blur}
                onPlay={() => play(episode)} onToggleWatched={() => toggleWatched(episode)}
                onAdd={() => setPlaylistFor({ episode })} onCopy={() => copy(episode)} onDownload={() => downloadEpisode(episode)} />
            ))}
          </div>
        </section>
      </div>
      {playlistFor && (
        <AddToPlaylistDialog item={series} type="series" seasons={seasons} episode={playlistFor.episode} poster={poster}
          backdropUrl={backdrop} onClose={() => setPlaylistFor(null)} />
      )}
      {seasonJob && (
        <SeasonDownloadDialog mode={seasonJob.mode} seriesTitle={title} season={seasonJob.season}
          count={seasonJob.episodes.filter((episode) => episode.direct_url).length} basePath={seriesDownloadBase(downloadsPath, separateFolders)}
          onConfirm={downloadSeasons} onCancel={() => setSeasonJob(null)} />
      )}
      {alertDialog}
    </div>
  );
}
