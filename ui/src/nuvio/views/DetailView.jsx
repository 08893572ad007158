import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import {
  NUVIO_STREAM_KEYS, StreamList, createStreamCache, playAddonStream, sortStreamsByAddon, useAddonDetailMetadata,
} from '../../addons/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { IMAGE_SIZES, POSTER_SIZES, tmdbImageUrl } from '../../vod/index.js';
import { isScriptStream, pickNuvioAutoPlay } from './autoPlay.js';
import { Letters, Picture } from './Cards.jsx';
import { listOr, useNuvioPage } from './pageContext.js';

const SERIES_TYPES = new Set(['series', 'show', 'tv']);
const PROGRESS_SHOWN_ABOVE = 0.02;
// The Nuvio page's stream results, apart from the Stremio page's.
const nuvioStreamCache = createStreamCache();

const numberOf = (value) => (Number.isFinite(Number(value)) && value !== null && value !== '' ? Number(value) : null);
export const isSeriesType = (type) => SERIES_TYPES.has(String(type ?? '').toLowerCase());

/**
 * The provider scripts as one extra stream source of the list, while plugins
 * are on and some scraper is enabled; `signal` ends the runs when the view closes.
 */
export function scriptSources({ pluginsEnabled, scrapers, fetchScriptStreams, season, signal }) {
  if (!pluginsEnabled || typeof fetchScriptStreams !== 'function') return [];
  const enabled = listOr(scrapers).filter((scraper) => scraper.enabled !== false && scraper.manifestEnabled !== false);
  if (enabled.length === 0) return [];
  return [{
    key: `scripts:${enabled.map((scraper) => scraper.id).join(',')}`,
    fetchStreams: (request) => fetchScriptStreams({ id: request.id }, request.type, request.type === 'series' ? season : undefined, undefined, { signal }),
  }];
}

/** Plays the chosen stream after the configured wait, once per title and episode; leaving first cancels it. */
function useAutoPlay(settings, play) {
  const done = useRef(new Set());
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (key, streams) => {
    if (done.current.has(key)) return;
    const chosen = pickNuvioAutoPlay(streams, settings);
    if (!chosen) return;
    done.current.add(key);
    const wait = Math.max(0, Number(settings?.nuvioAutoPlayTimeout) || 0) * 1000;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => play(chosen), wait);
  };
}

function Episodes({ meta, season, onSeason, onChoose, progress, onMark }) {
  const { t } = useTranslation('nuvio');
  const seasons = [...new Set(listOr(meta.videos).map((video) => numberOf(video.season)).filter((value) => value !== null))].sort((a, b) => a - b);
  const episodes = listOr(meta.videos).filter((video) => numberOf(video.season) === season).sort((a, b) => numberOf(a.episode) - numberOf(b.episode));
  return (
    <section className="nuvio-detail__section">
      <div className="nuvio-toolbar">
        <select aria-label={t('details.season')} value={season ?? ''} onChange={(event) => onSeason(Number(event.target.value))}>
          {seasons.map((value) => <option key={value} value={value}>{t('details.seasonOption', { number: value })}</option>)}
        </select>
      </div>
      {episodes.length === 0 ? <p className="nuvio-empty">{t('details.noEpisodes')}</p> : (
        <ul className="nuvio-episodes">
          {episodes.map((video) => {
            const state = progress[String(video.id)] ?? null;
            const fraction = Number(state?.fraction) || 0;
            return (
              <li key={video.id} className="nuvio-episode">
                <button type="button" className="nuvio-episode__open" onClick={() => onChoose(video)}>
                  <span className="nuvio-episode__thumb">
                    <Picture src={video.thumbnail} fallback={<Letters name={video.title ?? String(video.episode)} />} />
                    {fraction > PROGRESS_SHOWN_ABOVE && !state?.finished && (
                      <span className="nuvio-progress"><span style={{ width: `${Math.round(fraction * 100)}%` }} /></span>
                    )}
                  </span>
                  <span className="nuvio-episode__text">
                    <strong>{t('details.episodeTitle', { number: video.episode, title: video.title || video.name || '' })}</strong>
                    {video.overview || video.description ? <span className="nuvio-muted">{video.overview || video.description}</span> : null}
                  </span>
                </button>
                <button type="button" className={`nuvio-episode__mark${state?.finished ? ' is-watched' : ''}`} aria-pressed={Boolean(state?.finished)}
                  aria-label={state?.finished ? t('details.markUnwatched') : t('details.markWatched')} onClick={() => onMark(video, !state?.finished)}>
                  ✓
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

/**
 * A title of the Nuvio page: its description, cast, episodes and streams
 * from the profile's addons and provider scripts, with auto-play.
 */
export default function DetailView({ streamSettings }) {
  const { t } = useTranslation('nuvio');
  const { services, addons, openMeta, openPerson } = useNuvioPage();
  const ui = useUIStore(useShallow((s) => ({ meta: s.nuvioActiveMeta, preselect: s.nuvioPreselectVideoId })));
  const extras = useAddonDetailMetadata(ui.meta, { addons });
  const found = extras.meta ?? ui.meta;
  const meta = useMemo(() => (found ? { ...found, type: isSeriesType(found.type) ? 'series' : found.type || 'movie' } : null), [found]);
  const series = meta?.type === 'series';
  const plugins = services.usePluginStore(useShallow((s) => ({ pluginsEnabled: s.pluginsEnabled !== false, scrapers: s.scrapers })));
  const library = listOr(services.useLibraryStore((s) => s.items));
  const saved = library.some((entry) => String(entry.content_id) === String(meta?.id));
  const seasons = useMemo(() => [...new Set(listOr(meta?.videos).map((video) => numberOf(video.season)).filter((value) => value !== null))]
    .sort((a, b) => a - b), [meta?.videos]);
  const [chosenSeason, setSeason] = useState(null);
  const season = chosenSeason ?? seasons.find((value) => value > 0) ?? seasons[0];
  const [episode, setEpisode] = useState(null);
  const [progress, setProgress] = useState({});
  const [reloads, setReloads] = useState(0);

  useEffect(() => {
    setEpisode(null);
    setSeason(null);
  }, [ui.meta?.id]);
  useEffect(() => {
    if (!ui.preselect || !series) return;
    const video = listOr(meta?.videos).find((entry) => String(entry.id) === String(ui.preselect));
    if (!video && !Array.isArray(meta?.videos)) return;
    if (video) {
      setSeason(numberOf(video.season));
      setEpisode(video);
    }
    useUIStore.setState({ nuvioPreselectVideoId: null });
  }, [ui.preselect, series, meta?.videos]);
  useEffect(() => {
    const again = () => setReloads((count) => count + 1);
    window.addEventListener('kemra:nuvio-sync-required', again);
    return () => window.removeEventListener('kemra:nuvio-sync-required', again);
  }, []);
  useEffect(() => {
    Promise.resolve(services.useLibraryStore.getState().pullLibrary?.()).catch(() => {});
  }, [services]);
  useEffect(() => {
    if (!meta?.id || !series || !services.episodeProgress) return undefined;
    let live = true;
    Promise.resolve().then(() => services.episodeProgress(String(meta.id)))
      .then((map) => live && setProgress(map instanceof Map ? Object.fromEntries(map) : map ?? {}), () => {});
    return () => {
      live = false;
    };
  }, [meta, series, services, reloads]);

  const play = (stream) => playAddonStream({ stream, meta, season: episode?.season, episodeVideo: series ? episode : undefined, isNuvio: true });
  const autoPlay = useAutoPlay(streamSettings, play);
  // Script runs belong to the view: closing it or choosing another episode ends them.
  const runs = useMemo(() => new AbortController(), [ui.meta?.id, episode?.id]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => runs.abort(), [runs]);
  const extraSources = useMemo(() => scriptSources({
    pluginsEnabled: plugins.pluginsEnabled, scrapers: plugins.scrapers, fetchScriptStreams: services.fetchScriptStreams, season, signal: runs.signal,
  }), [plugins.pluginsEnabled, plugins.scrapers, services.fetchScriptStreams, season, runs]);

  if (!meta) return null;
  const mark = (video, watched) => {
    setProgress((old) => ({ ...old, [String(video.id)]: { fraction: watched ? 1 : 0, finished: watched } }));
    if (watched) {
      Promise.resolve(services.markEpisodeWatched?.({
        contentId: String(meta.id), type: meta.type, videoId: String(video.id), season: numberOf(video.season), episode: numberOf(video.episode),
      })).catch(() => {});
    }
  };
  const cast = listOr(extras.cast).slice(0, 12);
  const recommendations = listOr(extras.recommendations).slice(0, 20);
  const streamsShown = !series || episode;
  const waitForIds = String(ui.meta?.id ?? '').startsWith('tmdb:') && !extras.meta && (extras.castLoading || extras.recommendationsLoading);
  return (
    <div className="nuvio-detail">
      <div className="nuvio-detail__backdrop" aria-hidden="true"><Picture key={meta.background} src={meta.background || meta.poster} /></div>
      <div className="nuvio-detail__content">
        <button type="button" className="nuvio-link" onClick={() => useUIStore.getState().nuvioGoBack()}>{t('details.back')}</button>
        <header className="nuvio-detail__head">
          {meta.logo ? <img className="nuvio-detail__logo" src={meta.logo} alt={meta.name} /> : <h2>{meta.name}</h2>}
          <div className="nuvio-facts">
            {[meta.runtime, meta.year ?? meta.releaseInfo, meta.imdbRating && `★ ${meta.imdbRating}`].filter(Boolean).map((fact) => <span key={fact}>{fact}</span>)}
          </div>
          <div className="nuvio-hero__buttons">
            <button type="button" className="nuvio-button" aria-pressed={saved} disabled={saved} onClick={() => Promise.resolve(services.useLibraryStore.getState().addToLibrary?.(meta)).catch(() => {})}>
              {saved ? t('details.inLibrary') : t('details.addToLibrary')}
            </button>
          </div>
        </header>
        {listOr(meta.genres).length > 0 && <div className="nuvio-tags">{meta.genres.map((genre) => <span key={genre} className="nuvio-tag">{genre}</span>)}</div>}
        {meta.description && <p className="nuvio-detail__summary">{meta.description}</p>}
        {cast.length > 0 && (
          <section className="nuvio-detail__section">
            <h4>{t('details.cast')}</h4>
            <div className="nuvio-scroll-rail">
              {cast.map((person) => (
                <button key={person.id ?? person.name} type="button" className="nuvio-cast" onClick={() => openPerson(person)}>
                  <span className="nuvio-cast__photo">
                    <Picture src={person.profile_path ? tmdbImageUrl(person.profile_path, IMAGE_SIZES.castPhoto) : null} fallback={<Letters name={person.name} />} />
                  </span>
                  <span>{person.name}</span>
                  {person.character && <span className="nuvio-muted nuvio-small">{person.character}</span>}
                </button>
              ))}
            </div>
          </section>
        )}
        {series && !episode && <Episodes meta={meta} season={season} onSeason={setSeason} onChoose={setEpisode} progress={progress} onMark={mark} />}
        {streamsShown && (
          <section className="nuvio-detail__section nuvio-streams">
            <StreamList
              heading={(
                <div className="nuvio-streams__head">
                  {series && <button type="button" className="nuvio-link" onClick={() => setEpisode(null)}>{t('details.backToEpisodes')}</button>}
                  <h4>{series ? t('details.episodeStreams', { number: episode.episode }) : t('details.availableStreams')}</h4>
                </div>
              )}
              addons={addons}
              meta={waitForIds ? null : meta}
              season={series ? episode.season : undefined}
              episodeVideo={series ? episode : undefined}
              settings={streamSettings}
              keys={NUVIO_STREAM_KEYS}
              extraSources={extraSources}
              isNuvio
              autoPlay={false}
              cache={nuvioStreamCache}
              onPlay={play}
              onSettled={(arrivals) => {
                const key = `${meta.id}:${episode?.id ?? ''}`;
                const shown = [...sortStreamsByAddon(arrivals.filter((stream) => !isScriptStream(stream)), addons),
                  ...arrivals.filter(isScriptStream)];
                autoPlay(key, shown);
              }}
            />
          </section>
        )}
        {recommendations.length > 0 && (
          <section className="nuvio-detail__section">
            <h4>{t('details.recommendations')}</h4>
            <div className="nuvio-scroll-rail">
              {recommendations.map((entry) => (
                <button key={entry.id} type="button" className="nuvio-card" onClick={() => openMeta({
                  id: `tmdb:${entry.id}`, type: entry.media_type === 'tv' || (!entry.media_type && series) ? 'series' : 'movie',
                  name: entry.title ?? entry.name ?? '', poster: entry.poster_path ? tmdbImageUrl(entry.poster_path, POSTER_SIZES.medium) : undefined,
                })}>
                  <span className="nuvio-card__picture">
                    <Picture src={entry.poster_path ? tmdbImageUrl(entry.poster_path, POSTER_SIZES.medium) : null} fallback={<Letters name={entry.title ?? entry.name} />} />
                  </span>
                  <span className="nuvio-card__name">{entry.title ?? entry.name}</span>
                </button>
              ))}
            </div>
          </section>
        )}
      </div>
    </div>
  );
}
