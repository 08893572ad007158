import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { LineIcon } from '../../kit/icons.jsx';
import { IMAGE_SIZES, POSTER_SIZES, effectiveTmdbKey, findTmdbPersonId, tmdbImageUrl, videoWatchUrl } from '../../vod/index.js';
import { defaultSeason, seasonEpisodes, seasonsOf, videoById } from './episodes.js';
import { FadeImage, Letter } from './MetaCard.jsx';
import { useStremioPage } from './pageContext.js';
import { StreamList, useAddonDetailMetadata, useStremioLibraryStore, useStremioWatchHistoryStore } from './services.js';
import { LOGO_MARGIN_PX } from './visibility.js';

const MAX_CAST_TAGS = 10;
const MAX_CAST = 12;
const MAX_RECOMMENDATIONS = 20;
const PROGRESS_SHOWN_ABOVE = 0.02;
const CHECK = 'M5 12l5 5 9-10';

/** A trailer given by the meta (an address or a video key), else the TMDB one. */
export function trailerAddress(meta, tmdbTrailer) {
  const given = Array.isArray(meta?.trailers) && !meta?.trailer ? meta.trailers[0]?.source : meta?.trailer;
  const text = String(given ?? '').trim();
  if (/^https?:\/\//i.test(text)) return text;
  if (text !== '') return videoWatchUrl(text);
  return tmdbTrailer || null;
}

function Facts({ meta }) {
  const { t } = useTranslation('stremio');
  const facts = [
    meta.runtime, meta.year ?? meta.releaseInfo,
    meta.imdbRating && <span key="rating" className="strem-detail__rating">{meta.imdbRating}<span className="strem-imdb">{t('page.detail.imdb')}</span></span>,
    meta.country, meta.language,
  ].filter(Boolean);
  return <div className="strem-detail__facts">{facts.map((fact, index) => <span key={index}>{fact}</span>)}</div>;
}

function Cast({ meta, extras, onPerson }) {
  const { t } = useTranslation('stremio');
  const cast = (extras.cast ?? []).slice(0, MAX_CAST);
  const names = (Array.isArray(meta.cast) ? meta.cast : []).slice(0, MAX_CAST_TAGS);
  if (cast.length === 0 && !extras.castLoading && names.length === 0) return null;
  let body;
  if (cast.length > 0) {
    body = (
      <div className="strem-cast">
        {cast.map((person) => (
          <button key={person.id ?? person.name} type="button" className="strem-cast__person" onClick={() => onPerson(person)}>
            <span className="strem-cast__photo">
              <FadeImage src={person.profile_path ? tmdbImageUrl(person.profile_path, IMAGE_SIZES.castPhoto) : null} fallback={<Letter name={person.name} />} />
            </span>
            <span className="strem-cast__name">{person.name}</span>
            {person.character && <span className="strem-cast__role">{person.character}</span>}
          </button>
        ))}
      </div>
    );
  } else if (extras.castLoading) {
    body = <p className="strem-hint">{t('page.detail.loadingCast')}</p>;
  } else {
    body = (
      <div className="strem-tags">
        {names.map((name) => <button key={name} type="button" className="strem-tag" onClick={() => onPerson({ name })}>{name}</button>)}
      </div>
    );
  }
  return (
    <section className="strem-detail__section">
      <h4>{t('page.detail.cast')}</h4>
      {body}
    </section>
  );
}

function Recommendations({ meta, extras }) {
  const { t } = useTranslation('stremio');
  const { openMeta } = useStremioPage();
  const list = (extras.recommendations ?? []).slice(0, MAX_RECOMMENDATIONS);
  if (list.length === 0 && !extras.recommendationsLoading) return null;
  const open = (entry) => openMeta({
    id: `tmdb:${entry.id}`,
    type: entry.media_type === 'tv' || (!entry.media_type && meta.type === 'series') ? 'series' : 'movie',
    name: entry.title ?? entry.name ?? '',
    poster: entry.poster_path ? tmdbImageUrl(entry.poster_path, POSTER_SIZES.medium) : undefined,
  });
  return (
    <section className="strem-detail__section">
      <h4>{t('page.detail.recommendations')}</h4>
      {list.length === 0 ? <p className="strem-hint">{t('page.detail.loadingRecommendations')}</p> : (
        <div className="strem-row__track">
          {list.map((entry) => {
            const year = String(entry.release_date ?? entry.first_air_date ?? '').slice(0, 4);
            const rating = Number(entry.vote_average) > 0 ? Number(entry.vote_average).toFixed(1) : null;
            return (
              <button key={entry.id} type="button" className="strem-card strem-card--plain" onClick={() => open(entry)}>
                <span className="strem-card__picture">
                  <FadeImage src={entry.poster_path ? tmdbImageUrl(entry.poster_path, POSTER_SIZES.medium) : null}
                    fallback={<Letter name={entry.title ?? entry.name} />} />
                </span>
                <span className="strem-card__name">{entry.title ?? entry.name}</span>
                <span className="strem-card__note">
                  {year}
                  {rating && <span className="strem-star">{t('page.detail.stars', { rating })}</span>}
                </span>
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

function Episode({ video, metaId, blur, onChoose }) {
  const { t, i18n } = useTranslation('stremio');
  const progress = useStremioWatchHistoryStore((s) => s.episodeProgress?.[String(video.id)] ?? null);
  const fraction = Number(progress?.progressFraction) || 0;
  const watched = Boolean(progress?.finished);
  const title = video.title || video.name;
  const released = Date.parse(String(video.released ?? ''));
  const date = Number.isFinite(released)
    ? new Intl.DateTimeFormat(i18n.language, { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' }).format(new Date(released))
    : null;
  const toggle = (event) => {
    event.stopPropagation();
    useStremioWatchHistoryStore.getState().toggleEpisodeWatched(String(video.id), metaId, video.season, video.episode);
  };
  return (
    <li className="strem-episode">
      <button type="button" className="strem-episode__open" onClick={() => onChoose(video)}>
        <span className={`strem-episode__thumb${blur && !watched ? ' is-blurred' : ''}`}>
          <FadeImage src={video.thumbnail} fallback={<Letter name={title ?? String(video.episode)} />} />
          {fraction > PROGRESS_SHOWN_ABOVE && !watched && (
            <span className="strem-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(fraction * 100)}>
              <span style={{ width: `${Math.round(fraction * 100)}%` }} />
            </span>
          )}
        </span>
        <span className="strem-episode__text">
          <strong>{title ? t('page.detail.episodeTitle', { number: video.episode, title }) : t('page.detail.episodeNumber', { number: video.episode })}</strong>
          {date && <span className="strem-episode__date">{date}</span>}
          {(video.description || video.overview) && <span className="strem-episode__description">{video.description || video.overview}</span>}
        </span>
      </button>
      <button
        type="button"
        className={`strem-episode__mark${watched ? ' is-watched' : ''}`}
        aria-pressed={watched}
        aria-label={watched ? t('page.detail.markUnwatched') : t('page.detail.markWatched')}
        title={watched ? t('page.detail.markUnwatched') : t('page.detail.markWatched')}
        onClick={toggle}
      >
        <LineIcon d={CHECK} size={14} />
      </button>
    </li>
  );
}

function Episodes({ meta, season, onSeason, onChoose }) {
  const { t } = useTranslation('stremio');
  const blur = useSettingsStore((s) => s.blurUnwatchedEpisodes === true);
  const [search, setSearch] = useState('');
  const seasons = seasonsOf(meta.videos);
  const at = seasons.indexOf(season);
  const episodes = seasonEpisodes(meta.videos, season, search);
  return (
    <section className="strem-detail__section strem-episodes">
      <div className="strem-toolbar">
        <button type="button" className="strem-button" disabled={at <= 0} onClick={() => onSeason(seasons[at - 1])}>{t('page.detail.previousSeason')}</button>
        <select aria-label={t('page.detail.season')} value={season ?? ''} onChange={(event) => onSeason(Number(event.target.value))}>
          {seasons.map((value) => <option key={value} value={value}>{t('page.detail.seasonOption', { number: value })}</option>)}
        </select>
        <button type="button" className="strem-button" disabled={at < 0 || at >= seasons.length - 1} onClick={() => onSeason(seasons[at + 1])}>
          {t('page.detail.nextSeason')}
        </button>
        <input type="search" value={search} placeholder={t('page.detail.searchVideos')} aria-label={t('page.detail.searchVideos')}
          onChange={(event) => setSearch(event.target.value)} />
      </div>
      {episodes.length === 0 ? <p className="strem-empty">{t('page.detail.noEpisodes')}</p> : (
        <ul className="strem-episodes__list">
          {episodes.map((video) => <Episode key={video.id} video={video} metaId={meta.id} blur={blur} onChoose={onChoose} />)}
        </ul>
      )}
    </section>
  );
}

/**
 * A title: its description, cast and recommendations, and its streams; a
 * series first lists its episodes, an episode then lists its streams.
 */
export default function DetailView({ streamSettings }) {
  const { t } = useTranslation('stremio');
  const { addons, slots } = useStremioPage();
  const ui = useUIStore(useShallow((s) => ({
    meta: s.stremioActiveMeta, season: s.stremioSelectedSeason, preselect: s.stremioPreselectVideoId,
  })));
  const extras = useAddonDetailMetadata(ui.meta, { addons });
  const meta = extras.meta ?? ui.meta;
  const series = meta?.type === 'series';
  const seasons = useMemo(() => seasonsOf(meta?.videos), [meta?.videos]);
  const season = ui.season !== undefined && ui.season !== null && seasons.includes(Number(ui.season)) ? Number(ui.season) : defaultSeason(seasons);
  const [episode, setEpisode] = useState(null);
  const saved = useStremioLibraryStore((s) => (Array.isArray(s.library) ? s.library : []).some((entry) => String(entry.id) === String(meta?.id)));
  const tmdbKey = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));

  // A preselected episode opens at once, once.
  useEffect(() => {
    if (!ui.preselect || !series) return;
    const video = videoById(meta?.videos, ui.preselect);
    if (!video && !Array.isArray(meta?.videos)) return;
    if (video) setEpisode(video);
    useUIStore.getState().setStremioPreselectVideoId(null);
  }, [ui.preselect, series, meta?.videos]);
  useEffect(() => setEpisode(null), [ui.meta?.id]);

  if (!meta) return null;
  const toggleLibrary = () => {
    const store = useStremioLibraryStore.getState();
    if (saved) store.removeFromLibrary(meta.id);
    else store.addToLibrary(meta);
  };
  const trailer = trailerAddress(meta, extras.trailerUrl);
  const playTrailer = () => window.dispatchEvent(new CustomEvent('kemra:play-url', {
    detail: { url: trailer, title: t('page.detail.trailerTitle', { name: meta.name }), backdropUrl: meta.background, logoUrl: meta.logo },
  }));
  const searchHere = (name) => {
    useUIStore.getState().setStremioSearchQuery(name);
    useUIStore.getState().setStremioView('search');
  };
  const openPerson = async (person) => {
    if (!slots.Person) {
      searchHere(person.name);
      return;
    }
    const personId = person.id ?? await Promise.resolve().then(() => (tmdbKey ? findTmdbPersonId(tmdbKey, person.name) : null)).catch(() => null);
    if (personId) useUIStore.getState().stremioNavigate({ view: 'person', personId });
    else searchHere(person.name);
  };
  const setSeason = (value) => useUIStore.getState().setStremioSelectedSeason(value);
  const streamsShown = !series || episode;
  // A TMDB title's streams are asked under the id its description is found by.
  const waitForIds = String(ui.meta?.id ?? '').startsWith('tmdb:') && !extras.meta && (extras.castLoading || extras.recommendationsLoading);
  return (
    <div className="strem-detail">
      <div className="strem-detail__backdrop" aria-hidden="true">
        <FadeImage key={meta.background} src={meta.background || meta.poster} />
      </div>
      <div className="strem-detail__content">
        <header className="strem-detail__head">
          {meta.logo ? <FadeImage key={meta.logo} src={meta.logo} alt={meta.name} className="strem-detail__logo" margin={LOGO_MARGIN_PX}
            fallback={<h2>{meta.name}</h2>} /> : <h2>{meta.name}</h2>}
          <Facts meta={meta} />
          <div className="strem-detail__buttons">
            {trailer && <button type="button" className="strem-button" onClick={playTrailer}>{t('page.detail.trailer')}</button>}
            <button type="button" className="strem-button" aria-pressed={saved} onClick={toggleLibrary}>
              {saved ? t('page.detail.inLibrary') : t('page.detail.addToLibrary')}
            </button>
          </div>
        </header>
        {Array.isArray(meta.genres) && meta.genres.length > 0 && (
          <section className="strem-detail__section">
            <h4>{t('page.detail.genres')}</h4>
            <div className="strem-tags">{meta.genres.map((genre) => <span key={genre} className="strem-tag">{genre}</span>)}</div>
          </section>
        )}
        <Cast meta={meta} extras={extras} onPerson={openPerson} />
        {meta.description && (
          <section className="strem-detail__section">
            <h4>{t('page.detail.summary')}</h4>
            <p className="strem-detail__summary">{meta.description}</p>
          </section>
        )}
        {series && !episode && <Episodes meta={meta} season={season} onSeason={setSeason} onChoose={setEpisode} />}
        {streamsShown && (
          <section className="strem-detail__section strem-streams">
            <StreamList
              heading={(
                <div className="strem-streams__head">
                  {series && (
                    <button type="button" className="strem-link" onClick={() => setEpisode(null)}>{t('page.detail.backToEpisodes')}</button>
                  )}
                  <h4>{series ? t('page.detail.episodeStreams', { number: episode.episode }) : t('page.detail.availableStreams')}</h4>
                </div>
              )}
              addons={addons}
              meta={waitForIds ? null : meta}
              season={series ? episode.season : undefined}
              episodeVideo={series ? episode : undefined}
              settings={streamSettings}
              onAutoPlayed={() => {
                if (series) setEpisode(null);
              }}
            />
          </section>
        )}
        <Recommendations meta={meta} extras={extras} />
      </div>
    </div>
  );
}
