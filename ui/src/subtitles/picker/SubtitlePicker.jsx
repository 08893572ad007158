import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_SUBTITLE_SETTINGS } from '../../settings/defaults.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { languageNameForCode } from '../languages.js';
import { extractZipEntry, listZipSubtitleEntries } from '../zip.js';
import {
  SUBTITLES_FOLDER, autoSearchSubSource, cacheKey, cleanTitle, downloadedFilePath, loadSubtitleFile, resultEpisode, resultEpisodes,
  searchCache, trackLanguage,
} from './pickerLogic.js';
import './subtitlePicker.css';

const quietly = async (run) => {
  try {
    return await run();
  } catch {
    return undefined;
  }
};
const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);
const baseName = (path) => String(path ?? '').split(/[/\\]/).pop();
const round = (value) => Math.round(value * 10) / 10;

// A TMDB id is digits above 0; an IMDb id is kept without its "tt".
function searchIds(tmdbId, imdbId) {
  const tmdb = /^\d+$/.test(String(tmdbId ?? '')) && Number(tmdbId) > 0 ? String(tmdbId) : null;
  const imdb = String(imdbId ?? '').replace(/^tt/, '');
  return { tmdbId: tmdb, imdbId: /^\d+$/.test(imdb) ? imdb : null };
}

function trackLabel(track, t) {
  if (!track.external) return { label: track.title || t('picker.trackNumber', { id: track.id }), origin: t('picker.embedded') };
  const parts = baseName(track['external-filename']).replace(/\.[^.]+$/, '').split('__');
  if (parts[0] === 'opensubtitles') return { label: parts[1] ?? t('picker.downloaded'), origin: 'OpenSubtitles' };
  if (parts[0] === 'subsource') return { label: parts[1] ?? t('picker.downloaded'), origin: 'SubSource' };
  return { label: track.title || baseName(track['external-filename']), origin: t('picker.downloadedOrigin') };
}

/**
 * The large subtitle dialog of on-demand playback: the languages and loaded
 * tracks, a search at SubSource or OpenSubtitles that loads the chosen
 * subtitle into the player, and quick style controls. `services` are the
 * subtitle clients, `files` the data folder and its writer, `log` the
 * subtitle log.
 */
export default function SubtitlePicker({
  open, onClose, vodTitle = '', vodYear, seasonNum, episodeNum, tmdbId: givenTmdbId, imdbId: givenImdbId, vodSourceId, vodMediaId,
  jellyfinSubtitleTracks = [], bridge, services, files, pickFile, log = () => {}, onOpenDiagnostics, lookupMovieIds,
}) {
  const { t } = useTranslation('player');
  const subtitleSettings = useSettingsStore((s) => s.subtitleSettings);
  const settings = { ...DEFAULT_SUBTITLE_SETTINGS, ...(subtitleSettings ?? {}) };
  const [tracks, setTracks] = useState([]);
  const [language, setLanguage] = useState('off');
  const [query, setQuery] = useState('');
  const [view, setView] = useState('tracks');
  const [results, setResults] = useState({ movies: [], chosen: null, subtitles: [], provider: 'subsource' });
  const [zipEntries, setZipEntries] = useState(null);
  const [busy, setBusy] = useState(false);
  const [loadingId, setLoadingId] = useState(null);
  const [error, setError] = useState('');
  const [delay, setDelay] = useState(0);
  const [episodeFilter, setEpisodeFilter] = useState(null);
  const searchedFor = useRef(null);
  const given = searchIds(givenTmdbId, givenImdbId);
  const [ids, setIds] = useState(given);

  const token = settings.openSubtitlesToken;
  // A new result list starts on the playing episode when the list has it.
  useEffect(() => {
    const playing = Number(episodeNum);
    setEpisodeFilter(resultEpisodes(results.subtitles).includes(playing) ? playing : null);
  }, [results.subtitles, episodeNum]);
  const provider = settings.preferredProvider === 'opensubtitles' && token ? 'opensubtitles' : 'subsource';
  const searchLanguage = language === 'off' ? settings.defaultLanguage : language;

  const readTracks = useCallback(async () => {
    const list = await quietly(() => bridge.getTrackList());
    const subs = (Array.isArray(list) ? list : []).filter((track) => track?.type === 'sub');
    setTracks(subs);
    log('tracks', `${subs.length} subtitle tracks`);
    return subs;
  }, [bridge, log]);

  const searchOpenSubtitles = useCallback(async (text, { tmdbId, imdbId } = ids) => {
    if (!token) return setError(t('picker.loginRequiredSearch'));
    if (searchLanguage === 'off') return undefined;
    const year = String(vodYear ?? '').replace(/\D/g, '') || (/(19|20)\d{2}/.exec(String(vodTitle)) ?? [''])[0];
    const type = Number(seasonNum) > 0 || Number(episodeNum) > 0 ? 'episode' : 'movie';
    const common = { seasonNumber: seasonNum, episodeNumber: episodeNum, type, languages: searchLanguage, year };
    let found = imdbId || tmdbId ? await services.openSubtitles.openSubtitlesSearch(token, { ...common, imdbId, tmdbId }) : null;
    if (!found?.success || found.subtitles.length === 0) found = await services.openSubtitles.openSubtitlesSearch(token, { ...common, query: cleanTitle(text) });
    if (!found.success) return setError(found.error || t('picker.osSearchFailed'));
    if (found.subtitles.length === 0) return setError(t('picker.osNoResults', { title: cleanTitle(text) }));
    setResults({ movies: [], chosen: null, subtitles: found.subtitles, provider: 'opensubtitles' });
    setView('subtitles');
    return undefined;
  }, [token, searchLanguage, vodYear, vodTitle, seasonNum, episodeNum, ids, services, t]);

  const runAutoSearch = useCallback(async (current = ids) => {
    setError('');
    setBusy(true);
    try {
      if (provider === 'opensubtitles') {
        await searchOpenSubtitles(vodTitle, current);
        return;
      }
      if (!settings.subsourceApiKey) return;
      const key = cacheKey(vodTitle, vodYear, seasonNum, searchLanguage);
      const cached = searchCache.read(key);
      const found = cached ?? await autoSearchSubSource(services.subSource, {
        key: settings.subsourceApiKey, title: vodTitle, year: vodYear, season: seasonNum, ...current,
        language: languageNameForCode(searchLanguage),
      });
      if (found.error) {
        setError(found.error);
        return;
      }
      if (!cached) searchCache.write(key, found);
      setResults({ movies: found.movies, chosen: found.chosen, subtitles: found.subtitles, provider: 'subsource' });
      setView(found.view);
    } finally {
      setBusy(false);
    }
  }, [provider, searchOpenSubtitles, settings.subsourceApiKey, vodTitle, vodYear, seasonNum, searchLanguage, ids, services]);

  useEffect(() => {
    if (!open) return;
    (async () => {
      const subs = await readTracks();
      const selected = subs.find((track) => track.selected);
      setLanguage(selected ? trackLanguage(selected, jellyfinSubtitleTracks) || 'off' : 'off');
      setQuery([cleanTitle(vodTitle), vodYear].filter(Boolean).join(' '));
      // Without ids of its own, a film (not an episode) takes its stored ones.
      let current = given;
      if (!given.tmdbId && !given.imdbId && vodSourceId && vodMediaId && !String(vodMediaId).includes('_ep_') && lookupMovieIds) {
        const found = await quietly(() => lookupMovieIds(vodSourceId, vodMediaId));
        if (found) current = searchIds(found.tmdbId, found.imdbId);
      }
      setIds(current);
      const titleKey = `${vodTitle}|${vodYear}|${seasonNum}`;
      if (searchedFor.current !== titleKey && settings.defaultLanguage !== 'off') {
        searchedFor.current = titleKey;
        await runAutoSearch(current);
      }
    })();
    // Opening and a new title start this, not every change of the settings.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, vodTitle, vodYear, seasonNum]);

  useEscapeKey(onClose, { active: open, first: true });

  if (!open) return null;

  const manualSearch = async (active = provider) => {
    setError('');
    if (active === 'opensubtitles') return searchOpenSubtitles(query);
    if (!settings.subsourceApiKey) return setError(t('picker.configureKey'));
    setBusy(true);
    const found = await services.subSource.subsourceSearchTitles(settings.subsourceApiKey, cleanTitle(query), String(vodYear ?? ''), 'all', seasonNum);
    setBusy(false);
    if (!found.success) return setError(found.error);
    if (found.movies.length === 0) return setError(t('picker.noTitles'));
    setResults({ movies: found.movies, chosen: null, subtitles: [], provider: 'subsource' });
    setView('titles');
    return undefined;
  };

  const chooseTitle = async (movie) => {
    setError('');
    setBusy(true);
    const listed = await services.subSource.subsourceListSubtitles(settings.subsourceApiKey, movie.movieId, languageNameForCode(searchLanguage));
    setBusy(false);
    if (!listed.success) return setError(t('picker.listFailed'));
    if (listed.subtitles.length === 0) return setError(t('picker.noLanguageSubtitles', { lang: languageNameForCode(searchLanguage), title: movie.title }));
    setResults((current) => ({ ...current, chosen: movie, subtitles: listed.subtitles }));
    setView('subtitles');
    return undefined;
  };

  const saveAndLoad = async (area, fields, text) => {
    const folder = `${String(await files.dataDir()).replace(/\/+$/, '')}/${SUBTITLES_FOLDER}`;
    const path = downloadedFilePath(folder, area === 'os-download' ? 'opensubtitles' : 'subsource', fields);
    if (!path.ok) {
      setError(path.error);
      return;
    }
    await files.mkdir(folder);
    await files.writeTextFile(path.value, text);
    log(area, `saved: ${path.value} (${text.length} chars)`);
    await loadSubtitleFile(bridge, path.value, { log });
    await readTracks();
    setView('tracks');
  };

  const loadResult = async (row) => {
    setError('');
    const id = row.fileId ?? row.subtitleId;
    setLoadingId(id);
    try {
      if (results.provider === 'opensubtitles') {
        if (!token) return setError(t('picker.loginRequired'));
        const got = await services.openSubtitles.openSubtitlesDownload(token, row.fileId);
        if (!got.success) return setError(got.error || t('picker.osDownloadFailed'));
        return await saveAndLoad('os-download', { release: row.release, language: row.language, id: row.fileId, fileName: got.fileName }, got.content);
      }
      const zip = await services.subSource.subsourceDownloadZip(settings.subsourceApiKey, row.subtitleId);
      if (!zip.success) return setError(zip.error || t('picker.downloadFailed'));
      const entries = listZipSubtitleEntries(zip.data);
      if (entries.length === 0) return setError(t('picker.noZipEntries'));
      const saveEntry = async (entry) => {
        const text = await extractZipEntry(zip.data, entry);
        if (text == null) return setError(t('picker.extractFailed'));
        const release = Array.isArray(row.releaseInfo) ? row.releaseInfo[0] : row.releaseInfo;
        return saveAndLoad('subsource-download', { release, fileName: entry.fileName, language: row.language, id: row.subtitleId }, text);
      };
      if (entries.length === 1) return await saveEntry(entries[0]);
      setZipEntries({ entries, save: saveEntry });
      return undefined;
    } catch (failure) {
      log('load', `failed: ${failure?.message ?? failure}`);
      return setError(t('picker.downloadFailed'));
    } finally {
      setLoadingId(null);
    }
  };

  const loadLocal = async () => {
    try {
      const path = await pickFile?.();
      if (!path) return;
      log('local-load', `picked ${path}`);
      await loadSubtitleFile(bridge, String(path), { log });
      await readTracks();
    } catch {
      setError(t('picker.localFailed'));
    }
  };

  const chooseLanguage = async (code) => {
    setLanguage(code);
    setView('tracks');
    setResults({ movies: [], chosen: null, subtitles: [], provider });
    if (code === 'off') await quietly(() => bridge.setSubtitleTrack(0, { userInitiated: true }));
  };
  const storeStyle = (partial) => useSettingsStore.getState().setSubtitleSettings(partial);
  // A new provider searches what the box holds again.
  const switchProvider = (next) => {
    storeStyle({ preferredProvider: next });
    if (next !== provider && query.trim()) manualSearch(next);
  };
  const stepDelay = (step) => {
    const next = round(delay + step);
    setDelay(next);
    quietly(() => bridge.setSubtitleDelay(next));
  };

  const languages = [...new Set(tracks.map((track) => trackLanguage(track, jellyfinSubtitleTracks)).filter(Boolean))]
    .sort((a, b) => languageNameForCode(a).localeCompare(languageNameForCode(b)));
  const shown = tracks.filter((track) => language === 'off' || track.external || trackLanguage(track, jellyfinSubtitleTracks) === language);

  return (
    <div className="modal-backdrop subpick-backdrop" role="presentation" onMouseDown={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="modal subpick-dialog" role="dialog" aria-modal="true" aria-label={t('picker.title')}>
        <div className="dialog-head">
          <h3>{t('picker.title')}</h3>
          <div className="subpick-head-buttons">
            {onOpenDiagnostics && <button type="button" className="btn-secondary" onClick={onOpenDiagnostics}>{t('picker.diagnostics')}</button>}
            <button type="button" className="dialog-close" aria-label={t('picker.close')} title={t('picker.close')} onClick={onClose}>✕</button>
          </div>
        </div>
        {error && <p className="subpick-error" role="alert">{error}</p>}
        <div className="subpick-columns">
          <section className="subpick-column" aria-label={t('picker.languages')}>
            <h4>{t('picker.languages')}</h4>
            {['off', ...languages].map((code) => (
              <button key={code} type="button" className={`subpick-item${language === code ? ' active' : ''}`} onClick={() => chooseLanguage(code)}>
                {language === code ? '● ' : ''}{code === 'off' ? t('picker.off') : capitalised(languageNameForCode(code))}
              </button>
            ))}
          </section>
          <section className="subpick-column" aria-label={t('picker.loaded')}>
            <h4>{t('picker.loaded')}</h4>
            <button type="button" className="subpick-item" onClick={() => chooseLanguage('off')}>{t('picker.none')}</button>
            {shown.length === 0 && <p className="subpick-muted">{t('picker.noneLoaded')}</p>}
            {shown.map((track) => {
              const { label, origin } = trackLabel(track, t);
              return (
                <div key={track.id} className={`subpick-track${track.selected ? ' active' : ''}`}>
                  <button type="button" className="subpick-item" onClick={async () => {
                    await quietly(() => bridge.setSubtitleTrack(track.id, { userInitiated: true }));
                    log('select', `user picked track ${track.id}`);
                    await readTracks();
                  }}>
                    <span>{label}</span>
                    <span className="subpick-muted">{origin}</span>
                  </button>
                  {track.external && (
                    <button type="button" className="subpick-small" onClick={async () => {
                      await quietly(() => bridge.removeSubtitleFile(track['external-filename']));
                      await readTracks();
                    }}>{t('picker.remove')}</button>
                  )}
                </div>
              );
            })}
            <button type="button" className="btn-secondary subpick-local" onClick={loadLocal}>{t('picker.loadFromDisk')}</button>
          </section>
          <section className="subpick-column subpick-search" aria-label={t('picker.search')}>
            <h4>{t('picker.search')}</h4>
            <div className="subpick-provider" role="group" aria-label={t('picker.provider')}>
              <button type="button" aria-pressed={provider === 'subsource'} className={`subpick-small${provider === 'subsource' ? ' active' : ''}`}
                onClick={() => switchProvider('subsource')}>SubSource</button>
              <button type="button" aria-pressed={provider === 'opensubtitles'} disabled={!token} className={`subpick-small${provider === 'opensubtitles' ? ' active' : ''}`}
                onClick={() => switchProvider('opensubtitles')}>{token ? 'OpenSubtitles' : 'OpenSubtitles 🔒'}</button>
            </div>
            <form className="subpick-query" onSubmit={(event) => { event.preventDefault(); manualSearch(); }}>
              <input className="dialog-field" value={query} aria-label={t('picker.search')} onChange={(event) => setQuery(event.target.value)} />
              <button type="submit" className="btn-primary" disabled={busy}>{t('picker.searchButton')}</button>
            </form>
            {busy && <p className="subpick-muted">{t('picker.loading')}</p>}
            {zipEntries && (
              <div className="subpick-results">
                <p>{t('picker.selectZipFile')}</p>
                {zipEntries.entries.map((entry) => (
                  <button key={entry.fileName} type="button" className="subpick-item" onClick={() => { setZipEntries(null); zipEntries.save(entry); }}>
                    {entry.fileName} ({(entry.uncompressedSize / 1024).toFixed(1)} KB)
                  </button>
                ))}
              </div>
            )}
            {view === 'titles' && (
              <div className="subpick-results">
                {results.movies.map((movie) => (
                  <button key={movie.movieId} type="button" className="subpick-item" onClick={() => chooseTitle(movie)}>
                    {movie.title}{movie.releaseYear ? ` (${movie.releaseYear})` : ''}
                  </button>
                ))}
              </div>
            )}
            {view === 'subtitles' && (
              <div className="subpick-results">
                {results.chosen && <p className="subpick-muted">{[results.chosen.title, results.chosen.season, results.chosen.releaseYear, capitalised(languageNameForCode(searchLanguage))].filter(Boolean).join(' · ')}</p>}
                {resultEpisodes(results.subtitles).length > 0 && (
                  <div className="subpick-provider" role="group">
                    <button type="button" className={`subpick-small${episodeFilter === null ? ' active' : ''}`} onClick={() => setEpisodeFilter(null)}>{t('picker.allEpisodes')}</button>
                    {resultEpisodes(results.subtitles).map((episode) => (
                      <button key={episode} type="button" className={`subpick-small${episodeFilter === episode ? ' active' : ''}`} onClick={() => setEpisodeFilter(episode)}>
                        {`E${String(episode).padStart(2, '0')}`}
                      </button>
                    ))}
                  </div>
                )}
                {episodeFilter !== null && !results.subtitles.some((row) => resultEpisode(row) === episodeFilter) && (
                  <p className="subpick-muted">{t('picker.noEpisodeSubtitles', { episode: String(episodeFilter).padStart(2, '0') })}</p>
                )}
                {results.subtitles.filter((row) => episodeFilter === null || resultEpisode(row) === episodeFilter).map((row) => {
                  const id = row.fileId ?? row.subtitleId;
                  const release = results.provider === 'opensubtitles' ? row.release
                    : (Array.isArray(row.releaseInfo) ? row.releaseInfo.join(', ') : row.releaseInfo) || t('picker.unknownRelease');
                  return (
                    <div key={id} className="subpick-track">
                      <span className="subpick-release">
                        {release}
                        {row.hd ? ' · HD' : ''}
                        {row.fps ? ` · ${row.fps}fps` : ''}
                        {row.productionType ? ` · ${row.productionType}` : ''}
                        {row.hearingImpaired ? ' · CC' : ''}
                        {row.downloads ? ` · ↓${row.downloads}` : ''}
                        {results.provider === 'opensubtitles' && Number(row.rating) > 0 ? ` · ★${row.rating}` : ''}
                        {results.provider === 'subsource' && row.rating?.total ? ` · 👍${row.rating.good}/${row.rating.total}` : ''}
                      </span>
                      <button type="button" className="subpick-small subpick-load" disabled={loadingId !== null} onClick={() => loadResult(row)}>
                        {loadingId === id ? '…' : t('picker.load')}
                      </button>
                    </div>
                  );
                })}
              </div>
            )}
          </section>
          <section className="subpick-column" aria-label={t('picker.style')}>
            <h4>{t('picker.style')}</h4>
            <div className="subpick-style-row">
              <span>{t('picker.delay')}</span>
              {[[-1, '-1s'], [-0.1, '-'], [0.1, '+'], [1, '+1s']].map(([step, label]) => (
                <button key={label} type="button" className="subpick-small" title={t('picker.delayTitle', { step: `${step > 0 ? '+' : ''}${step}s` })} onClick={() => stepDelay(step)}>{label}</button>
              ))}
              <span>{`${delay > 0 ? '+' : ''}${delay.toFixed(1)}s`}</span>
            </div>
            <div className="subpick-style-row">
              <span>{t('picker.size')}</span>
              {[-2, 2].map((step) => (
                <button key={step} type="button" className="subpick-small" onClick={() => {
                  const size = Math.min(80, Math.max(10, Number(settings.defaultSize) + step));
                  storeStyle({ defaultSize: size });
                  quietly(() => bridge.setSubtitleSize(size));
                }}>{step < 0 ? '-' : '+'}</button>
              ))}
              <span>{settings.defaultSize}</span>
            </div>
            <div className="subpick-style-row">
              <span>{t('picker.position')}</span>
              {[[-5, '↑'], [5, '↓']].map(([step, label]) => (
                <button key={label} type="button" className="subpick-small" onClick={() => {
                  const position = Math.min(100, Math.max(0, Number(settings.subVerticalOffset) + step));
                  storeStyle({ subVerticalOffset: position });
                  quietly(() => bridge.setSubtitlePos(position));
                }}>{label}</button>
              ))}
              <span>{settings.subVerticalOffset}</span>
            </div>
            <label className="subpick-style-row">
              <span>{t('picker.background')}</span>
              <input type="checkbox" checked={Boolean(settings.subBackgroundEnabled)} onChange={(event) => {
                const on = event.target.checked;
                storeStyle({ subBackgroundEnabled: on });
                quietly(() => bridge.setSubtitleBackColor(settings.subBackgroundColor, on ? settings.subBackgroundOpacity : 0));
                quietly(() => bridge.setSubtitleBorderStyle(on ? 'background-box' : 'outline-and-shadow'));
              }} />
            </label>
          </section>
        </div>
      </div>
    </div>
  );
}
