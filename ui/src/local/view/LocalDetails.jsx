import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { endpoint } from '../../platform/endpoints.js';
import { localImageUrl } from '../../platform/localImages.js';
import { episodeName, favoriteKey, groupEntry, groupUnavailable, movieHistoryId, runtimeText, watchState } from './model.js';
import { useLocalServices } from './services.js';
import '../../kit/select.css';

const CAST_SHOWN = 20;
const stillUrl = (path) => `${endpoint('tmdb_images')}/t/p/w500${path}`;

const image = (...values) => localImageUrl(values.find((value) => typeof value === 'string' && value !== '') ?? '');

/** Season, episode and title of one episode; only the library's record changes. */
function EditEpisodeDialog({ entry, onClose }) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const guess = services.extractEpisodeNumber?.(entry.filename ?? '') ?? null;
  const [season, setSeason] = useState(String(entry.season ?? guess?.season ?? ''));
  const [episode, setEpisode] = useState(String(entry.episode ?? guess?.episode ?? 1));
  const [title, setTitle] = useState('');
  useEscapeKey(onClose, { first: true });
  const seasonOk = season.trim() === '' || (Number.isInteger(Number(season)) && Number(season) >= 0);
  const episodeOk = Number.isInteger(Number(episode)) && Number(episode) >= 1;
  const save = () => {
    services.updateLocalEntries([entry.id], (old) => ({
      season: season.trim() === '' ? null : Number(season),
      episode: Number(episode),
      title: title.trim() === '' ? old.title : title.trim(),
      metadataLocked: true,
    }));
    onClose();
  };
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal local-dialog local-dialog--narrow" role="dialog" aria-modal="true" aria-label={t('local.editEpisode.title')}>
        <div className="dialog-head"><h3>{t('local.editEpisode.title')}</h3></div>
        <label className="local-dialog__field">{t('local.editEpisode.season')}
          <input className="dialog-field" inputMode="numeric" value={season} placeholder={t('local.editEpisode.auto')} onChange={(e) => setSeason(e.target.value)} />
        </label>
        <label className="local-dialog__field">{t('local.editEpisode.episode')}
          <input className="dialog-field" inputMode="numeric" value={episode} onChange={(e) => setEpisode(e.target.value)} />
        </label>
        <label className="local-dialog__field">{t('local.editEpisode.name')}
          <input className="dialog-field" value={title} placeholder={entry.title ?? ''} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <p className="dialog-hint">{t('local.editEpisode.hint')}</p>
        <div className="local-dialog__footer">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('local.dialog.cancel')}</button>
          <button type="button" className="btn-primary" disabled={!seasonOk || !episodeOk} onClick={save}>{t('local.dialog.save')}</button>
        </div>
      </div>
    </div>
  );
}

function useLookup(run, deps) {
  const [value, setValue] = useState([]);
  useEffect(() => {
    let stopped = false;
    setValue([]);
    Promise.resolve().then(run).then((list) => {
      if (!stopped) setValue(Array.isArray(list) ? list : []);
    }, () => {});
    return () => {
      stopped = true;
    };
  }, deps); // eslint-disable-line react-hooks/exhaustive-deps
  return value;
}

/** The built-in details of a movie or a show, over the grid. */
export default function LocalDetails({
  group, watchRows, onClose, onPlay, onToggleWatched, onToggleFavorite, isFavorite, onAddToPlaylist, onFixMatch, onRefresh,
  onToast,
}) {
  const { t } = useTranslation('vod');
  const services = useLocalServices();
  const head = groupEntry(group);
  const show = group.kind === 'show';
  const [menu, setMenu] = useState(null);
  const [editing, setEditing] = useState(null);
  const [armed, setArmed] = useState(false);
  const seasons = useMemo(() => (show ? [...new Set(group.episodes.map((e) => e.season ?? 1))].sort((a, b) => a - b) : []), [show, group]);
  const [season, setSeason] = useState(seasons[0] ?? 1);
  useEscapeKey(() => {
    if (menu) setMenu(null);
    else if (!editing) onClose();
  });
  const key = services.tmdbKey();
  const cast = useLookup(() => (key && head.tmdbId ? services.fetchTmdbCast?.(key, show ? 'tv' : 'movie', head.tmdbId) : []), [key, head.tmdbId, show]);
  const tmdbEpisodes = useLookup(() => (key && show && head.tmdbId ? services.fetchTmdbSeason?.(key, head.tmdbId, season) : []), [key, head.tmdbId, show, season]);
  const episodes = show ? group.episodes.filter((e) => (e.season ?? 1) === season).sort((a, b) => (a.episode ?? 0) - (b.episode ?? 0)) : [];
  const watched = !show && watchState(watchRows.movies[movieHistoryId(head)]).watched;
  const fav = favoriteKey(group);
  const remove = () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    services.removeLocalEntries(show ? group.episodes.map((e) => e.id) : [head.id]);
    onToast(t('local.removed'));
    onClose();
  };
  const backdrop = image(head.backdrop, head.localArt?.backdrop);
  return (
    <div className="local-details" role="dialog" aria-modal="true" aria-label={head.title}>
      {backdrop && <div className="local-details__backdrop" style={{ backgroundImage: `url("${backdrop}")` }} aria-hidden="true" />}
      <button type="button" className="dialog-close local-details__close" aria-label={t('local.dialog.close')} onClick={onClose}>✕</button>
      <div className="local-details__main">
        {image(head.poster, head.localArt?.poster) && <img className="local-details__poster" src={image(head.poster, head.localArt?.poster)} alt="" />}
        <div className="local-details__info">
          {image(head.logo, head.localArt?.logo)
            ? <img className="local-details__logo" src={image(head.logo, head.localArt?.logo)} alt={head.title} />
            : <h2>{head.title}</h2>}
          <p className="local-details__facts">
            {[head.year, runtimeText(head.runtime), head.rating ? Number(head.rating).toFixed(1) : null, head.resolution,
              show ? t('local.card.episodes', { count: group.episodes.length }) : t('local.details.movie')].filter(Boolean).join(' · ')}
            {groupUnavailable(group) && <span className="local-card__unavailable">{t('local.card.unavailable')}</span>}
          </p>
          {head.overview && <p className="local-details__plot">{head.overview}</p>}
          {!show && <code className="local-dialog__path">{head.path}</code>}
          <div className="local-details__actions">
            <button type="button" className="btn-primary" onClick={() => onPlay(show ? episodes[0] ?? group.episodes[0] : head, group)}>{t('local.details.play')}</button>
            {!show && (
              <button type="button" className="btn-secondary" onClick={() => onToggleWatched(head, !watched)}>
                {t(watched ? 'local.card.markUnwatched' : 'local.card.markWatched')}
              </button>
            )}
            <button type="button" className="btn-secondary" onClick={() => onToggleFavorite(group)}>
              {t(isFavorite(fav.id, fav.type) ? 'local.card.removeFavorite' : 'local.card.addFavorite')}
            </button>
            <button type="button" className="btn-secondary" onClick={() => onAddToPlaylist(group)}>{t('local.card.addToPlaylist')}</button>
            <button type="button" className="btn-secondary" onClick={() => onFixMatch(show ? group.episodes : [head])}>{t('local.card.fixMatch')}</button>
            <button type="button" className="btn-secondary" title={t('local.details.refreshHint')} onClick={() => onRefresh(group)}>{t('local.card.refresh')}</button>
            <button type="button" className="btn-secondary" onClick={() => services.openFileLocation(head.path)?.catch?.(() => {})}>{t('local.details.showInFolder')}</button>
            <button type="button" className="btn-danger" onMouseLeave={() => setArmed(false)} onClick={remove}>
              {t(armed ? 'local.card.removeConfirm' : 'local.card.remove')}
            </button>
          </div>
        </div>
      </div>
      {show && (
        <section className="local-details__episodes">
          <select className="kit-select" value={season} aria-label={t('local.details.season')} onChange={(e) => setSeason(Number(e.target.value))}>
            {seasons.map((number) => <option key={number} value={number}>{t('local.details.seasonNumber', { num: number })}</option>)}
          </select>
          <div className="local-episodes">
            {episodes.map((entry) => {
              const info = tmdbEpisodes.find((e) => Number(e.episode_number) === Number(entry.episode));
              const still = info?.still_path ? stillUrl(info.still_path) : image(entry.localArt?.backdrop, entry.poster, head.backdrop);
              const row = watchRows.episodes[String(entry.id)];
              const state = watchState(row, { episode: true });
              return (
                <button key={entry.id} type="button" className="local-episode" data-testid="local-episode"
                  onClick={() => onPlay(entry, group)}
                  onContextMenu={(event) => {
                    event.preventDefault();
                    setMenu({ entry, x: event.clientX, y: event.clientY });
                  }}>
                  {still ? <img src={still} alt="" /> : <span className="local-card__placeholder" aria-hidden="true">{entry.episode ?? '?'}</span>}
                  <strong>{`${entry.episode ?? '?'}. ${episodeName(entry, head.title, info, t('local.details.episodeNumber', { num: entry.episode ?? 1 }))}`}</strong>
                  {info?.overview && <span className="local-episode__overview">{info.overview}</span>}
                  {state.percent > 0 && <span className="local-card__progress" aria-hidden="true"><span style={{ width: `${state.percent}%` }} /></span>}
                  {state.watched && <span className="local-card__watched" aria-label={t('local.card.watched')}>✓</span>}
                </button>
              );
            })}
          </div>
        </section>
      )}
      {cast.length > 0 && (
        <section className="local-details__cast">
          {cast.slice(0, CAST_SHOWN).map((person) => (
            <figure key={person.id} className="local-cast">
              {person.profile ? <img src={person.profile} alt="" /> : <span className="local-card__placeholder" aria-hidden="true">{person.name.slice(0, 1)}</span>}
              <figcaption><strong>{person.name}</strong><span>{person.character}</span></figcaption>
            </figure>
          ))}
        </section>
      )}
      {menu && (
        <div className="local-menu" role="menu" style={{ left: `${menu.x}px`, top: `${menu.y}px` }}>
          <button type="button" role="menuitem" onClick={() => {
            setEditing(menu.entry);
            setMenu(null);
          }}>{t('local.editEpisode.title')}</button>
          <button type="button" role="menuitem" onClick={() => {
            onFixMatch([menu.entry]);
            setMenu(null);
          }}>{t('local.card.fixMatch')}</button>
        </div>
      )}
      {editing && <EditEpisodeDialog entry={editing} onClose={() => setEditing(null)} />}
    </div>
  );
}
